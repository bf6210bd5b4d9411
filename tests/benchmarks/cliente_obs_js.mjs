// The same loop through obs-websocket-js: GetRecordStatus one at a time against the bed's OBS.
// Prints "ns_por_peticion <wall> <cpu>" for tests/benchmarks/cliente.sh.
import OBSWebSocket from 'obs-websocket-js';

const clave = process.env.BANCO_OBS_CLAVE;
const vueltas = Number(process.env.VUELTAS || 4000);
const obs = new OBSWebSocket();
await obs.connect('ws://127.0.0.1:4455', clave, {eventSubscriptions: 0});
for (let i = 0; i < 500; i++) await obs.call('GetRecordStatus');  // warm-up (JIT)
const cpu = process.cpuUsage();
const inicio = process.hrtime.bigint();
for (let i = 0; i < vueltas; i++) await obs.call('GetRecordStatus');
const ns = Number(process.hrtime.bigint() - inicio) / vueltas;
const usado = process.cpuUsage(cpu);
const ns_cpu = ((usado.user + usado.system) * 1000) / vueltas;
console.log(`ns_por_peticion ${ns.toFixed(0)} ${ns_cpu.toFixed(0)}`);
await obs.disconnect();

// GetRecordStatus round trips against the OBS that tests/real/banco_obs.sh started (its
// password in BANCO_OBS_CLAVE), one request at a time, as the panel sends them.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "obs/cliente_websocket.h"

namespace {

void ida_y_vuelta(benchmark::State& estado) {
    const char* clave = std::getenv("BANCO_OBS_CLAVE");
    if (!clave) {
        estado.SkipWithError("sin BANCO_OBS_CLAVE: correr con tests/benchmarks/cliente.sh");
        return;
    }
    obs::OpcionesCliente opciones;
    opciones.password = clave;
    obs::ClienteWebSocket cliente(opciones);
    for (auto _ : estado) benchmark::DoNotOptimize(cliente.peticion("GetRecordStatus"));
}
BENCHMARK(ida_y_vuelta)->Name("GetRecordStatus")->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void conexion(benchmark::State& estado) {
    const char* clave = std::getenv("BANCO_OBS_CLAVE");
    if (!clave) {
        estado.SkipWithError("sin BANCO_OBS_CLAVE");
        return;
    }
    obs::OpcionesCliente opciones;
    opciones.password = clave;
    for (auto _ : estado) obs::ClienteWebSocket cliente(opciones);
}
BENCHMARK(conexion)->Name("ConectarEIdentificar")->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

// The simulated audio server: sinks, streams and modules in memory, as PulseAudio keeps them.
#include <algorithm>
#include <sstream>

#include "plataforma/plataforma.h"
#include "plataforma/simulada/estado.h"

namespace simulada {

using interno::estado;
using Cerrojo = std::lock_guard<std::mutex>;

void padre_proceso(Pid hijo, Pid padre) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.padres[hijo] = padre;
}

void servidor_sonido(bool hay) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.sonido.hay = hay;
}

std::uint32_t agregar_flujo_sonido(std::optional<Pid> pid) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    auto& s = e.sonido;
    std::uint32_t sumidero = 0;
    for (const auto& k : s.sumideros) {
        if (k.nombre == s.predeterminado) sumidero = k.indice;
    }
    s.flujos.push_back({s.siguiente_flujo, sumidero, pid});
    return s.siguiente_flujo++;
}

void quitar_flujo_sonido(std::uint32_t flujo) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    std::erase_if(e.sonido.flujos, [flujo](const auto& f) { return f.indice == flujo; });
}

void sonido_falla(bool falla) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.sonido.falla = falla;
}

std::string sumidero_de_flujo(std::uint32_t flujo) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    for (const auto& f : e.sonido.flujos) {
        if (f.indice != flujo) continue;
        for (const auto& k : e.sonido.sumideros) {
            if (k.indice == f.sumidero) return k.nombre;
        }
    }
    return {};
}

}  // namespace simulada

namespace plataforma {

namespace {

using simulada::interno::estado;
using simulada::interno::SonidoSimulado;
using Cerrojo = std::lock_guard<std::mutex>;

// The server's state, once it is known to answer.
SonidoSimulado& servidor(simulada::interno::Estado& e) {
    if (!e.sonido.hay || e.sonido.falla) throw ErrorPlataforma("Connection refused");
    return e.sonido;
}

std::string valor_de(const std::string& argumentos, const std::string& clave) {
    std::istringstream partes(argumentos);
    std::string parte;
    while (partes >> parte) {
        if (parte.rfind(clave + "=", 0) == 0) return parte.substr(clave.size() + 1);
    }
    return {};
}

}  // namespace

std::optional<Pid> proceso_padre(Pid pid) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    const auto it = e.padres.find(pid);
    if (it == e.padres.end()) return std::nullopt;
    return it->second;
}

bool hay_servidor_sonido() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.sonido.hay && !e.sonido.falla;
}

std::string sumidero_predeterminado() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return servidor(e).predeterminado;
}

std::vector<SumideroSonido> sumideros_sonido() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return servidor(e).sumideros;
}

std::vector<FlujoSonido> flujos_sonido() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return servidor(e).flujos;
}

std::vector<ModuloSonido> modulos_sonido() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return servidor(e).modulos;
}

std::uint32_t cargar_modulo_sonido(const std::string& nombre,
                                   const std::vector<std::string>& argumentos) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    auto& s = servidor(e);
    std::string juntos;
    for (const auto& a : argumentos) juntos += (juntos.empty() ? "" : " ") + a;
    if (nombre == "module-null-sink") {
        const std::string sumidero = valor_de(juntos, "sink_name");
        if (sumidero.empty() || std::any_of(s.sumideros.begin(), s.sumideros.end(),
                                            [&](const auto& k) { return k.nombre == sumidero; })) {
            throw ErrorPlataforma("pactl load-module: Module initialization failed");
        }
        s.sumideros.push_back({s.siguiente_sumidero++, sumidero});
    }
    s.modulos.push_back({s.siguiente_modulo, nombre, juntos});
    return s.siguiente_modulo++;
}

void descargar_modulo_sonido(std::uint32_t indice) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    auto& s = servidor(e);
    const auto m = std::find_if(s.modulos.begin(), s.modulos.end(),
                                [indice](const auto& x) { return x.indice == indice; });
    if (m == s.modulos.end()) throw ErrorPlataforma("pactl unload-module: No such entity");
    if (m->nombre == "module-null-sink") {
        const std::string sumidero = valor_de(m->argumentos, "sink_name");
        std::uint32_t quitado = 0, destino = 0;
        for (const auto& k : s.sumideros) {
            if (k.nombre == sumidero) quitado = k.indice;
            if (k.nombre == s.predeterminado) destino = k.indice;
        }
        for (auto& f : s.flujos) {
            if (f.sumidero == quitado) f.sumidero = destino;
        }
        std::erase_if(s.sumideros, [&](const auto& k) { return k.nombre == sumidero; });
    }
    s.modulos.erase(m);
}

void mover_flujo_sonido(std::uint32_t flujo, const std::string& sumidero) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    auto& s = servidor(e);
    const auto k = std::find_if(s.sumideros.begin(), s.sumideros.end(),
                                [&](const auto& x) { return x.nombre == sumidero; });
    const auto f = std::find_if(s.flujos.begin(), s.flujos.end(),
                                [flujo](const auto& x) { return x.indice == flujo; });
    if (k == s.sumideros.end() || f == s.flujos.end()) {
        throw ErrorPlataforma("pactl move-sink-input: No such entity");
    }
    f->sumidero = k->indice;
}

}  // namespace plataforma

#include "pip/desvio_sonido.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>

namespace desvio_sonido {

namespace {

using plataforma::ErrorPlataforma;
using plataforma::Pid;

// How often the streams are looked at while recording: a stream the browser opens (a new
// video, a seek that reopens its output) is on our sink within this.
constexpr auto PASO_SEGUIR = std::chrono::milliseconds(250);
// A parent chain longer than this is no browser's.
constexpr int PROFUNDIDAD_MAXIMA = 64;
// The loopback's latency: low enough that the user hears the video with its picture.
constexpr char LATENCIA_ECO[] = "latency_msec=40";

const std::string NOMBRE_SUMIDERO{SUMIDERO};

bool tiene_parte(const std::string& argumentos, const std::string& parte) {
    std::istringstream partes(argumentos);
    std::string p;
    while (partes >> p) {
        if (p == parte) return true;
    }
    return false;
}

bool es_nuestro(const plataforma::ModuloSonido& m) {
    if (m.nombre == "module-null-sink") {
        return tiene_parte(m.argumentos, "sink_name=" + NOMBRE_SUMIDERO);
    }
    if (m.nombre == "module-loopback") {
        return tiene_parte(m.argumentos, "source=" + dispositivo());
    }
    return false;
}

std::optional<std::uint32_t> indice_sumidero(const std::vector<plataforma::SumideroSonido>& s,
                                             const std::string& nombre) {
    for (const auto& k : s) {
        if (k.nombre == nombre) return k.indice;
    }
    return std::nullopt;
}

std::string nombre_sumidero(const std::vector<plataforma::SumideroSonido>& s,
                            std::uint32_t indice) {
    for (const auto& k : s) {
        if (k.indice == indice) return k.nombre;
    }
    return {};
}

// A sink's name goes into a module's arguments, where a blank or a quote would split or
// change them: such a name is not used.
bool nombre_seguro(const std::string& nombre) {
    return !nombre.empty() && std::none_of(nombre.begin(), nombre.end(), [](unsigned char c) {
        return c <= ' ' || c == '"' || c == '\'' || c == '\\' || c == 0x7f;
    });
}

void descargar_en_orden(std::vector<std::uint32_t> modulos, Restos& r) {
    for (const auto m : modulos) {
        try {
            plataforma::descargar_modulo_sonido(m);
            ++r.modulos;
        } catch (const ErrorPlataforma& e) {
            r.completo = false;
            plataforma::escribir_linea(std::string(" Sonido: no se pudo descargar el módulo ") +
                                       std::to_string(m) + ": " + e.what());
        }
    }
}

}  // namespace

std::string dispositivo() { return NOMBRE_SUMIDERO + ".monitor"; }

bool del_arbol(Pid pid, Pid raiz) {
    std::optional<Pid> actual = pid;
    for (int i = 0; actual && *actual > 1 && i < PROFUNDIDAD_MAXIMA; ++i) {
        if (*actual == raiz) return true;
        actual = plataforma::proceso_padre(*actual);
    }
    return false;
}

Desvio::Desvio(Pid navegador, bool seguir_en_hilo) : navegador_(navegador) {
    limpiar_restos();
    sumidero_usuario_ = plataforma::sumidero_predeterminado();
    if (sumidero_usuario_ == NOMBRE_SUMIDERO || !nombre_seguro(sumidero_usuario_)) {
        throw ErrorPlataforma("el sumidero del usuario no se puede usar: " + sumidero_usuario_);
    }
    std::vector<std::string> argumentos{"sink_name=" + NOMBRE_SUMIDERO,
                                        "sink_properties=device.description=Tamborel"};
    try {
        // Without rewinds: PulseAudio renders a stream moved onto a sink that rewinds from its
        // new position, and the browser's sound falls silent for a second or two, here and on
        // the user's output alike.
        std::vector<std::string> sin_rebobinar = argumentos;
        sin_rebobinar.push_back("norewinds=1");
        modulo_sumidero_ = plataforma::cargar_modulo_sonido("module-null-sink", sin_rebobinar);
    } catch (const ErrorPlataforma&) {
        // A server without that argument (PipeWire's may refuse it) still gets the sink.
        modulo_sumidero_ = plataforma::cargar_modulo_sonido("module-null-sink", argumentos);
    }
    try {
        modulo_eco_ = plataforma::cargar_modulo_sonido(
            "module-loopback", {"source=" + dispositivo(), "sink=" + sumidero_usuario_,
                                LATENCIA_ECO, "source_dont_move=true", "sink_dont_move=true"});
    } catch (const ErrorPlataforma&) {
        try {
            plataforma::descargar_modulo_sonido(modulo_sumidero_);
        } catch (const ErrorPlataforma&) {
            // The next start's clean-up finds it by its name.
        }
        throw;
    }
    seguir();
    if (seguir_en_hilo) hilo_ = std::thread([this] { bucle(); });
}

Desvio::~Desvio() { terminar(); }

void Desvio::bucle() {
    std::unique_lock<std::mutex> c(cerrojo_);
    while (!parar_.wait_for(c, PASO_SEGUIR, [this] { return terminado_; })) {
        c.unlock();
        seguir();
        c.lock();
    }
}

int Desvio::seguir() {
    std::lock_guard<std::mutex> c(cerrojo_);
    if (terminado_) return 0;
    int movidos = 0;
    try {
        const auto sumideros = plataforma::sumideros_sonido();
        const auto nuestro = indice_sumidero(sumideros, NOMBRE_SUMIDERO);
        if (!nuestro) return 0;
        for (const auto& f : plataforma::flujos_sonido()) {
            if (f.sumidero == *nuestro || !f.pid || !del_arbol(*f.pid, navegador_)) continue;
            std::string antes = nombre_sumidero(sumideros, f.sumidero);
            try {
                plataforma::mover_flujo_sonido(f.indice, NOMBRE_SUMIDERO);
            } catch (const ErrorPlataforma&) {
                continue;  // the stream ended meanwhile
            }
            const auto ya = std::find_if(movidos_.begin(), movidos_.end(),
                                         [&](const Movido& m) { return m.flujo == f.indice; });
            if (ya == movidos_.end()) movidos_.push_back({f.indice, std::move(antes)});
            ++movidos;
        }
    } catch (const ErrorPlataforma&) {
        return movidos;
    }
    return movidos;
}

std::vector<Movido> Desvio::movidos() const {
    std::lock_guard<std::mutex> c(cerrojo_);
    return movidos_;
}

bool Desvio::terminar() {
    {
        std::lock_guard<std::mutex> c(cerrojo_);
        if (terminado_) return true;
        terminado_ = true;
    }
    parar_.notify_all();
    if (hilo_.joinable()) hilo_.join();
    bool bien = true;
    try {
        const auto sumideros = plataforma::sumideros_sonido();
        const auto nuestro = indice_sumidero(sumideros, NOMBRE_SUMIDERO);
        for (const auto& f : plataforma::flujos_sonido()) {
            if (!nuestro || f.sumidero != *nuestro) continue;
            const auto m = std::find_if(movidos_.begin(), movidos_.end(),
                                        [&](const Movido& x) { return x.flujo == f.indice; });
            std::string destino = m != movidos_.end() ? m->sumidero : std::string();
            if (destino.empty() || !indice_sumidero(sumideros, destino)) {
                destino = sumidero_usuario_;
            }
            try {
                plataforma::mover_flujo_sonido(f.indice, destino);
            } catch (const ErrorPlataforma&) {
                // Ended meanwhile, or its sink went: unloading our sink rescues it.
            }
        }
    } catch (const ErrorPlataforma& e) {
        plataforma::escribir_linea(std::string(" Sonido: no se pudieron devolver los flujos: ") +
                                   e.what());
        bien = false;
    }
    Restos r;
    descargar_en_orden({modulo_eco_, modulo_sumidero_}, r);
    return bien && r.completo;
}

Restos limpiar_restos() {
    Restos r;
    try {
        if (!plataforma::hay_servidor_sonido()) return r;
        std::vector<std::uint32_t> ecos, sumideros_propios;
        for (const auto& m : plataforma::modulos_sonido()) {
            if (!es_nuestro(m)) continue;
            (m.nombre == "module-loopback" ? ecos : sumideros_propios).push_back(m.indice);
        }
        if (ecos.empty() && sumideros_propios.empty()) return r;
        const auto sumideros = plataforma::sumideros_sonido();
        const auto nuestro = indice_sumidero(sumideros, NOMBRE_SUMIDERO);
        const std::string usuario = plataforma::sumidero_predeterminado();
        for (const auto& f : plataforma::flujos_sonido()) {
            if (!nuestro || f.sumidero != *nuestro || usuario == NOMBRE_SUMIDERO) continue;
            try {
                plataforma::mover_flujo_sonido(f.indice, usuario);
                ++r.flujos;
            } catch (const ErrorPlataforma&) {
                // Ended meanwhile.
            }
        }
        // The loopback first: it plays from our sink's monitor.
        ecos.insert(ecos.end(), sumideros_propios.begin(), sumideros_propios.end());
        descargar_en_orden(ecos, r);
    } catch (const ErrorPlataforma& e) {
        r.completo = false;
        plataforma::escribir_linea(std::string(" Sonido: no se pudo limpiar el servidor: ") +
                                   e.what());
    }
    return r;
}

}  // namespace desvio_sonido

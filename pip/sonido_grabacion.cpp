#include "pip/sonido_grabacion.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "config/idioma.h"
#include "config/opcion_sonido.h"
#include "plataforma/hechos.h"

namespace sonido_grabacion {

namespace {

using json = nlohmann::ordered_json;
using plataforma::escribir_linea;
using sonido_obs::Aplicacion;
using sonido_obs::Silencio;

constexpr char NOMBRE_NOTA[] = "sonido_pendiente.json";

std::filesystem::path ruta_de(const std::string& ruta) {
    return std::filesystem::path(std::u8string(ruta.begin(), ruta.end()));
}

std::string describir(const std::exception& e) { return e.what(); }

// What is pending, as the note keeps it.
struct Nota {
    std::vector<Silencio> fuentes;
    bool entrada = false;  // our sound input was switched on
    bool captura = false;  // the window capture's own audio was switched on
};

void escribir_nota(const Nota& n) {
    const std::string ruta = ruta_nota();
    if (ruta.empty()) return;
    json fuentes = json::array();
    for (const auto& f : n.fuentes) {
        fuentes.push_back({{"fuente", f.fuente}, {"silenciada", f.silenciada}});
    }
    try {
        plataforma::reemplazar_archivo_atomico(
            ruta, json{{"fuentes", fuentes}, {"entrada", n.entrada}, {"captura", n.captura}}
                          .dump(2) +
                      "\n");
    } catch (const std::exception& e) {
        escribir_linea(" Sonido: no se pudo escribir la nota " + ruta + ": " + describir(e));
    }
}

void borrar_nota() {
    const std::string ruta = ruta_nota();
    if (ruta.empty()) return;
    std::error_code error;
    std::filesystem::remove(ruta_de(ruta), error);
}

// The note, or nothing when there is none. A note that cannot be read is a note of nothing:
// the user's sources are then left as they are.
std::optional<Nota> leer_nota() {
    const std::string ruta = ruta_nota();
    if (ruta.empty()) return std::nullopt;
    std::ifstream archivo(ruta_de(ruta), std::ios::binary);
    if (!archivo) return std::nullopt;
    const std::string texto((std::istreambuf_iterator<char>(archivo)),
                            std::istreambuf_iterator<char>());
    Nota n;
    const json datos = json::parse(texto, nullptr, false);
    if (datos.is_discarded() || !datos.is_object()) {
        escribir_linea(" Sonido: la nota " + ruta + " no se puede leer; se descarta.");
        return n;
    }
    if (datos.contains("fuentes") && datos["fuentes"].is_array()) {
        for (const auto& f : datos["fuentes"]) {
            if (!f.is_object() || !f.contains("fuente") || !f["fuente"].is_string() ||
                !f.contains("silenciada") || !f["silenciada"].is_boolean()) {
                continue;
            }
            n.fuentes.push_back({f["fuente"].get<std::string>(), f["silenciada"].get<bool>()});
        }
    }
    n.entrada = datos.value("entrada", false);
    n.captura = datos.value("captura", false);
    return n;
}

std::string nombres(const std::vector<Silencio>& fuentes) {
    std::string r;
    for (const auto& f : fuentes) r += (r.empty() ? "" : ", ") + f.fuente;
    return r.empty() ? "ninguna" : r;
}

// Our sound input switched off: removed, and the capture's own audio off when it was switched
// on. A capture that is no longer there needs nothing.
void apagar_entrada(const Peticion& p, const Nota& n) {
    if (n.entrada) sonido_obs::quitar_fuente_sonido(p);
    if (n.captura) {
        try {
            sonido_obs::audio_de_captura(p, false);
        } catch (const obs::ErrorPeticion& e) {
            if (e.tipo() != obs::ErrorPeticion::Tipo::rechazada) throw;
        }
    }
}

Nota nota_de(std::optional<Aplicacion> aplicacion, std::vector<Silencio> fuentes) {
    const bool captura = aplicacion == Aplicacion::captura;
    return {std::move(fuentes), !captura, captura};
}

// What a note and the audio server hold pending, put back; `linea` starts the line that says
// so. Nothing, and no line, when nothing is pending.
void deshacer_pendiente(const Peticion& peticion, const std::string& linea);

}  // namespace

std::string ruta_nota() {
    const std::string config = idioma::ruta_config();
    if (config.empty()) return {};
    const auto barra = config.find_last_of("/\\");
    return (barra == std::string::npos ? std::string() : config.substr(0, barra + 1)) +
           NOMBRE_NOTA;
}

SonidoGrabacion::SonidoGrabacion(Peticion peticion, bool seguir_en_hilo)
    : peticion_(std::move(peticion)), seguir_en_hilo_(seguir_en_hilo) {}

SonidoGrabacion::~SonidoGrabacion() { restaurar(); }

Inicio SonidoGrabacion::preparar(plataforma::Ventana, plataforma::Pid navegador,
                                 const std::string& valor_ventana) {
    restaurar();
    // What a recording before this one could not put back (OBS was gone then) goes back first:
    // its first states are the user's, not what OBS shows now.
    deshacer_pendiente(peticion_,
                       " Sonido: se devolvió lo que quedó pendiente de una grabación anterior");
    if (!opcion_sonido::sonido_del_navegador()) {
        escribir_linea(" Sonido de la grabación: el propio de OBS (elegido en la configuración).");
        return {};
    }
    try {
        if (plataforma::hay_servidor_sonido()) return preparar_servidor(navegador);
        const auto tipos = sonido_obs::tipos_de_entrada(peticion_);
        if (sonido_obs::tipos_de_windows(tipos)) return preparar_aplicacion(valor_ventana, tipos);
        escribir_linea(" Sonido de la grabación: el propio de OBS (no hay servidor de sonido).");
        return {false, "nota_sonido_sin_servidor"};
    } catch (const std::exception& e) {
        escribir_linea(" Sonido de la grabación: el propio de OBS (" + describir(e) + ").");
        restaurar();
        return {false, "nota_sonido_fallo"};
    }
}

Inicio SonidoGrabacion::preparar_servidor(plataforma::Pid navegador) {
    activo_ = true;
    escribir_nota(nota_de(aplicacion_, {}));
    desvio_ = std::make_unique<desvio_sonido::Desvio>(navegador, seguir_en_hilo_);
    sonido_obs::poner_fuente_sonido(peticion_, std::string(sonido_obs::TIPO_MONITOR),
                                    obs::json{{"device_id", desvio_sonido::dispositivo()}});
    if (!silenciar_globales()) throw std::runtime_error("no se silenciaron las fuentes globales");
    escribir_linea(" Sonido de la grabación: el del navegador (" +
                   std::to_string(desvio_->movidos().size()) + " flujo(s) en " +
                   std::string(desvio_sonido::SUMIDERO) + ", que también suena en " +
                   desvio_->sumidero_usuario() + ").");
    return {true, {}};
}

Inicio SonidoGrabacion::preparar_aplicacion(const std::string& valor_ventana,
                                            const std::vector<std::string>& tipos) {
    const Aplicacion a = sonido_obs::sonido_de_aplicacion(sonido_obs::version_obs(peticion_), tipos);
    if (a == Aplicacion::ninguna) {
        escribir_linea(
            " Sonido de la grabación: el propio de OBS (este OBS o Windows no captura el sonido "
            "de un programa).");
        return {false, "nota_sonido_sin_aplicacion"};
    }
    activo_ = true;
    aplicacion_ = a;
    escribir_nota(nota_de(aplicacion_, {}));
    if (a == Aplicacion::captura) {
        sonido_obs::audio_de_captura(peticion_, true);
    } else {
        sonido_obs::poner_fuente_sonido(
            peticion_, std::string(sonido_obs::TIPO_APLICACION),
            obs::json{{"window", valor_ventana}, {"priority", sonido_obs::PRIORIDAD_EJECUTABLE}});
    }
    if (!silenciar_globales()) throw std::runtime_error("no se silenciaron las fuentes globales");
    escribir_linea(std::string(" Sonido de la grabación: el del navegador (") +
                   (a == Aplicacion::captura ? "audio de la captura de ventana"
                                             : "captura de audio de la aplicación") +
                   ").");
    return {true, {}};
}

// The first states are in the note before any source is muted: a kill between the two
// leaves a note that puts back what was there.
bool SonidoGrabacion::silenciar_globales() {
    silencios_ = sonido_obs::leer_globales(peticion_);
    escribir_nota(nota_de(aplicacion_, silencios_));
    sonido_obs::silenciar(peticion_, silencios_);
    escribir_linea(" Sonido: fuentes globales de OBS silenciadas mientras se graba: " +
                   nombres(silencios_) + ".");
    return true;
}

int SonidoGrabacion::seguir() { return desvio_ ? desvio_->seguir() : 0; }

void SonidoGrabacion::restaurar() {
    if (!activo_) return;
    activo_ = false;
    const auto pendientes = sonido_obs::restaurar(peticion_, silencios_);
    if (!silencios_.empty()) {
        escribir_linea(pendientes.empty()
                           ? " Sonido: fuentes globales de OBS devueltas a su estado: " +
                                 nombres(silencios_) + "."
                           : " Sonido: no se pudieron devolver las fuentes de OBS: " +
                                 nombres(pendientes) + "; se hará en el próximo inicio.");
    }
    bool entrada_apagada = true;
    const Nota encendida = nota_de(aplicacion_, {});
    try {
        apagar_entrada(peticion_, encendida);
    } catch (const std::exception& e) {
        entrada_apagada = false;
        escribir_linea(" Sonido: no se pudo apagar la fuente de sonido en OBS: " + describir(e));
    }
    if (desvio_) {
        if (desvio_->terminar()) {
            escribir_linea(" Sonido: flujos del navegador devueltos a " +
                           desvio_->sumidero_usuario() + " y módulos descargados.");
        }
        desvio_.reset();
    }
    if (pendientes.empty() && entrada_apagada) {
        borrar_nota();
    } else {
        Nota resto = nota_de(aplicacion_, pendientes);
        resto.entrada = resto.entrada && !entrada_apagada;
        resto.captura = resto.captura && !entrada_apagada;
        escribir_nota(resto);
    }
    silencios_.clear();
    aplicacion_.reset();
}

Cola::Cola() {
    hilo_ = std::thread([this] {
        std::unique_lock<std::mutex> c(cerrojo_);
        while (true) {
            cambio_.wait(c, [this] { return parar_ || !trabajos_.empty(); });
            if (trabajos_.empty()) return;  // stopped, nothing left
            auto trabajo = std::move(trabajos_.front());
            trabajos_.pop_front();
            ocupada_ = true;
            c.unlock();
            trabajo();
            c.lock();
            ocupada_ = false;
            cambio_.notify_all();
        }
    });
}

Cola::~Cola() {
    {
        std::lock_guard<std::mutex> c(cerrojo_);
        parar_ = true;
    }
    cambio_.notify_all();
    hilo_.join();
}

void Cola::encolar(std::function<void()> trabajo) {
    {
        std::lock_guard<std::mutex> c(cerrojo_);
        trabajos_.push_back(std::move(trabajo));
    }
    cambio_.notify_all();
}

void Cola::esperar() {
    std::unique_lock<std::mutex> c(cerrojo_);
    cambio_.wait(c, [this] { return trabajos_.empty() && !ocupada_; });
}

void limpiar_al_inicio(const Peticion& peticion) {
    deshacer_pendiente(peticion, " Sonido: se deshizo lo que dejó una ejecución anterior");
}

namespace {

void deshacer_pendiente(const Peticion& peticion, const std::string& linea) {
    const auto restos = desvio_sonido::limpiar_restos();
    const auto nota = leer_nota();
    if (restos.modulos == 0 && restos.flujos == 0 && !nota) return;
    std::vector<Silencio> pendientes;
    bool entrada_apagada = true;
    if (nota) {
        pendientes = sonido_obs::restaurar(peticion, nota->fuentes);
        try {
            apagar_entrada(peticion, *nota);
        } catch (const std::exception&) {
            entrada_apagada = false;
        }
        if (pendientes.empty() && entrada_apagada) {
            borrar_nota();
        } else {
            Nota resto{pendientes, nota->entrada && !entrada_apagada,
                       nota->captura && !entrada_apagada};
            escribir_nota(resto);
        }
    }
    escribir_linea(linea + " (módulos: " +
                   std::to_string(restos.modulos) + ", flujos: " + std::to_string(restos.flujos) +
                   ", fuentes de OBS: " +
                   std::to_string(nota ? nota->fuentes.size() - pendientes.size() : 0) + ")" +
                   (pendientes.empty() && entrada_apagada && restos.completo
                        ? "."
                        : "; lo que quedó se intentará en el próximo inicio."));
}

}  // namespace

}  // namespace sonido_grabacion

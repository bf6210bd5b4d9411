#include "obs/contrasena.h"

#include <string_view>

#include "config/idioma.h"
#include "obs/hechos_obs.h"
#include "plataforma/plataforma.h"

namespace contrasena {

namespace {

constexpr std::string_view ALFABETO =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The largest multiple of the alphabet's size that a byte can hold: bytes from here on would
// favour the first letters, so they are dropped.
constexpr unsigned LIMITE_SIN_SESGO = 256 / ALFABETO.size() * ALFABETO.size();
constexpr std::string_view CLAVE = hechos_obs::CLAVE_CONTRASENA;

}  // namespace

void anadir_caracteres(std::string& destino, const std::string& bytes) {
    for (unsigned char b : bytes) {
        if (destino.size() >= LONGITUD) return;
        if (b < LIMITE_SIN_SESGO) destino.push_back(ALFABETO[b % ALFABETO.size()]);
    }
}

std::string generar_contrasena() {
    std::string resultado;
    while (resultado.size() < LONGITUD) {
        anadir_caracteres(resultado, plataforma::bytes_aleatorios(LONGITUD));
    }
    return resultado;
}

namespace {

struct Guardada {
    nlohmann::ordered_json datos = nlohmann::ordered_json::object();  // what a store keeps
    std::optional<std::string> contrasena;
};

Guardada leer_guardada() {
    Guardada g;
    auto leida = idioma::leer_configuracion(idioma::ruta_config());
    if (!leida.objeto) {
        plataforma::escribir_linea("Error al cargar configuración: " + leida.fallo);
        return g;
    }
    g.datos = std::move(*leida.objeto);
    const auto it = g.datos.find(CLAVE);
    if (it == g.datos.end()) return g;
    if (!it->is_string()) {
        plataforma::escribir_linea(
            "Error al cargar configuración: la clave de obs-websocket guardada no es un texto");
    } else if (!it->get_ref<const std::string&>().empty()) {
        g.contrasena = it->get<std::string>();
    }
    return g;
}

}  // namespace

std::optional<std::string> leer_contrasena() { return leer_guardada().contrasena; }

std::string obtener_contrasena() {
    Guardada g = leer_guardada();
    if (g.contrasena) return *g.contrasena;
    std::string nueva = generar_contrasena();
    g.datos[CLAVE] = nueva;
    idioma::guardar_configuracion(idioma::ruta_config(), g.datos);
    return nueva;
}

}  // namespace contrasena

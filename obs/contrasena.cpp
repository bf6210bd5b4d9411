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

std::string obtener_contrasena() {
    auto datos = idioma::cargar_configuracion(idioma::ruta_config());
    auto guardada = datos.find(CLAVE);
    if (guardada != datos.end() && guardada->is_string() &&
        !guardada->get_ref<const std::string&>().empty()) {
        return guardada->get<std::string>();
    }
    std::string nueva = generar_contrasena();
    datos[CLAVE] = nueva;
    idioma::guardar_configuracion(idioma::ruta_config(), datos);
    return nueva;
}

}  // namespace contrasena

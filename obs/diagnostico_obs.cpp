#include "obs/diagnostico_obs.h"

#include "config/idioma.h"

namespace diagnostico_obs {

namespace {

using etapas_preparacion::Causa;

// The catalogue's key for the cause. A server that closed our identification with a code of
// its own (4009: the password) refused us, which a retry does not mend; the log tells a port
// held by another program, and OBS's Safe Mode, from a server that simply never answered.
const char* clave(const etapas_preparacion::ResultadoEtapa& resultado,
                  std::optional<registro_obs::Servidor> servidor) {
    if (resultado.causa == Causa::conexion && !resultado.reintentable) return "conexion_contrasena";
    if (servidor == registro_obs::Servidor::puerto_ocupado) return "conexion_puerto_ocupado";
    if (servidor == registro_obs::Servidor::modo_seguro) return "conexion_modo_seguro";
    switch (resultado.causa) {
        case Causa::puerto:
        case Causa::conexion:
        case Causa::conexion_perdida:
        case Causa::no_listo:
            return "conexion_sin_respuesta";
        default:
            return nullptr;  // OBS did not start, or the set-up failed: its own words say it
    }
}

void reemplazar(std::string& texto, const std::string& marca, const std::string& valor) {
    for (auto donde = texto.find(marca); donde != std::string::npos;
         donde = texto.find(marca, donde + valor.size())) {
        texto.replace(donde, marca.size(), valor);
    }
}

}  // namespace

std::string texto_fallo(const etapas_preparacion::ResultadoEtapa& resultado,
                        std::optional<registro_obs::Servidor> servidor, int puerto) {
    const char* causa = clave(resultado, servidor);
    std::string texto = causa ? idioma::obtener_texto(causa) : std::string();
    reemplazar(texto, "{puerto}", std::to_string(puerto));
    if (!resultado.texto.empty()) texto += (texto.empty() ? "" : "\n\n") + resultado.texto;
    return texto;
}

}  // namespace diagnostico_obs

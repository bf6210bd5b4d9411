#include "obs/etapas_preparacion.h"

#include "config/idioma.h"

namespace etapas_preparacion {

namespace {

const char* clave(Etapa etapa) {
    switch (etapa) {
        case Etapa::configurando:
            return "etapa_configurando";
        case Etapa::abriendo_obs:
            return "etapa_abriendo_obs";
        case Etapa::esperando_websocket:
            return "etapa_esperando_websocket";
        case Etapa::esperando_listo:
            return "etapa_esperando_listo";
        case Etapa::preparando_escena:
            return "etapa_preparando_escena";
        case Etapa::primera_configuracion:
            return "etapa_primera_configuracion";
        case Etapa::abriendo_video:
            return "etapa_abriendo_video";
    }
    return "";
}

void reemplazar(std::string& texto, const std::string& marca, const std::string& valor) {
    for (auto pos = texto.find(marca); pos != std::string::npos;
         pos = texto.find(marca, pos + valor.size())) {
        texto.replace(pos, marca.size(), valor);
    }
}

struct DatosCausa {
    const char* clave;
    bool reintentable;
};

// Whether a retry can help, by cause: a slow or busy OBS may be ready at the next start, and a
// lost connection may not be lost again; an executable that will not start, an OBS of the
// user's with other settings, or the system's refusal stay as they are until someone acts.
DatosCausa datos(Causa causa) {
    switch (causa) {
        case Causa::ninguna:
            return {"", false};
        case Causa::lanzamiento:
            return {"fallo_lanzamiento", false};
        case Causa::puerto:
            return {"fallo_puerto", true};
        case Causa::obs_ajeno:
            return {"obs_abierto_mensaje", false};
        case Causa::conexion:
            return {"fallo_conexion", true};
        case Causa::conexion_perdida:
            return {"fallo_conexion_perdida", true};
        case Causa::no_listo:
            return {"fallo_no_listo", true};
        case Causa::peticion:
            return {"fallo_peticion", true};
        case Causa::cierre_obs:
            return {"fallo_cierre_obs", false};
        case Causa::sistema:
            return {"fallo_sistema", false};
    }
    return {"", false};
}

}  // namespace

ResultadoEtapa ResultadoEtapa::fallo(Causa causa, const std::map<std::string, std::string>& valores,
                                     std::optional<bool> reintentable) {
    const DatosCausa d = datos(causa);
    std::string texto = idioma::obtener_texto(d.clave);
    for (const auto& [nombre, valor] : valores) reemplazar(texto, "{" + nombre + "}", valor);
    return {false, reintentable.value_or(d.reintentable), causa, std::move(texto)};
}

std::string texto_etapa(const AvisoEtapa& aviso) {
    std::string texto = idioma::obtener_texto(clave(aviso.etapa));
    reemplazar(texto, "{intento}", std::to_string(aviso.intento));
    reemplazar(texto, "{intentos}", std::to_string(aviso.intentos));
    return texto;
}

}  // namespace etapas_preparacion

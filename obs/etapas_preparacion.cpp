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

}  // namespace

std::string texto_etapa(const AvisoEtapa& aviso) {
    std::string texto = idioma::obtener_texto(clave(aviso.etapa));
    reemplazar(texto, "{intento}", std::to_string(aviso.intento));
    reemplazar(texto, "{intentos}", std::to_string(aviso.intentos));
    return texto;
}

}  // namespace etapas_preparacion

// The splash's line for each stage of OBS's preparation, from the text catalogue, in both
// languages, with the waits' try numbers put in.
#include <gtest/gtest.h>

#include <string>

#include "obs/etapas_preparacion.h"
#include "tests/unidad/obs/entorno_ciclo.h"

namespace {

using etapas_preparacion::AvisoEtapa;
using etapas_preparacion::Etapa;
using etapas_preparacion::texto_etapa;

struct CasoTexto {
    AvisoEtapa aviso;
    const char* es;
    const char* en;
};

class TextoEtapa : public prueba_ciclo::EntornoCiclo {
  protected:
    void idioma(const std::string& codigo) {
        guardar_ajustes("{\"idioma_sistema\": \"" + codigo + "\"}");
    }
};

TEST_F(TextoEtapa, CadaEtapaEnLosDosIdiomas) {
    const CasoTexto casos[] = {
        {{Etapa::configurando}, "Configurando OBS…", "Configuring OBS…"},
        {{Etapa::abriendo_obs}, "Abriendo OBS…", "Starting OBS…"},
        {{Etapa::esperando_websocket, 3, 30},
         "Esperando a OBS… (intento 3 de 30)",
         "Waiting for OBS… (try 3 of 30)"},
        {{Etapa::esperando_listo, 12, 20},
         "OBS se está cargando… (intento 12 de 20)",
         "OBS is loading… (try 12 of 20)"},
        {{Etapa::preparando_escena}, "Preparando la escena…", "Preparing the scene…"},
        {{Etapa::primera_configuracion},
         "Primera configuración: cerrando OBS…",
         "First set-up: closing OBS…"},
        {{Etapa::abriendo_video},
         "Abriendo el vídeo de configuración…",
         "Opening the set-up video…"},
    };
    for (const auto& caso : casos) {
        idioma("es");
        EXPECT_EQ(texto_etapa(caso.aviso), caso.es);
        idioma("en");
        EXPECT_EQ(texto_etapa(caso.aviso), caso.en);
        idioma("fr");  // a language without texts
        EXPECT_EQ(texto_etapa(caso.aviso), "");
    }
}

}  // namespace

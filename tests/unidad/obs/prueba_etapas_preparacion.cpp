// The splash's line for each stage of OBS's preparation, and each failure's text and whether a
// retry can help, from the text catalogue, in both languages, with their values put in.
#include <gtest/gtest.h>

#include <map>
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

struct CasoFallo {
    etapas_preparacion::Causa causa;
    bool reintentable;
    const char* es;
    const char* en;
};

// What each cause tells the user, and whether trying again can help by the cause alone: a slow,
// busy or lost OBS may be there next time; an executable that will not start, an OBS with
// other settings, a failed close or the system's refusal stay until someone acts.
TEST_F(TextoEtapa, CadaFalloEnLosDosIdiomasYSiReintentarPuedeServir) {
    using etapas_preparacion::Causa;
    const CasoFallo casos[] = {
        {Causa::lanzamiento, false, "No se pudo iniciar OBS Studio: D",
         "OBS Studio could not be started: D"},
        {Causa::puerto, true, "El servidor WebSocket de OBS no respondió en h:7.",
         "OBS's WebSocket server did not answer at h:7."},
        {Causa::obs_ajeno, false,
         "OBS Studio está abierto con otra configuración de WebSocket.\n\n"
         "Cierre OBS Studio antes de iniciar Tamborel.",
         "OBS Studio is open with other WebSocket settings.\n\n"
         "Please close OBS Studio before starting Tamborel."},
        {Causa::conexion, true, "No se pudo conectar con OBS en h:7: D",
         "Could not connect to OBS at h:7: D"},
        {Causa::conexion_perdida, true, "OBS cerró la conexión mientras se cargaba: D",
         "OBS closed the connection while it was loading: D"},
        {Causa::no_listo, true, "OBS no estuvo listo a tiempo: no respondió a 20 peticiones.",
         "OBS was not ready in time: it answered none of 20 requests."},
        {Causa::peticion, true, "OBS no pudo preparar la escena: D",
         "OBS could not prepare the scene: D"},
        {Causa::cierre_obs, false, "No se pudo cerrar OBS tras la primera configuración: D",
         "OBS could not be closed after the first set-up: D"},
        {Causa::sistema, false, "La preparación de OBS falló: D", "OBS's preparation failed: D"},
    };
    const std::map<std::string, std::string> valores = {
        {"host", "h"}, {"puerto", "7"}, {"detalle", "D"}, {"intentos", "20"}};
    for (const auto& caso : casos) {
        idioma("es");
        const auto es = etapas_preparacion::ResultadoEtapa::fallo(caso.causa, valores);
        EXPECT_FALSE(es.ok);
        EXPECT_EQ(es.causa, caso.causa);
        EXPECT_EQ(es.reintentable, caso.reintentable) << es.texto;
        EXPECT_EQ(es.texto, caso.es);
        idioma("en");
        EXPECT_EQ(etapas_preparacion::ResultadoEtapa::fallo(caso.causa, valores).texto, caso.en);
        // The failure itself may say otherwise (a password refused, a request OBS refused).
        EXPECT_EQ(etapas_preparacion::ResultadoEtapa::fallo(caso.causa, valores, !caso.reintentable)
                      .reintentable,
                  !caso.reintentable);
    }
    EXPECT_TRUE(etapas_preparacion::ResultadoEtapa::exito().ok);
}

}  // namespace

// The obs-websocket client built for Windows (Winsock under Beast, CNG hashing) talking to the
// real OBS Studio of the test bed on localhost:4455; the bed gives the password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "obs/cliente_websocket.h"
#include "plataforma/plataforma.h"

namespace {

using namespace std::chrono_literals;

obs::OpcionesCliente opciones(const std::string& password) {
    obs::OpcionesCliente o;
    o.host = "localhost";
    o.puerto = 4455;
    o.password = password;
    return o;
}

std::string clave_del_banco() {
    const char* clave = std::getenv("BANCO_OBS_CLAVE");
    return clave != nullptr ? clave : "";
}

TEST(ClienteObsReal, ElPuertoRespondeYElClienteSeIdentificaYPide) {
    ASSERT_FALSE(clave_del_banco().empty()) << "sin BANCO_OBS_CLAVE: se corre con banco_obs.sh";
    EXPECT_TRUE(plataforma::probar_puerto("localhost", 4455, 2000ms));
    obs::ClienteWebSocket cliente(opciones(clave_del_banco()));
    // The port opens before OBS has loaded its scene collection, which would drop a scene
    // made meanwhile: wait until the collection's scenes are there (207 NotReady before).
    for (int i = 0; i < 60; ++i) {
        try {
            if (!cliente.peticion("GetSceneList").at("scenes").empty()) break;
        } catch (const obs::ErrorPeticion&) {
        }
        plataforma::dormir(500ms);
    }
    const auto estado = cliente.peticion("GetRecordStatus");
    EXPECT_EQ(estado.at("outputActive"), false);
    const auto video = cliente.peticion("GetVideoSettings");
    EXPECT_GT(video.at("baseWidth").get<int>(), 0);

    const std::string escena = "Escena de Wine ñ";
    cliente.peticion("CreateScene", {{"sceneName", escena}});
    bool esta = false;
    const auto escenas = cliente.peticion("GetSceneList").at("scenes");
    for (const auto& e : escenas) esta = esta || e.at("sceneName") == escena;
    EXPECT_TRUE(esta) << escenas.dump();
    try {
        cliente.peticion("CreateScene", {{"sceneName", escena}});
        ADD_FAILURE() << "una escena repetida debía rechazarse";
    } catch (const obs::ErrorPeticion& e) {
        EXPECT_EQ(e.tipo(), obs::ErrorPeticion::Tipo::rechazada);
        EXPECT_EQ(e.codigo(), 601);
    }
}

TEST(ClienteObsReal, UnaContrasenaEquivocadaSeRechazaSinNombrarla) {
    try {
        obs::ClienteWebSocket cliente(opciones("no-es-la-clave-" + clave_del_banco()));
        ADD_FAILURE() << "debía rechazarse";
    } catch (const obs::ErrorCliente& e) {
        EXPECT_EQ(e.codigo(), 4009);
        EXPECT_EQ(std::string(e.what()).find("no-es-la-clave"), std::string::npos);
    }
}

}  // namespace

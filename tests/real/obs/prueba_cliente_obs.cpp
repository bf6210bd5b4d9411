// The client against real OBS Studio (29, obs-websocket 5.1) started by the bed
// (tests/real/banco_obs.sh obs), which exports the server's password: every request the
// program sends, answered as the program relies on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "obs/cliente_websocket.h"

namespace {

using namespace std::chrono_literals;
using obs::ClienteWebSocket;
using obs::ErrorCliente;
using obs::ErrorPeticion;
using obs::json;

const char* clave_del_banco() { return std::getenv("BANCO_OBS_CLAVE"); }

obs::OpcionesCliente opciones(const std::string& clave) {
    obs::OpcionesCliente o;
    o.password = clave;
    return o;
}

class ObsReal : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (clave_del_banco()) cliente_ = new ClienteWebSocket(opciones(clave_del_banco()));
    }
    static void TearDownTestSuite() {
        delete cliente_;
        cliente_ = nullptr;
    }
    void SetUp() override {
        if (!clave_del_banco()) GTEST_SKIP() << "sin OBS: correr con tests/real/banco_obs.sh obs";
        // OBS answers 207 (not ready) for a moment after it opens its port.
        for (int i = 0; i < 100; ++i) {
            try {
                cliente_->peticion("GetRecordStatus");
                return;
            } catch (const ErrorPeticion& e) {
                if (e.codigo() != 207) throw;
                std::this_thread::sleep_for(100ms);
            }
        }
    }
    ClienteWebSocket& ws() { return *cliente_; }

    // A scene of this test's own, with a window-capture input in it.
    static std::pair<std::string, int> escena_con_captura(const std::string& nombre) {
        cliente_->peticion("CreateScene", {{"sceneName", nombre}});
        cliente_->peticion("CreateInput", {{"sceneName", nombre},
                                           {"inputName", nombre + " captura"},
                                           {"inputKind", "xcomposite_input"},
                                           {"inputSettings", {{"capture_window", ""}}},
                                           {"sceneItemEnabled", true}});
        const json items =
            cliente_->peticion("GetSceneItemList", {{"sceneName", nombre}})["sceneItems"];
        for (const auto& item : items)
            if (item["sourceName"] == nombre + " captura")
                return {nombre, item["sceneItemId"].get<int>()};
        ADD_FAILURE() << "la captura no está en GetSceneItemList: " << items.dump();
        return {nombre, -1};
    }

    static inline ClienteWebSocket* cliente_ = nullptr;
};

TEST_F(ObsReal, ConClaveEquivocadaCierraCon4009) {
    try {
        ClienteWebSocket otro(opciones(std::string(clave_del_banco()) + "x"));
        FAIL() << "se identificó con una clave equivocada";
    } catch (const ErrorCliente& e) {
        EXPECT_EQ(e.codigo(), 4009) << e.what();
        EXPECT_EQ(std::string(e.what()).find(clave_del_banco()), std::string::npos);
    }
}

TEST_F(ObsReal, DaLosCuatroTamanosDelVideo) {
    const json video = ws().peticion("GetVideoSettings");
    for (const char* campo : {"baseWidth", "baseHeight", "outputWidth", "outputHeight"}) {
        ASSERT_TRUE(video.contains(campo) && video[campo].is_number_integer()) << video.dump();
        EXPECT_GT(video[campo].get<int>(), 0) << campo;
    }
}

TEST_F(ObsReal, CreaLaEscenaYLaHaceActual) {
    ws().peticion("CreateScene", {{"sceneName", "Escena_prueba ñ"}});
    ws().peticion("SetCurrentProgramScene", {{"sceneName", "Escena_prueba ñ"}});
    const json lista = ws().peticion("GetSceneList");
    EXPECT_EQ(lista["currentProgramSceneName"], "Escena_prueba ñ");
    bool vista = false;
    for (const auto& escena : lista["scenes"]) vista |= escena["sceneName"] == "Escena_prueba ñ";
    EXPECT_TRUE(vista) << lista.dump();
    try {
        ws().peticion("CreateScene", {{"sceneName", "Escena_prueba ñ"}});
        FAIL() << "creó dos veces la misma escena";
    } catch (const ErrorPeticion& e) {
        EXPECT_EQ(e.tipo(), ErrorPeticion::Tipo::rechazada);
        EXPECT_EQ(e.codigo(), 601) << e.what();
    }
    EXPECT_TRUE(ws().abierto());
}

// The fitting's two requests: crop fields alone, then bounds fields alone; each kept.
TEST_F(ObsReal, AjustaRecorteYLimitesPorSeparado) {
    const auto [escena, id] = escena_con_captura("Escena_ajuste");
    ASSERT_GT(id, 0);
    ws().peticion("SetSceneItemTransform",
                  {{"sceneName", escena},
                   {"sceneItemId", id},
                   {"sceneItemTransform",
                    {{"cropLeft", 3}, {"cropRight", 3}, {"cropTop", 3}, {"cropBottom", 3}}}});
    ws().peticion("SetSceneItemTransform", {{"sceneName", escena},
                                            {"sceneItemId", id},
                                            {"sceneItemTransform",
                                             {{"boundsType", "OBS_BOUNDS_STRETCH"},
                                              {"boundsAlignment", 0},
                                              {"boundsWidth", 1920},
                                              {"boundsHeight", 1080}}}});
    const json t =
        ws().peticion("GetSceneItemTransform",
                      {{"sceneName", escena}, {"sceneItemId", id}})["sceneItemTransform"];
    for (const char* campo : {"cropLeft", "cropRight", "cropTop", "cropBottom"})
        EXPECT_EQ(t[campo], 3) << campo;
    EXPECT_EQ(t["boundsType"], "OBS_BOUNDS_STRETCH");
    EXPECT_EQ(t["boundsAlignment"], 0);
    EXPECT_EQ(t["boundsWidth"], 1920.0);
    EXPECT_EQ(t["boundsHeight"], 1080.0);
}

TEST_F(ObsReal, GrabaYDejaElArchivo) {
    try {
        ws().peticion("StopRecord");
        FAIL() << "detuvo una grabación que no había";
    } catch (const ErrorPeticion& e) {
        EXPECT_EQ(e.codigo(), 501) << e.what();
    }
    ws().peticion("StartRecord");
    bool activa = false;
    for (int i = 0; i < 100 && !activa; ++i) {
        activa = ws().peticion("GetRecordStatus")["outputActive"].get<bool>();
        if (!activa) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(activa);
    std::this_thread::sleep_for(1s);
    const json fin = ws().peticion("StopRecord");
    ASSERT_TRUE(fin.contains("outputPath")) << fin.dump();
    const std::filesystem::path archivo = fin["outputPath"].get<std::string>();
    bool existe = false;
    for (int i = 0; i < 50 && !existe; ++i) {
        existe = std::filesystem::exists(archivo) && std::filesystem::file_size(archivo) > 0;
        if (!existe) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(existe) << archivo;
    // StopRecord answers before the output has really stopped.
    for (int i = 0; i < 100 && activa; ++i) {
        activa = ws().peticion("GetRecordStatus")["outputActive"].get<bool>();
        if (activa) std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(activa);
}

TEST_F(ObsReal, RechazaUnaPeticionDesconocida) {
    try {
        ws().peticion("PeticionQueNoExiste");
        FAIL();
    } catch (const ErrorPeticion& e) {
        EXPECT_EQ(e.tipo(), ErrorPeticion::Tipo::rechazada);
        EXPECT_EQ(e.codigo(), 204) << e.what();
    }
}

// The panel's and the scanner's clients at once, each on its own thread.
TEST_F(ObsReal, DosClientesALaVez) {
    auto trabajar = [](int& bien) {
        ClienteWebSocket propio(opciones(clave_del_banco()));
        for (int i = 0; i < 100; ++i)
            if (propio.peticion("GetRecordStatus").contains("outputActive")) ++bien;
    };
    int a = 0, b = 0;
    std::thread ha(trabajar, std::ref(a)), hb(trabajar, std::ref(b));
    ha.join();
    hb.join();
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 100);
}

}  // namespace

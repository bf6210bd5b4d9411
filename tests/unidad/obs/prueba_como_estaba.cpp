// The user's server as their files hold it, the program's choice of password and port from it,
// the server switched off again with every other byte kept, and the user's scene put back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "obs/como_estaba.h"
#include "obs/hechos_obs.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/servidor_falso.h"

namespace {

using como_estaba::Servidor;

// Built whole, member by member (gcc 12 takes a braced table of optionals for uninitialised).
Servidor srv(std::optional<bool> encendido = std::nullopt, std::optional<int> puerto = std::nullopt,
             std::optional<bool> autenticacion = std::nullopt,
             std::optional<std::string> password = std::nullopt) {
    Servidor s;
    s.encendido = encendido;
    s.puerto = puerto;
    s.autenticacion = autenticacion;
    s.password = std::move(password);
    return s;
}

const std::string CONFIG_PROPIO =
    "{\r\n    \"alerts_enabled\": true,\r\n    \"auth_required\": true,\r\n    \"first_load\": "
    "false,\r\n    \"server_enabled\": false,\r\n    \"server_password\": \"suya-\\u00f1\",\r\n  "
    "  \"server_port\": 4460\r\n}";
const std::string INI_PROPIO =
    "\xEF\xBB\xBF[General]\r\nLastVersion=486539264\r\n\r\n[OBSWebSocket]\r\nServerEnabled=true\r\n"
    "ServerPort=4460\r\nAuthRequired=true\r\nServerPassword=la de=ellos \r\n\r\n[Video]\r\n"
    "ServerEnabled=true\r\n";

TEST(LeerServidor, CadaValorDeSuArchivo) {
    const struct {
        const char* nombre;
        std::optional<std::string> json, ini;
        Servidor esperado;
    } tabla[] = {
        {"ninguno", std::nullopt, std::nullopt, srv()},
        {"solo_config_json", CONFIG_PROPIO, std::nullopt, srv(false, 4460, true, "suya-ñ")},
        // global.ini's section wins, value by value; its password is the whole value, blanks
        // included, and the same key in another section counts for nothing.
        {"global_ini_gana", CONFIG_PROPIO, INI_PROPIO, srv(true, 4460, true, "la de=ellos ")},
        {"ini_sin_seccion", std::nullopt, "[General]\nServerPort=1\n", srv()},
        {"json_roto", "{\"server_port\": 44", std::nullopt, srv()},
        {"json_no_objeto", "[1]", std::nullopt, srv()},
        {"tipos_malos",
         "{\"server_enabled\": 1, \"server_port\": \"4460\", \"auth_required\": "
         "null, \"server_password\": 5}",
         std::nullopt, srv()},
        {"puertos_fuera", "{\"server_port\": 70000}", "[OBSWebSocket]\nServerPort=0\n", srv()},
        {"ini_en_minusculas_y_numeros", std::nullopt,
         "[OBSWebSocket]\nServerEnabled=FALSE\nAuthRequired=1\nServerPort= 4470 \n",
         srv(false, 4470, true)},
        {"ini_valores_raros", std::nullopt, "[OBSWebSocket]\nServerEnabled=si\nServerPort=44a\n",
         srv()},
    };
    for (const auto& f : tabla) {
        EXPECT_EQ(como_estaba::leer_textos(f.json, f.ini), f.esperado) << f.nombre;
    }
}

TEST(ElegirServidor, LaClaveYElPuertoDelUsuarioSiLosTiene) {
    const struct {
        const char* nombre;
        Servidor servidor;
        std::string password;
        int puerto;
        bool adoptada, encendido;
    } tabla[] = {
        {"propios", srv(true, 4460, true, "suya"), "suya", 4460, true, true},
        {"apagado_con_los_suyos", srv(false, 4460, true, "suya"), "suya", 4460, true, false},
        // Without authentication, or with an empty password, there is none of theirs to keep.
        {"sin_autenticacion", srv(true, std::nullopt, false, "vieja"), "nuestra",
         hechos_obs::PUERTO_WEBSOCKET, false, true},
        {"clave_vacia", srv(true, 4455, true, ""), "nuestra", 4455, false, true},
        {"nada", srv(), "nuestra", hechos_obs::PUERTO_WEBSOCKET, false, false},
    };
    for (const auto& f : tabla) {
        const auto e = como_estaba::elegir(f.servidor, "nuestra");
        EXPECT_EQ(e.password, f.password) << f.nombre;
        EXPECT_EQ(e.puerto, f.puerto) << f.nombre;
        EXPECT_EQ(e.adoptada, f.adoptada) << f.nombre;
        EXPECT_EQ(e.encendido_antes, f.encendido) << f.nombre;
    }
}

TEST(ApagarServidor, SoloServerEnabledCambia) {
    // Every byte but the section's ServerEnabled value: the BOM, CR LF, the other section's
    // key of the same name.
    const std::string ini = INI_PROPIO;
    std::string esperado = ini;
    const auto donde = esperado.find("ServerEnabled=true");
    esperado.replace(donde, std::string("ServerEnabled=true").size(), "ServerEnabled=false");
    EXPECT_EQ(como_estaba::global_ini_apagado(ini), esperado);
    EXPECT_EQ(como_estaba::global_ini_apagado("[General]\nX=1\n"), std::nullopt);
    EXPECT_EQ(como_estaba::global_ini_apagado("[OBSWebSocket]\nServerPort=4455"), std::nullopt);

    const auto json = como_estaba::config_json_apagado(
        "{\"server_enabled\": true, \"server_port\": 4460, \"x\": \"\\u00f1\"}");
    ASSERT_TRUE(json);
    EXPECT_EQ(como_estaba::leer_textos(*json, std::nullopt), srv(false, 4460));
    EXPECT_NE(json->find("\\u00f1"), std::string::npos) << *json;
    EXPECT_LT(json->find("server_enabled"), json->find("server_port")) << "order kept";
    EXPECT_EQ(como_estaba::config_json_apagado("[true]"), std::nullopt);
    EXPECT_EQ(como_estaba::config_json_apagado("{"), std::nullopt);
}

// The user's scene current again at the end; a scene already current is left, and one the
// user deleted meanwhile is reported, not created.
class DevolverEscena : public testing::Test {
  protected:
    void SetUp() override {
        simulada::reiniciar();
        obs_.con_obs([](prueba::ObsSimulado& o) {
            o.escenas = {"Intro", "Juego", std::string(hechos_obs::SCENE_NAME)};
            o.escena_actual = "Juego";
        });
        obs::OpcionesCliente opciones;
        opciones.host = obs_.punto().host;
        opciones.puerto = obs_.punto().puerto;
        opciones.password = prueba::CLAVE;
        cliente_ = std::make_unique<obs::ClienteWebSocket>(opciones);
    }
    void TearDown() override { cliente_.reset(); }
    prueba::ObsFalso obs_;
    std::unique_ptr<obs::ClienteWebSocket> cliente_;
};

TEST_F(DevolverEscena, LaDelUsuarioOtraVez) {
    const auto antes = como_estaba::escena_actual(*cliente_);
    EXPECT_EQ(antes, "Juego");
    cliente_->peticion("SetCurrentProgramScene", {{"sceneName", hechos_obs::SCENE_NAME}});
    simulada::limpiar_registro();
    como_estaba::devolver_escena(*cliente_, *antes);
    EXPECT_EQ(obs_.copia().escena_actual, "Juego");
    EXPECT_EQ(simulada::salida(),
              std::vector<std::string>{" Escena del usuario 'Juego' puesta de nuevo como actual."});

    simulada::limpiar_registro();
    como_estaba::devolver_escena(*cliente_, "Juego");
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{});

    obs_.con_obs([](prueba::ObsSimulado& o) { o.escenas = {"Intro"}; });
    como_estaba::devolver_escena(*cliente_, "Borrada");
    const auto salida = simulada::salida();
    ASSERT_EQ(salida.size(), 1u);
    EXPECT_EQ(salida.front().rfind(" No se pudo volver a la escena 'Borrada': ", 0), 0u)
        << salida.front();
    EXPECT_EQ(obs_.copia().escenas, std::vector<std::string>{"Intro"});
}

}  // namespace

// OBS's two server-settings files and the obs-websocket password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "obs/ajustes_websocket.h"
#include "obs/ciclo_obs.h"
#include "obs/contrasena.h"
#include "tests/unidad/obs/entorno_ciclo.h"

namespace {

using namespace prueba_ciclo;
using nlohmann::ordered_json;

struct CasoJson {
    const char* nombre;
    std::string entrada;
    std::string esperado;
};

class ReescrituraConfigJson : public testing::TestWithParam<CasoJson> {};

TEST_P(ReescrituraConfigJson, DejaCadaClaveEnSuSitioYEscribeElFormatoDeObs) {
    const auto& caso = GetParam();
    EXPECT_EQ(ajustes_websocket::reescribir_config_json(ordered_json::parse(caso.entrada), "Pw9"),
              caso.esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ReescrituraConfigJson,
    testing::Values(
        CasoJson{"las_cuatro_presentes",
                 R"({"alerts_enabled": false, "auth_required": false, "first_load": false,
                     "server_enabled": false, "server_password": "vieja", "server_port": 4444})",
                 "{\r\n    \"alerts_enabled\": false,\r\n    \"auth_required\": true,\r\n"
                 "    \"first_load\": false,\r\n    \"server_enabled\": true,\r\n"
                 "    \"server_password\": \"Pw9\",\r\n    \"server_port\": 4455\r\n}"},
        CasoJson{"objeto_vacio", "{}",
                 "{\r\n    \"server_enabled\": true,\r\n    \"server_port\": 4455,\r\n"
                 "    \"auth_required\": true,\r\n    \"server_password\": \"Pw9\",\r\n"
                 "    \"first_load\": false,\r\n    \"alerts_enabled\": false\r\n}"},
        // The user's alerts stay; a first-load mark left on is put off.
        CasoJson{"alertas_del_usuario_y_primera_carga",
                 R"({"alerts_enabled": true, "first_load": true})",
                 "{\r\n    \"alerts_enabled\": true,\r\n    \"first_load\": false,\r\n"
                 "    \"server_enabled\": true,\r\n    \"server_port\": 4455,\r\n"
                 "    \"auth_required\": true,\r\n    \"server_password\": \"Pw9\"\r\n}"},
        CasoJson{"una_presente_otras_al_final_y_no_ascii_escapado",
                 R"({"nombre": "ñandú 😀", "server_port": 1, "anidado": {"a": [1, null]}})",
                 "{\r\n    \"nombre\": \"\\u00f1and\\u00fa \\ud83d\\ude00\",\r\n"
                 "    \"server_port\": 4455,\r\n    \"anidado\": {\r\n        \"a\": [\r\n"
                 "            1,\r\n            null\r\n        ]\r\n    },\r\n"
                 "    \"server_enabled\": true,\r\n    \"auth_required\": true,\r\n"
                 "    \"server_password\": \"Pw9\",\r\n    \"first_load\": false,\r\n"
                 "    \"alerts_enabled\": false\r\n}"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

struct CasoIni {
    const char* nombre;
    std::string entrada;
    std::string esperado;
};

class ReescrituraGlobalIni : public testing::TestWithParam<CasoIni> {};

const std::string SECCION_NUEVA =
    "[OBSWebSocket]\nServerEnabled=true\nServerPort=4455\nAuthRequired=true\n"
    "ServerPassword=Pw9\nFirstLoad=false\nAlertsEnabled=false\n";

TEST_P(ReescrituraGlobalIni, DejaLaSeccionCompletaYNadaMasCambia) {
    const auto& caso = GetParam();
    EXPECT_EQ(ajustes_websocket::reescribir_global_ini(caso.entrada, "Pw9"), caso.esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ReescrituraGlobalIni,
    testing::Values(
        // As OBS 29 leaves it after its first start: server off, its own password.
        CasoIni{"como_lo_deja_obs_29",
                "[General]\nFirstRun=true\n\n[OBSWebSocket]\nFirstLoad=false\n"
                "ServerEnabled=false\nServerPort=4455\nAlertsEnabled=false\nAuthRequired=true\n"
                "ServerPassword=deOBS\n\n[BasicWindow]\ngeometry=AdnQyw==\n",
                "[General]\nFirstRun=true\n\n[OBSWebSocket]\nFirstLoad=false\n"
                "ServerEnabled=true\nServerPort=4455\nAlertsEnabled=false\nAuthRequired=true\n"
                "ServerPassword=Pw9\n\n[BasicWindow]\ngeometry=AdnQyw==\n"},
        CasoIni{"faltan_claves_crlf_con_bom",
                "\xEF\xBB\xBF[OBSWebSocket]\r\nServerPort=4444\r\nServerPasswordVieja=x\r\n\r\n"
                "[Video]\r\nBaseCX=1920\r\n",
                "\xEF\xBB\xBF[OBSWebSocket]\r\nServerPort=4455\r\nServerPasswordVieja=x\r\n"
                "ServerEnabled=true\r\nAuthRequired=true\r\nServerPassword=Pw9\r\n"
                "FirstLoad=false\r\nAlertsEnabled=false\r\n\r\n[Video]\r\nBaseCX=1920\r\n"},
        CasoIni{"seccion_al_final_sin_salto", "[A]\nx=1\n[OBSWebSocket]\nAuthRequired=false",
                "[A]\nx=1\n[OBSWebSocket]\nAuthRequired=true\nServerEnabled=true\n"
                "ServerPort=4455\nServerPassword=Pw9\nFirstLoad=false\nAlertsEnabled=false\n"},
        CasoIni{"seccion_vacia", "[OBSWebSocket]\n[B]\n", SECCION_NUEVA + "[B]\n"},
        // A partial section, as OBS 30.2 and later leave none but a user may: completed, the
        // user's alerts kept.
        CasoIni{"parcial_con_alertas", "[OBSWebSocket]\nAlertsEnabled=true\nServerEnabled=false\n",
                "[OBSWebSocket]\nAlertsEnabled=true\nServerEnabled=true\nServerPort=4455\n"
                "AuthRequired=true\nServerPassword=Pw9\nFirstLoad=false\n"},
        CasoIni{"las_mismas_claves_en_otra_seccion_no_se_tocan",
                "[Otra]\nServerEnabled=false\n[OBSWebSocket]\nServerEnabled=false\n",
                "[Otra]\nServerEnabled=false\n[OBSWebSocket]\nServerEnabled=true\n"
                "ServerPort=4455\nAuthRequired=true\nServerPassword=Pw9\nFirstLoad=false\n"
                "AlertsEnabled=false\n"},
        // OBS started once without obs-websocket: the section is added, complete.
        CasoIni{"sin_seccion", "[General]\nFirstRun=true\n",
                "[General]\nFirstRun=true\n\n" + SECCION_NUEVA},
        CasoIni{"sin_seccion_crlf_sin_salto_final", "[General]\r\nFirstRun=true",
                "[General]\r\nFirstRun=true\r\n\r\n[OBSWebSocket]\r\nServerEnabled=true\r\n"
                "ServerPort=4455\r\nAuthRequired=true\r\nServerPassword=Pw9\r\nFirstLoad=false\r\n"
                "AlertsEnabled=false\r\n"},
        CasoIni{"nombre_parecido", "[OBSWebSocketViejo]\nServerEnabled=false\n",
                "[OBSWebSocketViejo]\nServerEnabled=false\n\n" + SECCION_NUEVA},
        CasoIni{"archivo_vacio", "", SECCION_NUEVA}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// Which of OBS's two files are there decides what is written and said. A row names the files
// that are there before and after; the others are absent.
struct CasoArchivos {
    const char* nombre;
    std::optional<std::string> config_json = std::nullopt;
    std::optional<std::string> global_ini = std::nullopt;
    std::vector<std::string> lineas = {};
    std::optional<std::string> config_json_despues = std::nullopt;
    std::optional<std::string> global_ini_despues = std::nullopt;
    std::optional<std::string> user_ini = std::nullopt;  // OBS 31 and later; left as it is
};

const std::string JSON_OBS = R"({"server_enabled": false})";
const std::string JSON_NUEVO =
    "{\r\n    \"server_enabled\": true,\r\n    \"server_port\": 4455,\r\n"
    "    \"auth_required\": true,\r\n    \"server_password\": \"Pw9\",\r\n"
    "    \"first_load\": false,\r\n    \"alerts_enabled\": false\r\n}";
const std::string INI_OBS =
    "[General]\r\nFirstRun=true\r\n[OBSWebSocket]\r\nServerEnabled=false\r\n";
const std::string INI_NUEVO =
    "[General]\r\nFirstRun=true\r\n[OBSWebSocket]\r\nServerEnabled=true\r\nServerPort=4455\r\n"
    "AuthRequired=true\r\nServerPassword=Pw9\r\nFirstLoad=false\r\nAlertsEnabled=false\r\n";
const std::string INI_SIN_SECCION = "[General]\nFirstRun=true\n";
const std::string INI_SECCION_ANADIDA = INI_SIN_SECCION + "\n" + SECCION_NUEVA;
// Where OBS has never run: a last version (so no wizard), and the server on in both files.
const std::string JSON_CREADO =
    "{\r\n    \"first_load\": false,\r\n    \"alerts_enabled\": false,\r\n"
    "    \"server_enabled\": true,\r\n    \"server_port\": 4455,\r\n"
    "    \"auth_required\": true,\r\n    \"server_password\": \"Pw9\"\r\n}";
const std::string INI_CREADO =
    "[General]\nLastVersion=0\n\n[OBSWebSocket]\nFirstLoad=false\nAlertsEnabled=false\n"
    "ServerEnabled=true\nServerPort=4455\nAuthRequired=true\nServerPassword=Pw9\n";
const std::string JSON_NUEVO_HECHO =
    " WebSocket configurado en un config.json nuevo de obs-websocket.";
const std::string INI_NUEVO_HECHO =
    " OBS no se había iniciado nunca: global.ini de OBS escrito con el servidor encendido y sin "
    "el asistente de configuración.";
const std::string JSON_HECHO = " WebSocket actualizado correctamente.";
const std::string INI_HECHO = " WebSocket actualizado también en global.ini de OBS.";
const std::string INI_ANADIDA_HECHO =
    " WebSocket añadido a global.ini de OBS, que no tenía su sección.";

class ArchivosDeObs : public EntornoCiclo, public testing::WithParamInterface<CasoArchivos> {};

TEST_P(ArchivosDeObs, EscribeLoQueHayYDiceCadaCosa) {
    const auto& caso = GetParam();
    if (caso.config_json) escribir(ruta_config_json(), *caso.config_json);
    if (caso.global_ini) escribir(ruta_global_ini(), *caso.global_ini);
    const fs::path user_ini = ruta_global_ini().parent_path() / "user.ini";
    if (caso.user_ini) escribir(user_ini, *caso.user_ini);

    ciclo_obs::configurar_websocket_obs("Pw9");

    EXPECT_LINEAS(simulada::salida(), caso.lineas);
    EXPECT_EQ(leer_archivo(ruta_config_json()), caso.config_json_despues);
    EXPECT_EQ(leer_archivo(ruta_global_ini()), caso.global_ini_despues);
    EXPECT_EQ(leer_archivo(user_ini), caso.user_ini);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ArchivosDeObs,
    testing::Values(
        // Neither global.ini nor user.ini: OBS never ran there (a config.json alone may be
        // left from an OBS removed since).
        CasoArchivos{.nombre = "solo_config_json",
                     .config_json = JSON_OBS,
                     .lineas = {JSON_HECHO, INI_NUEVO_HECHO},
                     .config_json_despues = JSON_NUEVO,
                     .global_ini_despues = INI_CREADO},
        CasoArchivos{.nombre = "los_dos",
                     .config_json = JSON_OBS,
                     .global_ini = INI_OBS,
                     .lineas = {JSON_HECHO, INI_HECHO},
                     .config_json_despues = JSON_NUEVO,
                     .global_ini_despues = INI_NUEVO},
        CasoArchivos{.nombre = "solo_la_seccion",
                     .global_ini = INI_OBS,
                     .lineas = {JSON_NUEVO_HECHO, INI_HECHO},
                     .config_json_despues = JSON_CREADO,
                     .global_ini_despues = INI_NUEVO},
        CasoArchivos{.nombre = "ninguno",
                     .lineas = {JSON_NUEVO_HECHO, INI_NUEVO_HECHO},
                     .config_json_despues = JSON_CREADO,
                     .global_ini_despues = INI_CREADO},
        // A global.ini without the section (OBS ran without obs-websocket): the section is
        // added, for OBS up to 30.1 reads only that.
        CasoArchivos{.nombre = "global_ini_sin_seccion",
                     .global_ini = INI_SIN_SECCION,
                     .lineas = {JSON_NUEVO_HECHO, INI_ANADIDA_HECHO},
                     .config_json_despues = JSON_CREADO,
                     .global_ini_despues = INI_SECCION_ANADIDA},
        // An unreadable config.json is left as it is; the section is still written.
        CasoArchivos{.nombre = "config_json_roto",
                     .config_json = "{\"server_password\": \"secreto-a-medias",
                     .global_ini = INI_OBS,
                     .lineas = {" No se pudo leer config.json de obs-websocket: *", INI_HECHO},
                     .config_json_despues = "{\"server_password\": \"secreto-a-medias",
                     .global_ini_despues = INI_NUEVO},
        CasoArchivos{
            .nombre = "config_json_sin_objeto",
            .config_json = "[1, 2]",
            .global_ini = INI_OBS,
            .lineas = {" config.json de obs-websocket no contiene un objeto JSON.", INI_HECHO},
            .config_json_despues = "[1, 2]",
            .global_ini_despues = INI_NUEVO},
        // OBS 31 has run: its user.ini holds the first-run mark, and a global.ini written now
        // would stop OBS 31 at an error box.
        CasoArchivos{.nombre = "user_ini_de_obs_31",
                     .config_json = JSON_OBS,
                     .lineas = {JSON_HECHO},
                     .config_json_despues = JSON_NUEVO,
                     .user_ini = INI_SIN_SECCION}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// Where the expected line ends in '*', only its beginning is compared (the rest is the
// failure's own description); the password must never be part of it.
TEST_F(EntornoCiclo, UnConfigJsonRotoSeDescribeSinCitarSusBytes) {
    escribir(ruta_config_json(), "{\"server_password\": \"secreto-a-medias");
    escribir(ruta_global_ini(), INI_SIN_SECCION);
    ciclo_obs::configurar_websocket_obs("Pw9");
    const auto lineas = simulada::salida();
    ASSERT_EQ(lineas.size(), 2u);
    EXPECT_TRUE(lineas[0].starts_with(" No se pudo leer config.json de obs-websocket: "));
    EXPECT_EQ(lineas[0].find("secreto"), std::string::npos) << lineas[0];
    EXPECT_EQ(lineas[1], INI_ANADIDA_HECHO);
}

TEST_F(EntornoCiclo, UnaEscrituraFallidaDejaLosArchivosComoEstaban) {
    escribir(ruta_config_json(), JSON_OBS);
    escribir(ruta_global_ini(), INI_OBS);
    simulada::escritura_falla();
    ciclo_obs::configurar_websocket_obs("Pw9");
    const auto lineas = simulada::salida();
    ASSERT_EQ(lineas.size(), 2u);
    EXPECT_TRUE(lineas[0].starts_with(" No se pudo escribir config.json de obs-websocket: "));
    EXPECT_TRUE(lineas[1].starts_with(" No se pudo escribir global.ini de OBS: "));
    EXPECT_EQ(leer_archivo(ruta_config_json()), JSON_OBS);
    EXPECT_EQ(leer_archivo(ruta_global_ini()), INI_OBS);
}

TEST_F(EntornoCiclo, DondeObsNoSeInicioNuncaUnaEscrituraFallidaNoDejaNada) {
    simulada::escritura_falla();
    ciclo_obs::configurar_websocket_obs("Pw9");
    const auto lineas = simulada::salida();
    ASSERT_EQ(lineas.size(), 2u) << mostrar(lineas);
    EXPECT_TRUE(lineas[0].starts_with(" No se pudo escribir config.json de obs-websocket: "));
    EXPECT_TRUE(lineas[1].starts_with(" No se pudo escribir global.ini de OBS: "));
    EXPECT_EQ(leer_archivo(ruta_config_json()), std::nullopt);
    EXPECT_EQ(leer_archivo(ruta_global_ini()), std::nullopt);
}

TEST_F(EntornoCiclo, LaReescrituraConservaElModoDelArchivo) {
    escribir(ruta_global_ini(), INI_OBS);
    ASSERT_EQ(chmod(ruta_global_ini().c_str(), 0640), 0);
    ciclo_obs::configurar_websocket_obs("Pw9");
    struct stat datos {};
    ASSERT_EQ(stat(ruta_global_ini().c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 0777, 0640u);
    EXPECT_EQ(leer_archivo(ruta_global_ini()), INI_NUEVO);
}

// ---- The password ------------------------------------------------------------------------

struct CasoBytes {
    const char* nombre;
    std::string bytes;
    std::string esperado;
};

class CaracteresDeContrasena : public testing::TestWithParam<CasoBytes> {};

TEST_P(CaracteresDeContrasena, CadaByteUtilDaUnCaracterYLosDemasSeDescartan) {
    std::string destino;
    contrasena::anadir_caracteres(destino, GetParam().bytes);
    EXPECT_EQ(destino, GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CaracteresDeContrasena,
    testing::Values(CasoBytes{"extremos_del_alfabeto", std::string("\x00\x19\x1a\x33\x34\x3d", 6),
                              "AZaz09"},
                    // 248 = 4 x 62: from there on a byte would favour the first letters.
                    CasoBytes{"bytes_altos_descartados", "\xf7\xf8\xfb\xff\x3e", "9A"},
                    CasoBytes{"se_detiene_en_32", std::string(40, '\x01'), std::string(32, 'B')}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

bool solo_letras_y_digitos(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); });
}

TEST(Contrasena, TreintaYDosLetrasYDigitosDistintasCadaVez) {
    const auto a = contrasena::generar_contrasena();
    const auto b = contrasena::generar_contrasena();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_TRUE(solo_letras_y_digitos(a)) << a;
    EXPECT_NE(a, b);
}

TEST_F(EntornoCiclo, UnaContrasenaGuardadaSeUsaSinReescribirElArchivo) {
    const std::string ajustes = "{\"contraseña_tamborel\": \"guardada1\", \"otro\": 1}";
    guardar_ajustes(ajustes);
    EXPECT_EQ(contrasena::obtener_contrasena(), "guardada1");
    EXPECT_EQ(leer_archivo(ruta_ajustes()), ajustes);
}

struct CasoSinContrasena {
    const char* nombre;
    std::optional<std::string> ajustes;
};

class ContrasenaNueva : public EntornoCiclo,
                        public testing::WithParamInterface<CasoSinContrasena> {};

TEST_P(ContrasenaNueva, SeGuardaYLaSiguienteVezSeReutiliza) {
    if (GetParam().ajustes) guardar_ajustes(*GetParam().ajustes);
    const auto nueva = contrasena::obtener_contrasena();
    EXPECT_EQ(nueva.size(), 32u);
    EXPECT_TRUE(solo_letras_y_digitos(nueva));
    const auto guardado = ordered_json::parse(leer_archivo(ruta_ajustes()).value_or("null"));
    EXPECT_EQ(guardado.value("contraseña_tamborel", ""), nueva);
    EXPECT_EQ(contrasena::obtener_contrasena(), nueva);
    for (const auto& linea : simulada::salida()) EXPECT_EQ(linea.find(nueva), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ContrasenaNueva,
    testing::Values(CasoSinContrasena{"sin_archivo", std::nullopt},
                    CasoSinContrasena{"sin_miembro", "{\"idioma_sistema\": \"es\"}"},
                    CasoSinContrasena{"vacia", "{\"contraseña_tamborel\": \"\"}"},
                    CasoSinContrasena{"no_es_texto", "{\"contraseña_tamborel\": 42}"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(EntornoCiclo, SinPoderGuardarlaLaContrasenaNuevaSirveParaEstaEjecucion) {
    simulada::escritura_falla();
    const auto nueva = contrasena::obtener_contrasena();
    EXPECT_EQ(nueva.size(), 32u);
    EXPECT_FALSE(leer_archivo(ruta_ajustes()).has_value());
}

}  // namespace

// The settings file and the language: what a start writes, what the lookups answer, and how
// unreadable and unwritable files are met.
#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include "config/ruta_configuracion.h"
#include "config/textos.h"
#include "config/valores_compilacion.h"
#include "entorno_config.h"
#include "plataforma/plataforma.h"

namespace {

using prueba::EntornoConfig;
namespace fs = std::filesystem;

const std::string LINEA_GUARDADO_ES = "Idioma detectado: 'es' guardado en configuración";

// ---- What a start writes -----------------------------------------------------------------

struct CasoFormato {
    std::string nombre;
    std::optional<std::string> antes;  // nothing: no file yet
    std::string locale;
    std::string despues;
};

class FormatoEscrito : public EntornoConfig, public ::testing::WithParamInterface<CasoFormato> {};

TEST_P(FormatoEscrito, BytesExactos) {
    const CasoFormato& c = GetParam();
    if (c.antes) escribir(*c.antes);
    simulada::locale(c.locale);
    prueba::iniciar_como_el_programa();
    idioma::inicializar_idioma();
    EXPECT_EQ(prueba::leer_archivo(archivo()), c.despues);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FormatoEscrito,
    ::testing::Values(
        CasoFormato{"nuevo_en_espanol", std::nullopt, "es_MX",
                    "{\r\n    \"idioma_sistema\": \"es\"\r\n}"},
        CasoFormato{"reemplazado_en_su_sitio",
                    R"({"a":1,"idioma_sistema":"fr","contraseña_tamborel":"x"})", "en_US",
                    "{\r\n    \"a\": 1,\r\n    \"idioma_sistema\": \"en\",\r\n"
                    "    \"contraseña_tamborel\": \"x\"\r\n}"},
        CasoFormato{"anadido_al_final_con_todo_lo_demas",
                    "{\"z\": {\"b\": [1, {\"c\": null}], \"vacio\": {}, \"lista\": []},\n"
                    " \"año\": \"ñandú 😀\", \"n\": -12345678901, \"x\": 1.5, \"v\": true}",
                    "es_ES",
                    "{\r\n"
                    "    \"z\": {\r\n"
                    "        \"b\": [\r\n"
                    "            1,\r\n"
                    "            {\r\n"
                    "                \"c\": null\r\n"
                    "            }\r\n"
                    "        ],\r\n"
                    "        \"vacio\": {},\r\n"
                    "        \"lista\": []\r\n"
                    "    },\r\n"
                    "    \"año\": \"ñandú 😀\",\r\n"
                    "    \"n\": -12345678901,\r\n"
                    "    \"x\": 1.5,\r\n"
                    "    \"v\": true,\r\n"
                    "    \"idioma_sistema\": \"es\"\r\n"
                    "}"},
        CasoFormato{"escapes_de_texto", R"({"t":"a\"b\\c\nd\u0001"})", "es_ES",
                    "{\r\n    \"t\": \"a\\\"b\\\\c\\nd\\u0001\",\r\n"
                    "    \"idioma_sistema\": \"es\"\r\n}"}),
    [](const auto& caso) { return caso.param.nombre; });

TEST_F(EntornoConfig, PrimerArranqueCreaCarpetaYEscribeSusDosLineas) {
    simulada::locale("es_AR");
    prueba::iniciar_como_el_programa();
    EXPECT_TRUE(fs::is_directory(carpeta_ajustes()));  // the folder exists from the start on
    EXPECT_EQ(idioma::inicializar_idioma(), "es");
    EXPECT_EQ(simulada::salida(),
              (std::vector<std::string>{"Idioma del sistema detectado: es_AR", LINEA_GUARDADO_ES}));
    EXPECT_EQ(idioma::ruta_config(), (carpeta_ajustes() / "configuracion_tamborel.json").string());
}

TEST_F(EntornoConfig, SoloElInicioEscribeLaLineaDeDeteccion) {
    prueba::iniciar_como_el_programa();
    idioma::obtener_texto("boton_grabar");
    idioma::ruta_config();
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{"Idioma del sistema detectado: es_ES"});
}

// ---- Detection ---------------------------------------------------------------------------

struct CasoLocale {
    std::optional<std::string> locale;
    std::string idioma;
    std::string linea;
};

class Deteccion : public EntornoConfig, public ::testing::WithParamInterface<CasoLocale> {};

TEST_P(Deteccion, IdiomaYLineaDeCarga) {
    simulada::locale(GetParam().locale);
    prueba::iniciar_como_el_programa();
    EXPECT_EQ(idioma::detectar_idioma_sistema(), GetParam().idioma);
    EXPECT_EQ(idioma::inicializar_idioma(), GetParam().idioma);
    ASSERT_FALSE(simulada::salida().empty());
    EXPECT_EQ(simulada::salida().front(), "Idioma del sistema detectado: " + GetParam().linea);
    EXPECT_EQ(idioma::obtener_idioma_actual(), GetParam().idioma);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Deteccion,
    ::testing::Values(CasoLocale{"es_ES", "es", "es_ES"}, CasoLocale{"es_MX", "es", "es_MX"},
                      CasoLocale{"es_AR", "es", "es_AR"}, CasoLocale{"en_US", "en", "en_US"},
                      CasoLocale{"pt_BR", "en", "pt_BR"}, CasoLocale{"fr_FR", "en", "fr_FR"},
                      CasoLocale{"ES_es", "en", "ES_es"}, CasoLocale{"e", "en", "e"},
                      CasoLocale{std::nullopt, "en", "None"}));

// ---- Lookups -----------------------------------------------------------------------------

// The {names} that a text leaves for its caller to fill, each as often as it appears.
std::multiset<std::string> marcadores(const std::string& texto) {
    static const std::regex MARCADOR(R"(\{[^{}]*\})");
    std::multiset<std::string> r;
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), MARCADOR);
         it != std::sregex_iterator(); ++it) {
        r.insert(it->str());
    }
    return r;
}

// Every key speaks both languages, and both texts leave the same blanks for the caller: a
// text missing in one language, or a placeholder renamed in one, would show the user an empty
// box or a raw "{name}".
TEST(Catalogo, CadaClaveTieneTextoEnAmbosIdiomasConLosMismosMarcadores) {
    const auto claves = textos::claves();
    ASSERT_FALSE(claves.empty());
    for (const std::string& clave : claves) {
        const std::string es = textos::buscar(clave, "es");
        const std::string en = textos::buscar(clave, "en");
        EXPECT_FALSE(es.empty()) << clave << ": sin texto en español";
        EXPECT_FALSE(en.empty()) << clave << ": sin texto en inglés";
        EXPECT_EQ(marcadores(es), marcadores(en)) << clave;
    }
}

// The Spanish texts spell one word one way, as a reader expects: "vídeo" with its accent, and
// "hacer clic", never the anglicism "dar click".
TEST(Catalogo, ElEspanolEscribeCadaPalabraDeUnaSolaManera) {
    static const std::regex MAL(R"(\bvideo|\bclick|dar clic)", std::regex::icase);
    for (const std::string& clave : textos::claves()) {
        EXPECT_FALSE(std::regex_search(textos::buscar(clave, "es"), MAL)) << clave;
    }
}

// The first-configuration box tells what has been done and what is left: OBS is already
// closed, and Tamborel is started again to record. Nothing asks the user to close OBS.
TEST(Catalogo, LaPrimeraConfiguracionDiceQueOBSYaSeCerroYQueSeVuelvaAIniciar) {
    const std::string es = textos::buscar("pip_config_mensaje", "es");
    const std::string en = textos::buscar("pip_config_mensaje", "en");
    EXPECT_NE(es.find("Al hacer clic en Aceptar"), std::string::npos);
    EXPECT_NE(es.find("ha cerrado OBS Studio"), std::string::npos);
    EXPECT_NE(es.find("Vuelva a iniciar Tamborel"), std::string::npos);
    EXPECT_EQ(es.find("cierre OBS"), std::string::npos);
    EXPECT_NE(en.find("has already closed OBS Studio"), std::string::npos);
    EXPECT_NE(en.find("Start Tamborel again"), std::string::npos);
    EXPECT_EQ(en.find("close OBS"), std::string::npos);
    EXPECT_EQ(textos::buscar("titulo_panel", "es"), "Grabación OBS");
    EXPECT_EQ(textos::buscar("titulo_panel", "en"), "OBS Recording");
}

TEST_F(EntornoConfig, TextosYVideoDelIdiomaGuardado) {
    struct Caso {
        const char* codigo;
        const char* boton;
        std::string video;
    };
    prueba::iniciar_como_el_programa();
    for (const auto& c :
         {Caso{.codigo = "es", .boton = "Grabar", .video = valores_compilacion::VIDEO_CONFIG_ES},
          Caso{.codigo = "en", .boton = "Record", .video = valores_compilacion::VIDEO_CONFIG_EN}}) {
        escribir(std::string(R"({"idioma_sistema": ")") + c.codigo + "\"}");
        EXPECT_EQ(idioma::obtener_texto("boton_grabar"), c.boton) << c.codigo;
        // The first-configuration box tells the user whom to ask, in either language.
        const std::string mensaje = idioma::obtener_texto("pip_config_mensaje");
        EXPECT_NE(mensaje.find(valores_compilacion::CORREO_SOPORTE), std::string::npos);
        EXPECT_NE(mensaje.find(valores_compilacion::SITIO_WEB), std::string::npos);
        // A key the catalogue lacks has no text, in any language.
        EXPECT_EQ(idioma::obtener_texto("no_existe"), "") << c.codigo;
        EXPECT_EQ(idioma::obtener_texto(""), "") << c.codigo;
        EXPECT_EQ(idioma::obtener_video_configuracion(), c.video) << c.codigo;
    }
}

// Any saved value other than "es" and "en" is a language without texts.
class IdiomaSinTextos : public EntornoConfig, public ::testing::WithParamInterface<std::string> {};

TEST_P(IdiomaSinTextos, TextosVaciosYVideoIngles) {
    prueba::iniciar_como_el_programa();
    escribir(R"({"idioma_sistema": )" + GetParam() + "}");
    const std::string actual = idioma::obtener_idioma_actual();
    EXPECT_NE(actual, "es");
    EXPECT_NE(actual, "en");
    EXPECT_EQ(idioma::obtener_texto("boton_grabar"), "");
    EXPECT_EQ(idioma::obtener_texto("pip_config_mensaje"), "");
    EXPECT_EQ(idioma::obtener_video_configuracion(), valores_compilacion::VIDEO_CONFIG_EN);
}

INSTANTIATE_TEST_SUITE_P(Valores, IdiomaSinTextos,
                         ::testing::Values(R"("fr")", R"("ES")", R"("es ")", R"("")", "5", "null",
                                           "true", R"({"idioma": "es"})", R"(["es"])"));

TEST_F(EntornoConfig, CadaConsultaLeeElArchivoDeNuevo) {
    prueba::iniciar_como_el_programa();
    EXPECT_EQ(idioma::obtener_texto("boton_grabar"), "Record");  // no file yet: "en"
    EXPECT_EQ(idioma::obtener_idioma_actual(), "en");
    idioma::inicializar_idioma();
    EXPECT_EQ(idioma::obtener_texto("boton_grabar"), "Grabar");
    escribir(R"({"idioma_sistema": "en"})");
    EXPECT_EQ(idioma::obtener_texto("boton_grabar"), "Record");
    escribir(R"({"otro": 1})");
    EXPECT_EQ(idioma::obtener_idioma_actual(), "en");
}

// ---- Unreadable files --------------------------------------------------------------------

const std::string CONTRASENA = "Qz7Kw9Xv2Lm4";

struct CasoIlegible {
    std::string nombre;
    std::optional<std::string> bytes;  // nothing: no file at all
};

class Ilegible : public EntornoConfig, public ::testing::WithParamInterface<CasoIlegible> {};

TEST_P(Ilegible, SeLeeVacioYSeReemplazaGuardandoCopia) {
    const auto& c = GetParam();
    if (c.bytes) escribir(*c.bytes);
    prueba::iniciar_como_el_programa();
    EXPECT_EQ(idioma::cargar_configuracion(archivo().string()), nlohmann::ordered_json::object());
    EXPECT_EQ(idioma::obtener_idioma_actual(), "en");
    EXPECT_EQ(idioma::obtener_texto("boton_grabar"), "Record");

    EXPECT_EQ(idioma::inicializar_idioma(), "es");
    EXPECT_EQ(prueba::leer_archivo(archivo()), "{\r\n    \"idioma_sistema\": \"es\"\r\n}");
    EXPECT_EQ(simulada::salida().back(), LINEA_GUARDADO_ES);
    const fs::path copia = archivo().string() + ".bak";
    if (c.bytes) {
        EXPECT_EQ(prueba::leer_archivo(copia), *c.bytes);
    } else {
        EXPECT_FALSE(fs::exists(copia));
    }
    // The password never shows, not even four characters of it.
    for (const auto& linea : simulada::registro()) {
        for (std::size_t i = 0; i + 4 <= CONTRASENA.size(); ++i) {
            EXPECT_EQ(linea.texto.find(CONTRASENA.substr(i, 4)), std::string::npos) << linea.texto;
        }
    }
}

const std::string PREFIJO = "{\"contraseña_tamborel\": \"" + CONTRASENA;

INSTANTIATE_TEST_SUITE_P(
    Casos, Ilegible,
    ::testing::Values(CasoIlegible{"sin_archivo", std::nullopt}, CasoIlegible{"vacio", ""},
                      CasoIlegible{"marca_de_orden", "\xEF\xBB\xBF" + PREFIJO + "\"}"},
                      CasoIlegible{"utf8_no_valido", PREFIJO + "\xC3\x28\"}"},
                      CasoIlegible{"utf8_truncado", PREFIJO + "\xE2\x82"},
                      CasoIlegible{"cortado_a_media_cadena", PREFIJO.substr(0, PREFIJO.size() - 5)},
                      CasoIlegible{"cortado_tras_la_cadena",
                                   PREFIJO + "\", \"idioma_sistema\": \"e"},
                      CasoIlegible{"no_es_json", "idioma_sistema=es " + CONTRASENA},
                      CasoIlegible{"numero_desbordado", PREFIJO + "\", \"n\": 1e400}"},
                      CasoIlegible{"basura_tras_el_objeto", PREFIJO + "\"} " + CONTRASENA},
                      CasoIlegible{"lista", "[\"" + CONTRASENA + "\"]"},
                      CasoIlegible{"cadena", "\"" + CONTRASENA + "\""},
                      CasoIlegible{"nulo", "null"}),
    [](const auto& caso) { return caso.param.nombre; });

TEST_F(EntornoConfig, LaCopiaReemplazaUnaAnterior) {
    escribir("{roto");
    std::ofstream(archivo().string() + ".bak", std::ios::binary) << "vieja copia mucho más larga";
    prueba::iniciar_como_el_programa();
    idioma::inicializar_idioma();
    EXPECT_EQ(prueba::leer_archivo(archivo().string() + ".bak"), "{roto");
}

TEST_F(EntornoConfig, SinCopiaPosibleNoSeReemplaza) {
    escribir("{roto");
    fs::create_directories(archivo().string() + ".bak");  // a folder where the copy would go
    prueba::iniciar_como_el_programa();
    EXPECT_EQ(idioma::inicializar_idioma(), "es");
    EXPECT_EQ(prueba::leer_archivo(archivo()), "{roto");
    const auto salida = simulada::salida();
    EXPECT_EQ(std::count(salida.begin(), salida.end(), LINEA_GUARDADO_ES), 0);
}

// ---- Unwritable files --------------------------------------------------------------------

// A start that cannot write goes on: it returns the detected code and skips its line.
void comprobar_arranque_sin_escritura() {
    EXPECT_EQ(idioma::inicializar_idioma(), "es");
    const auto salida = simulada::salida();
    ASSERT_FALSE(salida.empty());
    EXPECT_EQ(salida.front(), "Idioma del sistema detectado: es_ES");
    EXPECT_EQ(std::count(salida.begin(), salida.end(), LINEA_GUARDADO_ES), 0);
}

TEST_F(EntornoConfig, ArchivoDeSoloLectura) {
    // The simulated replace refuses by the mode bits, even under root; the Linux one is
    // tested as an unprivileged user in tests/real/archivos.
    const std::string antes = R"({"idioma_sistema": "en", "contraseña_tamborel": "p"})";
    escribir(antes);
    fs::permissions(archivo(), fs::perms::owner_read);
    prueba::iniciar_como_el_programa();
    comprobar_arranque_sin_escritura();
    EXPECT_EQ(prueba::leer_archivo(archivo()), antes);
    EXPECT_EQ(idioma::obtener_idioma_actual(), "en");  // whatever the file holds
}

TEST_F(EntornoConfig, DiscoLlenoDejaElArchivoComoEstaba) {
    const std::string antes = R"({"idioma_sistema": "en"})";
    escribir(antes);
    simulada::escritura_falla();
    prueba::iniciar_como_el_programa();
    comprobar_arranque_sin_escritura();
    EXPECT_EQ(prueba::leer_archivo(archivo()), antes);
}

TEST_F(EntornoConfig, CarpetaTapadaPorUnArchivo) {
    std::ofstream(carpeta_ajustes()) << "no soy una carpeta";
    prueba::iniciar_como_el_programa();
    EXPECT_EQ(idioma::ruta_config(), archivo().string());  // formed all the same
    comprobar_arranque_sin_escritura();
    EXPECT_EQ(idioma::obtener_idioma_actual(), "en");
    EXPECT_EQ(prueba::leer_archivo(carpeta_ajustes()), "no soy una carpeta");
}

TEST_F(EntornoConfig, SinCarpetaDeDatosDeAplicacion) {
    simulada::datos_aplicacion(std::nullopt);
    prueba::iniciar_como_el_programa();
    EXPECT_EQ(idioma::ruta_config(), "");
    EXPECT_EQ(ruta_configuracion::obtener_ruta_configuracion(), "");
    EXPECT_EQ(idioma::inicializar_idioma(), "es");
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{"Idioma del sistema detectado: es_ES"});
    EXPECT_EQ(idioma::obtener_idioma_actual(), "en");
    EXPECT_EQ(idioma::obtener_texto("boton_grabar"), "Record");
    // What the password unit does when it has a new password to keep on such a run.
    simulada::limpiar_registro();
    EXPECT_FALSE(idioma::guardar_configuracion(idioma::ruta_config(), {{"idioma_sistema", "es"}}));
    EXPECT_EQ(
        simulada::salida(),
        std::vector<std::string>{"Error al guardar configuración: no hay ruta de configuración"});
    EXPECT_TRUE(fs::is_empty(carpeta));
}

TEST_F(EntornoConfig, UnaCarpetaEnLugarDelArchivo) {
    fs::create_directories(archivo());
    prueba::iniciar_como_el_programa();
    comprobar_arranque_sin_escritura();
    EXPECT_EQ(idioma::obtener_idioma_actual(), "en");
    EXPECT_FALSE(fs::exists(archivo().string() + ".bak"));  // there were no bytes to keep
}

TEST_F(EntornoConfig, GuardarYCargarConservanTodo) {
    const auto ruta = (carpeta / "otro.json").string();
    auto objeto = nlohmann::ordered_json::parse(R"({"b": 1, "a": {"ñ": [null, 2.5]}})");
    EXPECT_TRUE(idioma::guardar_configuracion(ruta, objeto));
    EXPECT_EQ(idioma::cargar_configuracion(ruta).dump(), objeto.dump());
    EXPECT_FALSE(idioma::guardar_configuracion((carpeta / "no" / "x.json").string(), objeto));
    // A text that is not UTF-8 cannot be written; the old file stays.
    objeto["b"] = std::string("\xFF");
    EXPECT_FALSE(idioma::guardar_configuracion(ruta, objeto));
    EXPECT_EQ(idioma::cargar_configuracion(ruta)["b"], 1);
}

}  // namespace

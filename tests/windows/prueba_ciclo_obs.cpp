// OBS's preparation and closing on Win32, against the obs64.exe stand-in installed where OBS
// lives and the fake obs-websocket server: the launch in OBS's working folder, minimising at
// appearance, the close through the window and its forced fallback, the first-configuration
// hand-off with its native box and the video opened in Chrome; and OBS as users leave it: a
// question before its window, its window hidden in the tray, installed on another drive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "config/idioma.h"
#include "obs/ciclo_obs.h"
#include "obs/cliente_websocket.h"
#include "obs/etapas_preparacion.h"
#include "obs/hechos_obs.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"
#include "plataforma/windows_comun/texto_win32.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/servidor_falso.h"
#include "tests/windows/entorno_windows.h"

namespace {

using namespace entorno_windows;
using ::testing::Contains;
using ::testing::HasSubstr;
namespace p = plataforma;

// What closing OBS writes; `proc_obs` the process launched, as the preparation hands it on.
std::vector<std::string> lineas_del_cierre(std::optional<p::Pid> proc_obs) {
    CapturaSalida captura;
    ciclo_obs::cerrar_obs(proc_obs);
    return captura.lineas();
}

// The closing's forced path: the window would not do, so OBS was ended by its process.
void comprobar_cierre_forzado(const std::vector<std::string>& lineas) {
    ASSERT_EQ(lineas.size(), 2u) << ::testing::PrintToString(lineas);
    EXPECT_THAT(lineas[0], HasSubstr(" No se pudo cerrar OBS por ventana: "));
    EXPECT_EQ(lineas[1], " OBS cerrado por proceso (forzado /F).");
}

class CicloObs : public ConSustitutos {
  protected:
    void SetUp() override {
        ConSustitutos::SetUp();
        // It puts a stand-in in C:\Program Files: only in a throw-away Wine prefix.
        if (!bajo_wine()) GTEST_SKIP() << "solo bajo Wine";
        appdata_ = carpeta_temporal();
        variable_ = std::make_unique<VariableTemporal>("APPDATA", appdata_.c_str());
        anotaciones_ = carpeta_temporal() + "\\carpetas.txt";
        anotar_ =
            std::make_unique<VariableTemporal>("SUSTITUTO_ANOTAR_CARPETA", anotaciones_.c_str());
        prueba::escribir_ajustes(texto_win32::a_utf16(appdata_),
                                 prueba::ajustes_con_clave(prueba::CLAVE));
        ASSERT_TRUE(p::crear_carpetas(appdata_ + "\\obs-studio\\plugin_config\\obs-websocket"));
        escribir_archivo(config_json(), "{\"server_enabled\": false}");
        prueba::iniciar_como_el_programa();
    }
    void TearDown() override {
        ConSustitutos::TearDown();
        if (!bajo_wine()) return;
        DeleteFileW(texto_win32::a_utf16(hechos::RUTA_OBS).c_str());
        variable_.reset();
        anotar_.reset();
    }
    std::string config_json() const {
        return appdata_ + "\\obs-studio\\plugin_config\\obs-websocket\\config.json";
    }
    static void instalar_obs() {
        const std::string ruta = hechos::RUTA_OBS;
        ASSERT_TRUE(p::crear_carpetas(ruta.substr(0, ruta.find_last_of('\\'))));
        ASSERT_TRUE(p::crear_carpetas(hechos::CARPETA_TRABAJO_OBS));
        ASSERT_TRUE(CopyFileW(texto_win32::a_utf16(ruta_sustituto("obs64.exe")).c_str(),
                              texto_win32::a_utf16(ruta).c_str(), FALSE));
    }
    void con_escena(bool con_escena) {
        obs_.con_obs([&](prueba::ObsSimulado& o) {
            o.escenas = {"Otra escena"};
            if (!con_escena) return;
            const std::string escena(hechos_obs::SCENE_NAME);
            const std::string fuente(hechos_obs::SOURCE_NAME);
            o.escenas.push_back(escena);
            o.items.push_back(
                {.escena = escena, .fuente = fuente, .id = 7, .tipo = "window_capture"});
        });
    }

    std::string appdata_, anotaciones_;
    std::unique_ptr<VariableTemporal> variable_, anotar_;
    prueba::ObsFalso obs_;
};

TEST_F(CicloObs, PrepararLanzaObsEnSuCarpetaLoMinimizaYConectaYCerrarLoCierraPorSuVentana) {
    EXPECT_FALSE(ciclo_obs::obs_instalado());
    instalar_obs();
    EXPECT_TRUE(ciclo_obs::obs_instalado());
    con_escena(true);

    std::vector<std::string> lineas;
    ciclo_obs::ResultadoPreparacion r;
    {
        CapturaSalida captura;
        r = ciclo_obs::preparar_obs({}, {}, obs_.punto());
        lineas = captura.lineas();
    }
    ASSERT_TRUE(r.cliente) << ::testing::PrintToString(lineas);
    EXPECT_EQ(r.estado, ciclo_obs::Estado::listo);
    ASSERT_TRUE(r.proc_obs.has_value());
    EXPECT_EQ(p::nombre_ejecutable(*r.proc_obs), "obs64.exe");
    EXPECT_THAT(lineas, Contains(" OBS lanzado con configuración corregida."));
    EXPECT_THAT(lineas, Contains(" OBS minimizado automáticamente en cuanto apareció."));
    EXPECT_THAT(lineas, Contains(" WebSocket disponible en intento 1"));
    EXPECT_THAT(lineas, Contains(" La escena 'Escena_tamborel' ya existe."));
    EXPECT_EQ(leer_archivo(anotaciones_), hechos::CARPETA_TRABAJO_OBS + "\n");
    EXPECT_THAT(leer_archivo(config_json()), HasSubstr("\"server_password\": \"clave-de-prueba\""));

    const auto v = ciclo_obs::ventana_obs();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(p::pid_de_ventana(*v), *r.proc_obs);
    EXPECT_TRUE(p::esta_minimizada(*v));

    lineas = lineas_del_cierre(r.proc_obs);
    EXPECT_EQ(lineas, std::vector<std::string>{" OBS cerrado correctamente por ventana."});
    EXPECT_EQ(esperar_fin(*r.proc_obs, 0ms), 0UL);  // its end was waited for
}

// The user's own OBS, started before and apart from the program, runs on through it all.
TEST_F(CicloObs, SinVentanaQueCerrarElCierreTerminaAObsPorLaFuerzaDeSuManejador) {
    const p::Pid del_usuario = lanzar_ajeno("obs64.exe", {"--sin-ventana"});
    const p::Pid pid = lanzar_sustituto("obs64.exe", {"--sin-ventana"});
    std::vector<std::string> lineas = lineas_del_cierre(pid);
    comprobar_cierre_forzado(lineas);
    EXPECT_TRUE(esperar_fin(pid, 0ms).has_value());
    EXPECT_TRUE(sigue_vivo(del_usuario));

    lineas = lineas_del_cierre(pid);
    EXPECT_EQ(lineas, std::vector<std::string>{" OBS no estaba activo, no es necesario cerrarlo."});
    EXPECT_TRUE(sigue_vivo(del_usuario));
}

TEST_F(CicloObs, LaPrimeraConfiguracionCierraObsAvisaConElCuadroYAbreElVideoEnChrome) {
    instalar_obs();
    con_escena(false);
    // `start "" chrome` finds the chrome.exe stand-in on the PATH.
    const std::string path = carpeta_pruebas() + ";" + std::getenv("PATH");
    VariableTemporal camino("PATH", path.c_str());
    const std::string titulo = idioma::obtener_texto("pip_config_titulo");
    ASSERT_FALSE(titulo.empty());
    std::atomic<bool> visto{false};
    std::thread usuario([&] {
        const auto cuadro = esperar_ventana_que(
            [&](p::Ventana v) { return p::es_visible(v) && p::titulo_ventana(v) == titulo; }, 60s);
        if (!cuadro) return;
        visto = true;
        PostMessageW(texto_win32::a_hwnd(*cuadro), WM_COMMAND, IDOK, 0);
    });
    std::vector<std::string> lineas;
    ciclo_obs::ResultadoPreparacion r;
    {
        CapturaSalida captura;
        r = ciclo_obs::preparar_obs({}, {}, obs_.punto());
        lineas = captura.lineas();
    }
    usuario.join();
    EXPECT_TRUE(visto);
    ASSERT_TRUE(r.cliente) << ::testing::PrintToString(lineas);
    EXPECT_EQ(r.estado, ciclo_obs::Estado::primera_config_terminar);
    EXPECT_FALSE(r.proc_obs.has_value());
    EXPECT_THAT(lineas, Contains(" Escena 'Escena_tamborel' creada."));
    EXPECT_THAT(lineas, Contains(" OBS cerrado correctamente por ventana."));
    const std::string direccion = idioma::obtener_video_configuracion();
    const auto video =
        esperar_ventana_que([&](p::Ventana v) { return p::titulo_ventana(v) == direccion; });
    ASSERT_TRUE(video.has_value()) << direccion;
    EXPECT_EQ(p::nombre_ejecutable(p::pid_de_ventana(*video)), "chrome.exe");
}

// OBS 32 asks what to do after an unclean exit whatever it is given; 30 and 31 skip the question
// with the argument the launch passes. The question stays in sight until the user answers it
// (here, once the minimise loop is over), and the window minimised and later closed is the
// launched process's main window.
TEST_F(CicloObs, UnaPreguntaAntesDeLaVentanaNoSeMinimizaYLaVentanaDeObsEsLaPrincipal) {
    instalar_obs();
    con_escena(true);
    const std::string argumentos = carpeta_temporal() + "\\argumentos.txt";
    VariableTemporal anotar("SUSTITUTO_ANOTAR_ARGUMENTOS", argumentos.c_str());
    VariableTemporal opciones("SUSTITUTO_OPCIONES", "--pregunta --clase VentanaPrincipalObs");
    std::optional<p::Ventana> pregunta;
    bool pregunta_a_la_vista = false;
    auto informe = [&](const etapas_preparacion::AvisoEtapa& aviso) {
        if (aviso.etapa != etapas_preparacion::Etapa::esperando_websocket || pregunta) return;
        // The box is the obs64.exe window without a minimise box, whatever its language.
        pregunta = esperar_ventana_que([](p::Ventana v) {
            return p::es_visible(v) && !p::con_minimizar(v) &&
                   p::nombre_ejecutable(p::pid_de_ventana(v)) == "obs64.exe";
        });
        if (!pregunta) return;
        pregunta_a_la_vista = !p::esta_minimizada(*pregunta);
        PostMessageW(texto_win32::a_hwnd(*pregunta), WM_COMMAND, IDYES, 0);
    };
    ciclo_obs::ResultadoPreparacion r;
    std::vector<std::string> lineas;
    {
        CapturaSalida captura;
        r = ciclo_obs::preparar_obs(informe, {}, obs_.punto());
        lineas = captura.lineas();
    }
    ASSERT_TRUE(pregunta.has_value());
    EXPECT_TRUE(pregunta_a_la_vista);
    ASSERT_TRUE(r.cliente) << ::testing::PrintToString(lineas);
    ASSERT_TRUE(r.proc_obs.has_value());
    EXPECT_EQ(leer_archivo(argumentos), "--disable-shutdown-check\n");
    const auto principal = esperar_ventana(
        *r.proc_obs, [](p::Ventana v) { return p::clase_ventana(v) == "VentanaPrincipalObs"; });
    ASSERT_TRUE(principal.has_value());
    EXPECT_EQ(ciclo_obs::ventana_obs(*r.proc_obs), principal);
    EXPECT_EQ(ciclo_obs::ventana_obs(), principal);
}

// With "minimise to tray" OBS hides its main window; one never shown is hidden too. Either way
// the close reaches it through WM_CLOSE, the stand-in ends by itself (no forced end), and the
// line says what happened.
TEST_F(CicloObs, ObsOcultoSeCierraPorSuVentanaSinForzarlo) {
    struct Caso {
        std::vector<std::string> opciones;
        bool minimizar;
    };
    for (const Caso& caso : {Caso{{"--a-bandeja"}, true}, Caso{{"--oculta"}, false}}) {
        SCOPED_TRACE(caso.opciones.front());
        const std::string fin = carpeta_temporal() + "\\fin.txt";
        VariableTemporal anotar("SUSTITUTO_ANOTAR_FIN", fin.c_str());
        const p::Pid pid = lanzar_sustituto("obs64.exe", caso.opciones);
        const auto v = esperar_ventana(pid, [](p::Ventana w) { return p::con_minimizar(w); });
        ASSERT_TRUE(v.has_value());
        if (caso.minimizar) p::minimizar_ventana(*v);
        ASSERT_FALSE(p::es_visible(*v));
        EXPECT_EQ(ciclo_obs::ventana_obs(pid), v);
        std::vector<std::string> lineas;
        {
            CapturaSalida captura;
            ciclo_obs::cerrar_obs(pid);
            lineas = captura.lineas();
        }
        EXPECT_EQ(lineas, std::vector<std::string>{" OBS cerrado correctamente por ventana."});
        EXPECT_EQ(esperar_fin(pid), 0UL);
        EXPECT_EQ(leer_archivo(fin), "fin\n");
    }
}

// Hidden and refusing to end (a box of its own left open keeps OBS's main window from closing):
// it is asked through its window first, the forced end comes only once it has not ended, and
// each line says what happened. The user's own OBS, as stubborn, is neither asked nor forced.
TEST_F(CicloObs, ObsOcultoQueNoTerminaRecibeElCierreYLuegoSeFuerza) {
    const std::string cierres_suyos = carpeta_temporal() + "\\cierres.txt";
    p::Pid del_usuario = 0;
    {
        VariableTemporal anotar_cierre("SUSTITUTO_ANOTAR_CIERRE", cierres_suyos.c_str());
        del_usuario = lanzar_ajeno("obs64.exe", {"--ignora-cierre"});
    }
    ASSERT_TRUE(esperar_ventana(del_usuario).has_value());
    const std::string cierres = carpeta_temporal() + "\\cierres.txt";
    const std::string fin = carpeta_temporal() + "\\fin.txt";
    VariableTemporal anotar_cierre("SUSTITUTO_ANOTAR_CIERRE", cierres.c_str());
    VariableTemporal anotar_fin("SUSTITUTO_ANOTAR_FIN", fin.c_str());
    const p::Pid pid = lanzar_sustituto("obs64.exe", {"--a-bandeja", "--ignora-cierre"});
    const auto v = esperar_ventana(pid, [](p::Ventana w) { return p::con_minimizar(w); });
    ASSERT_TRUE(v.has_value());
    p::minimizar_ventana(*v);
    ASSERT_FALSE(p::es_visible(*v));
    std::vector<std::string> lineas = lineas_del_cierre(pid);
    comprobar_cierre_forzado(lineas);
    EXPECT_EQ(leer_archivo(cierres).rfind("obs64.exe ", 0), 0u);  // its WM_CLOSE came first
    EXPECT_TRUE(esperar_fin(pid, 0ms).has_value());  // its end was waited for
    EXPECT_EQ(leer_archivo(fin), "");                // ended by force, not by itself
    EXPECT_TRUE(sigue_vivo(del_usuario));
    EXPECT_EQ(leer_archivo(cierres_suyos), "");
}

// OBS's installer writes its folder to HKLM\SOFTWARE\OBS Studio (64-bit view). D: is a drive of
// the Wine prefix that scripts/pruebas/50-windows.sh links to a folder of its own.
class ObsEnOtraUnidad : public CicloObs {
  protected:
    static constexpr const char* RAIZ = "D:\\Apps\\OBS";
    void SetUp() override {
        CicloObs::SetUp();
        if (IsSkipped()) return;
        if (GetDriveTypeW(L"D:\\") == DRIVE_NO_ROOT_DIR) {
            GTEST_SKIP() << "sin unidad D: en este prefijo de Wine";
        }
        adoptar_carpeta("D:\\Apps");
    }
    void TearDown() override {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OBS Studio", KEY_WOW64_64KEY, 0);
        CicloObs::TearDown();
    }
    static void registrar(const std::string& carpeta) {
        HKEY clave = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OBS Studio", 0, nullptr, 0,
                                  KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &clave, nullptr),
                  ERROR_SUCCESS);
        const std::wstring valor = texto_win32::a_utf16(carpeta);
        RegSetValueExW(clave, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                       static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(clave);
    }
    static void instalar_en_raiz() {
        const std::string raiz = RAIZ;
        ASSERT_TRUE(p::crear_carpetas(raiz + "\\bin\\64bit"));
        ASSERT_TRUE(p::crear_carpetas(raiz + "\\data\\obs-studio"));
        ASSERT_TRUE(CopyFileW(texto_win32::a_utf16(ruta_sustituto("obs64.exe")).c_str(),
                              texto_win32::a_utf16(raiz + "\\bin\\64bit\\obs64.exe").c_str(),
                              FALSE));
    }
};

TEST_F(ObsEnOtraUnidad, RegistradoSeEncuentraYSeLanzaConSuCarpetaDeTrabajo) {
    // Neither registered nor in Program Files: the gate shows its not-installed box.
    EXPECT_FALSE(ciclo_obs::obs_instalado());
    registrar(RAIZ);
    EXPECT_FALSE(ciclo_obs::obs_instalado());  // a key left by an uninstalled OBS
    instalar_en_raiz();
    EXPECT_TRUE(ciclo_obs::obs_instalado());
    con_escena(true);
    ciclo_obs::ResultadoPreparacion r;
    std::vector<std::string> lineas;
    {
        CapturaSalida captura;
        r = ciclo_obs::preparar_obs({}, {}, obs_.punto());
        lineas = captura.lineas();
    }
    ASSERT_TRUE(r.cliente) << ::testing::PrintToString(lineas);
    ASSERT_TRUE(r.proc_obs.has_value());
    EXPECT_THAT(lineas, Contains(" OBS minimizado automáticamente en cuanto apareció."));
    EXPECT_EQ(leer_archivo(anotaciones_), std::string(RAIZ) + "\\data\\obs-studio\n");
    {
        CapturaSalida captura;
        ciclo_obs::cerrar_obs(r.proc_obs);
        lineas = captura.lineas();
    }
    EXPECT_EQ(lineas, std::vector<std::string>{" OBS cerrado correctamente por ventana."});
    EXPECT_EQ(esperar_fin(*r.proc_obs), 0UL);
}

// A portable OBS (portable_mode.txt beside bin) keeps its settings in its own config folder:
// the server settings are written there, and the application-data folder's are left alone.
TEST_F(ObsEnOtraUnidad, PortatilRecibeLosAjustesDelServidorEnSuPropiaCarpeta) {
    registrar(RAIZ);
    instalar_en_raiz();
    const std::string raiz = RAIZ;
    escribir_archivo(raiz + "\\portable_mode.txt", "");
    const std::string propia = raiz + "\\config\\obs-studio\\plugin_config\\obs-websocket";
    ASSERT_TRUE(p::crear_carpetas(propia));
    escribir_archivo(propia + "\\config.json", "{}");
    ciclo_obs::configurar_websocket_obs("clave-portatil");
    EXPECT_THAT(leer_archivo(propia + "\\config.json"),
                HasSubstr("\"server_password\": \"clave-portatil\""));
    EXPECT_EQ(leer_archivo(config_json()), "{\"server_enabled\": false}");
}

}  // namespace

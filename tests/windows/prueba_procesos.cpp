// Starting programs (directly, elevated and through cmd.exe), listing them, waiting for their
// end and ending them by the handle kept at their start, and the browser that opens an address.
#include <windows.h>

#include <algorithm>
#include <optional>

#include "plataforma/plataforma.h"
#include "plataforma/win32/arranque_win32.h"
#include "plataforma/windows_comun/texto_win32.h"
#include "tests/windows/entorno_windows.h"

namespace {

using namespace entorno_windows;
namespace p = plataforma;

class Procesos : public ConSustitutos {};

std::vector<std::string> lineas(const std::string& texto) {
    std::vector<std::string> salida;
    std::size_t desde = 0;
    for (std::size_t fin; (fin = texto.find('\n', desde)) != std::string::npos; desde = fin + 1) {
        salida.push_back(texto.substr(desde, fin - desde));
    }
    return salida;
}

TEST_F(Procesos, LanzarPasaCadaArgumentoIntactoEnLaCarpetaDeTrabajo) {
    const std::string carpeta = carpeta_temporal() + "\\carpeta con espacios ñ";
    ASSERT_TRUE(p::crear_carpetas(carpeta));
    const std::string archivo = carpeta + "\\argumentos.txt";
    const std::vector<std::string> dificiles = {"simple",
                                                "con espacio",
                                                "",
                                                "comillas \"dentro\"",
                                                "barra\\final\\",
                                                "barras \\\\\" y comilla",
                                                "tab\tdentro",
                                                "ñandú €"};
    std::vector<std::string> args = {"argumentos", archivo};
    args.insert(args.end(), dificiles.begin(), dificiles.end());
    const p::Pid pid = p::lanzar(ruta_sustituto("auxiliar_windows.exe"), args, carpeta);
    ASSERT_EQ(esperar_fin(pid), 0UL);
    auto leidas = lineas(leer_archivo(archivo));
    ASSERT_FALSE(leidas.empty());
    EXPECT_EQ(leidas.front(), carpeta);
    leidas.erase(leidas.begin());
    EXPECT_EQ(leidas, dificiles);
}

// The launch's entries over our environment reach the child: a name of ours takes its value,
// one we lack is added, the rest of ours stays; and ours is as it was afterwards.
TEST_F(Procesos, LanzarPoneSuEntornoSobreElNuestro) {
    SetEnvironmentVariableW(L"TAMBOREL_PRUEBA_NUESTRA", L"queda");
    SetEnvironmentVariableW(L"TAMBOREL_PRUEBA_CAMBIA", L"antes");
    const std::string archivo = carpeta_temporal() + "\\entorno.txt";
    const p::Pid pid =
        p::lanzar(ruta_sustituto("auxiliar_windows.exe"),
                  {"entorno", archivo, "TAMBOREL_PRUEBA_NUESTRA", "TAMBOREL_PRUEBA_CAMBIA",
                   "TAMBOREL_PRUEBA_NUEVA"},
                  "", {"TAMBOREL_PRUEBA_CAMBIA=después", "TAMBOREL_PRUEBA_NUEVA=sí"});
    ASSERT_EQ(esperar_fin(pid), 0UL);
    EXPECT_EQ(lineas(leer_archivo(archivo)), (std::vector<std::string>{"queda", "después", "sí"}));
    wchar_t valor[64];
    EXPECT_EQ(GetEnvironmentVariableW(L"TAMBOREL_PRUEBA_CAMBIA", valor, 64), 5u);
    EXPECT_EQ(std::wstring(valor), L"antes");
    EXPECT_EQ(GetEnvironmentVariableW(L"TAMBOREL_PRUEBA_NUEVA", valor, 64), 0u);
    SetEnvironmentVariableW(L"TAMBOREL_PRUEBA_NUESTRA", nullptr);
    SetEnvironmentVariableW(L"TAMBOREL_PRUEBA_CAMBIA", nullptr);
}

TEST_F(Procesos, LanzarUnProgramaQueNoExisteFalla) {
    EXPECT_THROW(p::lanzar(carpeta_pruebas() + "\\no-existe.exe", {}, ""), p::ErrorPlataforma);
    EXPECT_THROW(p::lanzar(ruta_sustituto("chrome.exe"), {}, "C:\\no\\existe"), p::ErrorPlataforma);
}

// Windows answers CreateProcessW so for a program set to run as administrator; Wine starts such
// a program as it is, so the answer is put in CreateProcessW's place.
BOOL WINAPI pide_administrador(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                               DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
    SetLastError(740);  // ERROR_ELEVATION_REQUIRED
    return FALSE;
}
BOOL WINAPI no_lo_encuentra(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                            DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

TEST_F(Procesos, UnProgramaQuePideAdministradorSeIniciaPorElShellEnSuCarpetaYConSusArgumentos) {
    const std::string carpeta = carpeta_temporal() + "\\carpeta con espacios";
    ASSERT_TRUE(p::crear_carpetas(carpeta));
    const std::string carpetas = carpeta_temporal() + "\\carpetas.txt";
    const std::string argumentos = carpeta_temporal() + "\\argumentos.txt";
    VariableTemporal anotar_carpeta("SUSTITUTO_ANOTAR_CARPETA", carpetas.c_str());
    VariableTemporal anotar_argumentos("SUSTITUTO_ANOTAR_ARGUMENTOS", argumentos.c_str());
    const std::wstring programa = texto_win32::a_utf16(ruta_sustituto("obs64.exe"));

    const auto iniciado = arranque_win32::iniciar_programa(
        programa, {L"--disable-shutdown-check", L"--titulo", L"con espacio"},
        texto_win32::a_utf16(carpeta), &pide_administrador);
    CloseHandle(iniciado.manejador);
    ASSERT_TRUE(esperar_ventana(iniciado.pid).has_value());
    EXPECT_EQ(p::nombre_ejecutable(iniciado.pid), "obs64.exe");
    EXPECT_EQ(leer_archivo(carpetas), carpeta + "\n");
    EXPECT_EQ(leer_archivo(argumentos), "--disable-shutdown-check --titulo con espacio\n");

    // Any other failure is no reason to ask for administrator rights: nothing starts.
    EXPECT_THROW(arranque_win32::iniciar_programa(programa, {}, {}, &no_lo_encuentra),
                 p::ErrorPlataforma);
    EXPECT_EQ(lineas(leer_archivo(carpetas)).size(), 1u);
}

TEST_F(Procesos, LaListaDeProcesosNombraLosQueCorren) {
    const p::Pid pid = lanzar_sustituto("obs64.exe", {"--sin-ventana"});
    const auto lista = p::procesos();
    EXPECT_NE(std::find(lista.begin(), lista.end(), "obs64.exe"), lista.end());
    EXPECT_EQ(p::nombre_ejecutable(pid), "obs64.exe");
}

// The shell is the back end's own: a line reaches it as written, quotes and redirections intact.
using arranque_win32::ejecutar_en_shell;

TEST_F(Procesos, ElShellDevuelveElEstadoYRespetaComillasYRedirecciones) {
    EXPECT_EQ(ejecutar_en_shell("exit 7", true), 7);
    const std::string carpeta = carpeta_temporal();
    const std::string archivo = carpeta + "\\salida con espacio.txt";
    const std::string linea = "\"" + ruta_sustituto("auxiliar_windows.exe") + "\" argumentos \"" +
                              archivo + "\" \"a b\" \"c&d\" > NUL";
    EXPECT_EQ(ejecutar_en_shell(linea, true), 0);
    const auto leidas = lineas(leer_archivo(archivo));
    ASSERT_EQ(leidas.size(), 3u);
    EXPECT_EQ(leidas[1], "a b");
    EXPECT_EQ(leidas[2], "c&d");  // quoted, & is no command separator
}

TEST_F(Procesos, SinEsperarElShellVuelveEnSeguidaYLaOrdenSigue) {
    const std::string archivo = carpeta_temporal() + "\\tarde.txt";
    const std::string linea = "\"" + ruta_sustituto("auxiliar_windows.exe") +
                              "\" dormir 1000 & echo hecho> \"" + archivo + "\"";
    EXPECT_EQ(ejecutar_en_shell(linea, false), 0);
    EXPECT_EQ(leer_archivo(archivo), "");
    const auto fin = std::chrono::steady_clock::now() + 20s;
    while (leer_archivo(archivo).empty() && std::chrono::steady_clock::now() < fin) {
        Sleep(50);
    }
    EXPECT_EQ(leer_archivo(archivo), "hecho\r\n");
}

// Two obs64.exe that ignore WM_CLOSE: the one to end is ended by its handle, and the other,
// which this program did not start (a user's OBS), is refused and left running.
TEST_F(Procesos, LaTerminacionForzadaAlcanzaSoloAlLanzadoPorSuManejador) {
    const p::Pid lanzado = lanzar_sustituto("obs64.exe", {"--ignora-cierre"});
    const p::Pid del_usuario = lanzar_ajeno("obs64.exe", {"--ignora-cierre"});
    ASSERT_TRUE(esperar_ventana(lanzado).has_value());
    ASSERT_TRUE(esperar_ventana(del_usuario).has_value());
    EXPECT_FALSE(p::esperar_fin_proceso(lanzado, 0ms));
    EXPECT_FALSE(p::esperar_fin_proceso(del_usuario, 0ms));

    EXPECT_FALSE(p::terminar_proceso_lanzado(del_usuario));
    EXPECT_TRUE(p::terminar_proceso_lanzado(lanzado));
    // Waited for: it has ended once the call returns, with the forced status; the other runs.
    EXPECT_TRUE(p::esperar_fin_proceso(lanzado, 0ms));
    EXPECT_EQ(esperar_fin(lanzado, 0ms), 1UL);
    EXPECT_TRUE(sigue_vivo(del_usuario));
    EXPECT_EQ(p::nombre_ejecutable(del_usuario), "obs64.exe");
    EXPECT_TRUE(p::terminar_proceso_lanzado(lanzado));  // ended already: found so

    // The end of one this program did not start is seen through a handle opened for it.
    HANDLE suyo = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(del_usuario));
    ASSERT_NE(suyo, nullptr);
    TerminateProcess(suyo, 3);
    CloseHandle(suyo);
    EXPECT_TRUE(p::esperar_fin_proceso(del_usuario, 30s));
}

TEST_F(Procesos, ElNavegadorSeAbreConLaDireccionIntacta) {
    // Chrome is found on the PATH as the shell finds it: here, the stand-in, whose window
    // takes the address it was given as its title.
    const std::wstring antes = texto_win32::a_utf16(std::getenv("PATH") ? std::getenv("PATH") : "");
    SetEnvironmentVariableW(L"PATH",
                            (texto_win32::a_utf16(carpeta_pruebas()) + L";" + antes).c_str());
    const std::string direccion = "https://example.invalid/ver?v=abc&t=10s";
    p::abrir_en_navegador(direccion);
    const auto v =
        esperar_ventana_que([&](p::Ventana w) { return p::titulo_ventana(w) == direccion; });
    SetEnvironmentVariableW(L"PATH", antes.c_str());
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(p::nombre_ejecutable(p::pid_de_ventana(*v)), "chrome.exe");
}

// The machine's handler of https addresses (HKEY_CLASSES_ROOT\https, Wine's winebrowser),
// for the time of a case: a copy of a stand-in that takes the address as its title. The old
// command is put back afterwards.
class ManejadorHttps {
  public:
    explicit ManejadorHttps(const std::string& programa) {
        wchar_t antes[2048];
        DWORD bytes = sizeof(antes);
        if (RegGetValueW(HKEY_CLASSES_ROOT, CLAVE, nullptr, RRF_RT_REG_SZ, nullptr, antes,
                         &bytes) == ERROR_SUCCESS) {
            antes_ = antes;
        }
        poner(L"\"" + texto_win32::a_utf16(programa) + L"\" \"%1\"");
    }
    ~ManejadorHttps() {
        if (antes_) {
            poner(*antes_);
        } else {
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, CLAVE, nullptr);
        }
    }
    ManejadorHttps(const ManejadorHttps&) = delete;
    ManejadorHttps& operator=(const ManejadorHttps&) = delete;

  private:
    static constexpr const wchar_t* CLAVE = L"https\\shell\\open\\command";
    static void poner(const std::wstring& orden) {
        RegSetKeyValueW(HKEY_CLASSES_ROOT, CLAVE, nullptr, REG_SZ, orden.c_str(),
                        static_cast<DWORD>((orden.size() + 1) * sizeof(wchar_t)));
    }
    std::optional<std::wstring> antes_;
};

// Chrome first, then Edge (the one a Windows machine always has), then whatever the user has
// to open the address. Windows looks for a program in the caller's own folder before the PATH:
// the browsers of each case are copied beside a copy of the helper that opens the address.
TEST_F(Procesos, ElNavegadorEsChromeYSinChromeEdgeYSinNingunoElDelUsuario) {
    struct Caso {
        std::vector<std::string> instalados;
        std::string abre;
    };
    const std::vector<Caso> casos = {{{"chrome.exe", "msedge.exe"}, "chrome.exe"},
                                     {{"msedge.exe"}, "msedge.exe"},
                                     {{}, "predeterminado.exe"}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.abre);
        const std::string carpeta = carpeta_temporal();
        const std::string predeterminado = carpeta_temporal() + "\\predeterminado.exe";
        ASSERT_TRUE(CopyFileW(texto_win32::a_utf16(ruta_sustituto("msedge.exe")).c_str(),
                              texto_win32::a_utf16(predeterminado).c_str(), FALSE));
        const ManejadorHttps manejador(predeterminado);
        std::vector<std::string> copias = caso.instalados;
        copias.push_back("auxiliar_windows.exe");
        for (const std::string& exe : copias) {
            ASSERT_TRUE(CopyFileW(texto_win32::a_utf16(ruta_sustituto(exe)).c_str(),
                                  texto_win32::a_utf16(carpeta + "\\" + exe).c_str(), FALSE));
        }
        const std::string direccion = "https://example.invalid/" + caso.abre;
        const p::Pid auxiliar =
            p::lanzar(carpeta + "\\auxiliar_windows.exe", {"navegador", direccion}, carpeta);
        EXPECT_EQ(esperar_fin(auxiliar), 0UL);
        const auto v =
            esperar_ventana_que([&](p::Ventana w) { return p::titulo_ventana(w) == direccion; });
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(p::nombre_ejecutable(p::pid_de_ventana(*v)), caso.abre);
    }
}

TEST_F(Procesos, UnDocumentoSeAbreConSuProgramaYUnoQueNoExisteNo) {
    EXPECT_FALSE(p::abrir_documento(carpeta_temporal() + "\\no-existe.pdf"));
    // An executable is its own "default program": the stand-in opens its window.
    const std::string copia = carpeta_temporal() + "\\documento.exe";
    ASSERT_TRUE(CopyFileA(ruta_sustituto("msedge.exe").c_str(), copia.c_str(), FALSE));
    EXPECT_TRUE(p::abrir_documento(copia));
    const auto v = esperar_ventana_que(
        [](p::Ventana w) { return p::titulo_ventana(w) == "Imagen en imagen"; });
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(p::nombre_ejecutable(p::pid_de_ventana(*v)), "documento.exe");
}

}  // namespace

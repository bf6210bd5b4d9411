// The session: the single-instance lock seen from two processes, the application-data folder
// and the settings file written there, the locale, the program's own path.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"
#include "plataforma/windows_comun/texto_win32.h"
#include "tests/windows/entorno_windows.h"

namespace {

using namespace entorno_windows;
namespace p = plataforma;

class Sesion : public ConSustitutos {};

int instancia_en_otro_proceso(const std::string& nombre) {
    const p::Pid pid = p::lanzar(ruta_sustituto("auxiliar_windows.exe"), {"instancia", nombre}, "");
    return static_cast<int>(esperar_fin(pid).value_or(99));
}

p::EstadoInstancia instancia_aqui(const std::string& nombre) {
    return p::adquirir_instancia_unica(nombre).estado;
}

std::string nombre_de_prueba(const std::string& que) {
    return "Global\\TamborelPrueba-" + que + "-" + std::to_string(GetCurrentProcessId());
}

TEST_F(Sesion, LaInstanciaUnicaSeVeDesdeOtroProceso) {
    const std::string nombre = nombre_de_prueba("propia");
    EXPECT_EQ(instancia_en_otro_proceso(nombre), 0) << "libre: la toma y la suelta al salir";
    EXPECT_EQ(instancia_aqui(nombre), p::EstadoInstancia::propia);
    EXPECT_EQ(instancia_en_otro_proceso(nombre), 1);
    EXPECT_EQ(instancia_aqui(nombre), p::EstadoInstancia::otra_en_marcha)
        << "el mismo proceso tampoco la repite";
    EXPECT_EQ(instancia_en_otro_proceso(nombre + "-otra"), 0);
}

TEST_F(Sesion, ElNombreDelProgramaEsElDelCerrojoGlobal) {
    EXPECT_EQ(instancia_en_otro_proceso(hechos::NOMBRE_INSTANCIA), 0);
    EXPECT_EQ(instancia_aqui(hechos::NOMBRE_INSTANCIA), p::EstadoInstancia::propia);
    EXPECT_EQ(instancia_en_otro_proceso(hechos::NOMBRE_INSTANCIA), 1);
}

// The name held under another user's logon: that user's instance made the mutex, and its
// default security gives us no access, so CreateMutexW fails with ERROR_ACCESS_DENIED. Made
// here with an empty access list, which refuses everyone, this process too. That instance's
// OBS holds port 4455 on this machine: this start is refused as for one of our own.
TEST_F(Sesion, UnaInstanciaDeOtroUsuarioCuentaComoEnMarcha) {
    const std::string nombre = nombre_de_prueba("ajena");
    SECURITY_DESCRIPTOR sd;
    ACL vacia;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(InitializeAcl(&vacia, sizeof vacia, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, &vacia, FALSE));
    SECURITY_ATTRIBUTES atributos{sizeof atributos, &sd, FALSE};
    HANDLE ajena = CreateMutexW(&atributos, FALSE, texto_win32::a_utf16(nombre).c_str());
    ASSERT_NE(ajena, nullptr);
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, texto_win32::a_utf16(nombre).c_str()), nullptr);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED))
        << "este Windows no niega el acceso al objeto";

    EXPECT_EQ(instancia_en_otro_proceso(nombre), 1);
    EXPECT_EQ(instancia_aqui(nombre), p::EstadoInstancia::otra_en_marcha);
    CloseHandle(ajena);
    EXPECT_EQ(instancia_en_otro_proceso(nombre), 0) << "libre de nuevo";
}

// The name taken by an object of another kind makes no lock at all: the start is not refused
// for it, and what failed is said.
TEST_F(Sesion, UnNombreOcupadoPorOtroObjetoNoEsUnaInstancia) {
    const std::string nombre = nombre_de_prueba("evento");
    HANDLE evento = CreateEventW(nullptr, TRUE, FALSE, texto_win32::a_utf16(nombre).c_str());
    ASSERT_NE(evento, nullptr);
    EXPECT_EQ(instancia_en_otro_proceso(nombre), 2);
    const p::ResultadoInstancia aqui = p::adquirir_instancia_unica(nombre);
    EXPECT_EQ(aqui.estado, p::EstadoInstancia::sin_cerrojo);
    EXPECT_NE(aqui.fallo.find(nombre), std::string::npos) << aqui.fallo;
    CloseHandle(evento);
}

TEST_F(Sesion, LosDatosDeAplicacionSonAPPDATAYSinEllaNoHay) {
    const auto carpeta = p::carpeta_datos_aplicacion();
    ASSERT_TRUE(carpeta.has_value());
    wchar_t valor[MAX_PATH];
    const DWORD largo = GetEnvironmentVariableW(L"APPDATA", valor, MAX_PATH);
    EXPECT_EQ(*carpeta, texto_win32::a_utf8(std::wstring(valor, largo)));
    EXPECT_TRUE(p::existe_ruta(*carpeta));

    SetEnvironmentVariableW(L"APPDATA", nullptr);
    EXPECT_FALSE(p::carpeta_datos_aplicacion().has_value());
    SetEnvironmentVariableW(L"APPDATA", L"");
    EXPECT_FALSE(p::carpeta_datos_aplicacion().has_value());
    SetEnvironmentVariableW(L"APPDATA", valor);
}

TEST_F(Sesion, ElArchivoDeAjustesSeEscribeYSeReemplazaBajoAPPDATA) {
    const std::string carpeta = *p::carpeta_datos_aplicacion() + "\\TamborelPrueba ñ-" +
                                std::to_string(GetCurrentProcessId()) + "\\TamborelCore";
    ASSERT_TRUE(p::crear_carpetas(carpeta));
    EXPECT_TRUE(p::crear_carpetas(carpeta)) << "una carpeta que ya existe está bien";
    const std::string ruta = carpeta + "\\configuracion_tamborel.json";
    const std::string primero = "{\"idioma_sistema\": \"es\", \"contraseña_tamborel\": \"x\"}";
    p::reemplazar_archivo_atomico(ruta, primero);
    EXPECT_EQ(leer_archivo(ruta), primero);
    const std::string segundo = std::string("{}\r\n\0binario\xff", 14);
    p::reemplazar_archivo_atomico(ruta, segundo);
    EXPECT_EQ(leer_archivo(ruta), segundo);

    // Nothing but the file is left beside it.
    int entradas = 0;
    for (const auto& e : std::filesystem::directory_iterator(texto_win32::a_utf16(carpeta))) {
        ++entradas;
        EXPECT_EQ(e.path().filename().wstring(), L"configuracion_tamborel.json");
    }
    EXPECT_EQ(entradas, 1);

    // A read-only file is refused and left as it was.
    const std::wstring ancha = texto_win32::a_utf16(ruta);
    SetFileAttributesW(ancha.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_THROW(p::reemplazar_archivo_atomico(ruta, "nuevo"), p::ErrorPlataforma);
    EXPECT_EQ(leer_archivo(ruta), segundo);
    SetFileAttributesW(ancha.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A folder in the file's place, or a missing folder, is a failure too.
    EXPECT_THROW(p::reemplazar_archivo_atomico(carpeta, "x"), p::ErrorPlataforma);
    EXPECT_THROW(p::reemplazar_archivo_atomico(carpeta + "\\no\\existe.json", "x"),
                 p::ErrorPlataforma);
    std::filesystem::remove_all(std::filesystem::path(texto_win32::a_utf16(carpeta)).parent_path());
}

TEST_F(Sesion, ElMensajeDeUnFalloNoCitaLoQueSeIbaAEscribir) {
    try {
        p::reemplazar_archivo_atomico("C:\\no\\existe\\ajustes.json", "contraseña secreta");
        FAIL() << "debió fallar";
    } catch (const p::ErrorPlataforma& e) {
        EXPECT_EQ(std::string(e.what()).find("secreta"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("ajustes.json"), std::string::npos) << e.what();
    }
}

TEST_F(Sesion, LosRegistrosVanEnLOCALAPPDATATamborelLogs) {
    wchar_t valor[MAX_PATH];
    const DWORD largo = GetEnvironmentVariableW(L"LOCALAPPDATA", valor, MAX_PATH);
    ASSERT_GT(largo, 0u);
    EXPECT_EQ(p::carpeta_registros(),
              texto_win32::a_utf8(std::wstring(valor, largo)) + "\\Tamborel\\logs");
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    EXPECT_FALSE(p::carpeta_registros().has_value());
    SetEnvironmentVariableW(L"LOCALAPPDATA", valor);
}

// Every line from the moment the file is opened, in UTF-8 with Windows's line ends, readable
// by another program while it is open; never another run's file.
TEST_F(Sesion, LasLineasTambienVanAlArchivoDeRegistro) {
    const std::string carpeta = *p::carpeta_registros() + "-prueba-" +
                                std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(p::crear_carpetas(carpeta));
    const std::string ruta = carpeta + "\\tamborel-1.log";
    ASSERT_TRUE(p::registrar_en(ruta));
    p::escribir_linea("Idioma del sistema detectado: es_ES");
    p::escribir_error(" un error ñ");
    EXPECT_EQ(leer_archivo(ruta), "Idioma del sistema detectado: es_ES\r\n un error ñ\r\n");
    EXPECT_FALSE(p::registrar_en(ruta)) << "never another run's file";
    EXPECT_EQ(p::archivos_en(carpeta), std::vector<std::string>{"tamborel-1.log"});
    EXPECT_FALSE(p::borrar_archivo(ruta)) << "the open log file is held";
}

TEST_F(Sesion, ElLocaleEsIdiomaGuionBajoPais) {  // a given locale: prueba_locale
    const auto codigo = p::codigo_locale();
    ASSERT_TRUE(codigo.has_value());
    std::printf("locale: %s\n", codigo->c_str());
    EXPECT_TRUE(std::regex_match(*codigo, std::regex("[a-z]{2,3}_[A-Z]{2}"))) << *codigo;
}

TEST_F(Sesion, LaRutaDelProgramaEsLaDeEsteEjecutable) {
    const std::string ruta = p::ruta_ejecutable();
    EXPECT_TRUE(p::existe_ruta(ruta));
    EXPECT_EQ(ruta.substr(ruta.size() - 4), ".exe");
    EXPECT_NE(ruta.find("prueba_sesion"), std::string::npos);
    EXPECT_FALSE(p::existe_ruta(carpeta_pruebas() + "\\no-existe.exe"));
}

// The session's end as the system tells it, to every top-level window: the program's own
// hidden window answers yes to WM_QUERYENDSESSION, passes WM_ENDSESSION on, and holds its
// answer back (the system ends the process once every window has answered), so the program
// has the time to stop the recording and close OBS. This test is the last of the program to
// use it: the held thread ends with the process.
TEST_F(Sesion, ElFinDeLaSesionSePasaYSuRespuestaEspera) {
    std::mutex cerrojo;
    std::condition_variable cambio;
    std::string recibida;
    p::vigilar_fin_de_sesion([&](const std::string& peticion) {
        std::lock_guard<std::mutex> c(cerrojo);
        recibida = peticion;
        cambio.notify_all();
    });
    HWND ventana = nullptr;
    for (int i = 0; i < 400 && !ventana; ++i) {
        ventana = FindWindowW(L"TamborelFinDeSesion", nullptr);
        if (!ventana) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_NE(ventana, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(ventana, &pid);
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_FALSE(IsWindowVisible(ventana));

    DWORD_PTR respuesta = 0;
    ASSERT_NE(SendMessageTimeoutW(ventana, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  10000, &respuesta),
              0);
    EXPECT_EQ(respuesta, static_cast<DWORD_PTR>(TRUE));
    {
        std::lock_guard<std::mutex> c(cerrojo);
        EXPECT_EQ(recibida, "") << "only asked so far";
    }
    // Held: the message times out, and the request has been passed on.
    EXPECT_EQ(SendMessageTimeoutW(ventana, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  2000, &respuesta),
              0);
    std::unique_lock<std::mutex> c(cerrojo);
    EXPECT_TRUE(cambio.wait_for(c, std::chrono::seconds(30), [&] { return !recibida.empty(); }));
    EXPECT_EQ(recibida, "WM_ENDSESSION");
}

}  // namespace

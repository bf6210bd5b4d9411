#include "tests/windows/entorno_windows.h"

#include "plataforma/windows_comun/texto_win32.h"
#include "plataforma/win32/arranque_win32.h"

#include <tlhelp32.h>

#include "plataforma/hechos.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace entorno_windows {

namespace {

std::vector<std::string>& temporales() {
    static std::vector<std::string> lista;
    return lista;
}

std::string raiz_temporal() {
    wchar_t ruta[MAX_PATH];
    const DWORD largo = GetTempPathW(MAX_PATH, ruta);
    return texto_win32::a_utf8(std::wstring(ruta, largo)) + "tamborel-pruebas";
}

std::string ruta_imagen(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (h == nullptr) return {};
    wchar_t ruta[MAX_PATH * 4];
    DWORD largo = MAX_PATH * 4;
    const bool bien = QueryFullProcessImageNameW(h, 0, ruta, &largo);
    CloseHandle(h);
    return bien ? texto_win32::a_utf8(texto_win32::minusculas(std::wstring(ruta, largo))) : "";
}

bool empieza_por(const std::string& texto, const std::string& prefijo) {
    return !prefijo.empty() && texto.rfind(prefijo, 0) == 0;
}

std::string minusculas(const std::string& texto) {
    return texto_win32::a_utf8(texto_win32::minusculas(texto_win32::a_utf16(texto)));
}

}  // namespace

std::string carpeta_pruebas() {
    const std::string exe = plataforma::ruta_ejecutable();
    return exe.substr(0, exe.find_last_of('\\'));
}

std::string ruta_sustituto(const std::string& exe) { return carpeta_pruebas() + "\\" + exe; }

std::string carpeta_temporal() {
    static int cuenta = 0;
    const std::string ruta = raiz_temporal() + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++cuenta);
    std::filesystem::remove_all(std::filesystem::path(texto_win32::a_utf16(ruta)));
    if (!plataforma::crear_carpetas(ruta)) ADD_FAILURE() << "no se creó " << ruta;
    temporales().push_back(ruta);
    return ruta;
}

void adoptar_carpeta(const std::string& ruta) { temporales().push_back(ruta); }

bool bajo_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

plataforma::Pid lanzar_sustituto(const std::string& exe, const std::vector<std::string>& args) {
    return plataforma::lanzar(ruta_sustituto(exe), args, "");
}

plataforma::Pid lanzar_ajeno(const std::string& exe, const std::vector<std::string>& args) {
    const std::wstring ruta = texto_win32::a_utf16(ruta_sustituto(exe));
    std::wstring linea = arranque_win32::citar(ruta);
    for (const auto& a : args) linea += L" " + arranque_win32::citar(texto_win32::a_utf16(a));
    const arranque_win32::Proceso p = arranque_win32::crear_proceso(ruta.c_str(), linea, {}, 0, exe);
    CloseHandle(p.manejador);
    return static_cast<plataforma::Pid>(p.pid);
}

std::optional<plataforma::Ventana> esperar_ventana_que(
    const std::function<bool(plataforma::Ventana)>& cumple, std::chrono::milliseconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    do {
        for (auto v : plataforma::enumerar_ventanas()) {
            if (cumple(v)) return v;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < fin);
    return std::nullopt;
}

std::optional<plataforma::Ventana> esperar_ventana(
    plataforma::Pid pid, const std::function<bool(plataforma::Ventana)>& cumple,
    std::chrono::milliseconds plazo) {
    return esperar_ventana_que(
        [&](plataforma::Ventana v) {
            DWORD dueno = 0;
            GetWindowThreadProcessId(texto_win32::a_hwnd(v), &dueno);
            return dueno == static_cast<DWORD>(pid) && (!cumple || cumple(v));
        },
        plazo);
}

std::optional<unsigned long> esperar_fin(plataforma::Pid pid, std::chrono::milliseconds plazo) {
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                           static_cast<DWORD>(pid));
    if (h == nullptr) return 0UL;  // already gone and reaped
    std::optional<unsigned long> estado;
    if (WaitForSingleObject(h, static_cast<DWORD>(plazo.count())) == WAIT_OBJECT_0) {
        DWORD codigo = 0;
        GetExitCodeProcess(h, &codigo);
        estado = codigo;
    }
    CloseHandle(h);
    return estado;
}

bool sigue_vivo(plataforma::Pid pid) { return !esperar_fin(pid, 0ms).has_value(); }

void terminar_todo() {
    const std::string nuestra = minusculas(carpeta_pruebas()) + "\\";
    std::vector<std::string> propias{minusculas(raiz_temporal()) + "\\"};
    for (const auto& carpeta : temporales()) propias.push_back(minusculas(carpeta) + "\\");
    HANDLE foto = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    for (BOOL hay = Process32FirstW(foto, &e); hay; hay = Process32NextW(foto, &e)) {
        if (e.th32ProcessID == GetCurrentProcessId()) continue;
        const std::string imagen = ruta_imagen(e.th32ProcessID);
        // Ours: built beside the tests, copied into a folder of ours, or installed as OBS.
        const bool propia = std::any_of(propias.begin(), propias.end(),
                                        [&](const auto& c) { return empieza_por(imagen, c); });
        if (!empieza_por(imagen, nuestra) && !propia && imagen != minusculas(hechos::RUTA_OBS)) {
            continue;
        }
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.th32ProcessID);
        if (h == nullptr) continue;
        TerminateProcess(h, 99);
        WaitForSingleObject(h, 5000);
        CloseHandle(h);
    }
    CloseHandle(foto);
    for (const auto& carpeta : temporales()) {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(texto_win32::a_utf16(carpeta)), error);
    }
    temporales().clear();
}

std::string leer_archivo(const std::string& ruta) {
    std::ifstream archivo(std::filesystem::path(texto_win32::a_utf16(ruta)), std::ios::binary);
    std::ostringstream texto;
    texto << archivo.rdbuf();
    return texto.str();
}

void escribir_archivo(const std::string& ruta, const std::string& bytes) {
    std::ofstream archivo(std::filesystem::path(texto_win32::a_utf16(ruta)), std::ios::binary);
    archivo << bytes;
}

CapturaSalida::CapturaSalida()
    : antes_(GetStdHandle(STD_OUTPUT_HANDLE)), ruta_(carpeta_temporal() + "\\salida.txt") {
    archivo_ = CreateFileW(texto_win32::a_utf16(ruta_).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, archivo_);
}

CapturaSalida::~CapturaSalida() {
    SetStdHandle(STD_OUTPUT_HANDLE, antes_);
    CloseHandle(archivo_);
}

std::vector<std::string> CapturaSalida::lineas() const {
    std::vector<std::string> salida;
    std::istringstream texto(leer_archivo(ruta_));
    for (std::string linea; std::getline(texto, linea);) {
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        salida.push_back(linea);
    }
    return salida;
}

VariableTemporal::VariableTemporal(const std::string& nombre, const char* valor) : nombre_(nombre) {
    const std::wstring ancho = texto_win32::a_utf16(nombre);
    wchar_t bufer[32768];
    const DWORD largo = GetEnvironmentVariableW(ancho.c_str(), bufer, 32768);
    if (largo > 0) antes_ = texto_win32::a_utf8(std::wstring(bufer, largo));
    SetEnvironmentVariableW(ancho.c_str(),
                            valor == nullptr ? nullptr : texto_win32::a_utf16(valor).c_str());
}

VariableTemporal::~VariableTemporal() {
    SetEnvironmentVariableW(texto_win32::a_utf16(nombre_).c_str(),
                            antes_ ? texto_win32::a_utf16(*antes_).c_str() : nullptr);
}

}  // namespace entorno_windows

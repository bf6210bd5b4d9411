// The session: single instance, locale, folders and the atomic replacement of a file.
// windows.h first, as every other Win32 header expects.
#include "plataforma/windows_comun/texto_win32.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "plataforma/plataforma.h"
#include "plataforma/windows_comun/idioma_win32.h"

namespace plataforma {

namespace {

std::optional<std::wstring> dato_locale(LCTYPE tipo) {
    wchar_t valor[LOCALE_NAME_MAX_LENGTH];
    const int largo =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, tipo, valor, LOCALE_NAME_MAX_LENGTH);
    if (largo <= 1) return std::nullopt;
    return std::wstring(valor, static_cast<std::size_t>(largo - 1));
}

std::wstring hex(const std::string& bytes) {
    static const wchar_t DIGITOS[] = L"0123456789abcdef";
    std::wstring salida;
    for (unsigned char b : bytes) {
        salida.push_back(DIGITOS[b >> 4]);
        salida.push_back(DIGITOS[b & 15]);
    }
    return salida;
}

// Writes the whole text into a new file and flushes it to disk.
void escribir_nuevo(const std::wstring& ruta, const std::string& bytes, const std::string& que) {
    HANDLE archivo = CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) texto_win32::fallar("no se pudo crear " + que);
    std::size_t escritos = 0;
    while (escritos < bytes.size()) {
        DWORD esta_vez = 0;
        const DWORD pedir =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - escritos, 1 << 20));
        if (!WriteFile(archivo, bytes.data() + escritos, pedir, &esta_vez, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(archivo);
            DeleteFileW(ruta.c_str());
            texto_win32::fallar("no se pudo escribir " + que, error);
        }
        escritos += esta_vez;
    }
    const BOOL volcado = FlushFileBuffers(archivo);
    const DWORD error = GetLastError();
    CloseHandle(archivo);
    if (!volcado) {
        DeleteFileW(ruta.c_str());
        texto_win32::fallar("no se pudo volcar " + que, error);
    }
}

// The user's preferred display languages, a list separated by NULs; empty when Windows has
// none to give.
std::wstring idiomas_preferidos() {
    ULONG cuantos = 0;
    ULONG largo = 0;
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &cuantos, nullptr, &largo) || largo == 0) {
        return {};
    }
    std::wstring lista(largo, L'\0');
    if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &cuantos, lista.data(), &largo) ||
        cuantos == 0) {
        return {};
    }
    return lista;
}

}  // namespace

// The name is in the Global namespace, so it is one for the whole machine, every logon
// included. A name that exists but refuses us (ERROR_ACCESS_DENIED) is an instance running
// under another user's logon (fast user switching): its OBS holds port 4455 on this machine,
// and a second panel would reach that OBS with another password, or drive the other user's
// recording; so this start stops as for an instance of our own. Any other failure makes no lock at
// all (the name taken by an object of another kind), and the program runs unguarded.
ResultadoInstancia adquirir_instancia_unica(const std::string& nombre) {
    // The handle is never closed: the lock lasts as long as the process.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, texto_win32::a_utf16(nombre).c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        if (error == ERROR_ACCESS_DENIED) return {EstadoInstancia::otra_en_marcha, ""};
        return {EstadoInstancia::sin_cerrojo,
                nombre + ": " + texto_win32::descripcion_error(error)};
    }
    if (error == ERROR_ALREADY_EXISTS) return {EstadoInstancia::otra_en_marcha, ""};
    return {};
}

std::optional<std::string> codigo_locale() {
    return idioma_win32::codigo(idiomas_preferidos(), dato_locale(LOCALE_SISO639LANGNAME),
                                dato_locale(LOCALE_SISO3166CTRYNAME));
}

bool sesion_wayland() { return false; }

std::optional<std::string> variable_entorno(const std::string& nombre) {
    const std::wstring ancho = texto_win32::a_utf16(nombre);
    const DWORD largo = GetEnvironmentVariableW(ancho.c_str(), nullptr, 0);
    if (largo <= 1) return std::nullopt;
    std::wstring valor(largo, L'\0');
    const DWORD leidos = GetEnvironmentVariableW(ancho.c_str(), valor.data(), largo);
    if (leidos == 0 || leidos >= largo) return std::nullopt;
    valor.resize(leidos);
    return texto_win32::a_utf8(valor);
}

std::optional<std::string> carpeta_datos_aplicacion() { return variable_entorno("APPDATA"); }

std::optional<std::string> carpeta_registros() {
    const auto local = variable_entorno("LOCALAPPDATA");
    if (!local) return std::nullopt;
    return *local + "\\Tamborel\\logs";
}

// RRF_SUBKEY_WOW6464KEY: the 64-bit view, where a 64-bit OBS's installer writes, whatever this
// program's own bitness. RRF_RT_REG_SZ: a value of another type is no folder.
std::optional<std::string> valor_registro_maquina(const std::string& clave) {
    const std::wstring subclave = texto_win32::a_utf16(clave);
    const DWORD banderas = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, subclave.c_str(), nullptr, banderas, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes < sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring valor(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, subclave.c_str(), nullptr, banderas, nullptr, valor.data(),
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    valor.resize(bytes / sizeof(wchar_t));
    while (!valor.empty() && valor.back() == L'\0') valor.pop_back();
    if (valor.empty()) return std::nullopt;
    return texto_win32::a_utf8(valor);
}

std::string ruta_ejecutable() {
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        const DWORD largo =
            GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (largo == 0) texto_win32::fallar("GetModuleFileNameW");
        if (largo < ruta.size()) {
            ruta.resize(largo);
            return texto_win32::a_utf8(ruta);
        }
        ruta.resize(ruta.size() * 2);
    }
}

bool existe_ruta(const std::string& ruta) {
    return GetFileAttributesW(texto_win32::a_utf16(ruta).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool crear_carpetas(const std::string& ruta) {
    const std::filesystem::path carpeta(texto_win32::a_utf16(ruta));
    std::error_code error;
    std::filesystem::create_directories(carpeta, error);
    return std::filesystem::is_directory(carpeta, error);
}

std::vector<std::string> archivos_en(const std::string& carpeta) {
    std::vector<std::string> nombres;
    std::error_code error;
    for (std::filesystem::directory_iterator it(texto_win32::a_utf16(carpeta), error), fin;
         !error && it != fin; it.increment(error)) {
        if (it->is_regular_file(error)) {
            nombres.push_back(texto_win32::a_utf8(it->path().filename().wstring()));
        }
    }
    return nombres;
}

bool borrar_archivo(const std::string& ruta) {
    return DeleteFileW(texto_win32::a_utf16(ruta).c_str()) != 0;
}

void reemplazar_archivo_atomico(const std::string& ruta, const std::string& bytes) {
    const std::wstring destino = texto_win32::a_utf16(ruta);
    const DWORD atributos = GetFileAttributesW(destino.c_str());
    const bool existe = atributos != INVALID_FILE_ATTRIBUTES;
    if (existe && (atributos & FILE_ATTRIBUTE_DIRECTORY)) {
        throw ErrorPlataforma(ruta + " es una carpeta");
    }
    if (existe && (atributos & FILE_ATTRIBUTE_READONLY)) {
        throw ErrorPlataforma(ruta + " es de solo lectura");
    }
    const std::wstring temporal = destino + L".tmp-" + hex(bytes_aleatorios(6));
    escribir_nuevo(temporal, bytes, ruta);
    // ReplaceFileW keeps the old file's attributes and security (so its access stays the
    // user's); a new file takes the folder's, which under %APPDATA% is the user's alone.
    bool hecho = existe && ReplaceFileW(destino.c_str(), temporal.c_str(), nullptr,
                                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    DWORD error = GetLastError();
    if (!hecho && (!existe || error == ERROR_UNABLE_TO_REMOVE_REPLACED)) {
        hecho = MoveFileExW(temporal.c_str(), destino.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        error = GetLastError();
    }
    if (!hecho) {
        DeleteFileW(temporal.c_str());
        texto_win32::fallar("no se pudo reemplazar " + ruta, error);
    }
}

}  // namespace plataforma

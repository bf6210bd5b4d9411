#include "plataforma/windows_comun/texto_win32.h"

#include "plataforma/plataforma.h"

namespace texto_win32 {

std::wstring a_utf16(std::string_view texto) {
    if (texto.empty()) return {};
    const int largo =
        MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring salida(static_cast<std::size_t>(largo), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(),
                        largo);
    return salida;
}

std::string a_utf8(std::wstring_view texto) {
    if (texto.empty()) return {};
    const int largo = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string salida(static_cast<std::size_t>(largo), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(),
                        largo, nullptr, nullptr);
    return salida;
}

std::string descripcion_error(DWORD codigo) {
    wchar_t* bufer = nullptr;
    const DWORD largo = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&bufer), 0, nullptr);
    std::wstring texto = largo != 0 ? std::wstring(bufer, largo) : std::wstring();
    if (bufer != nullptr) LocalFree(bufer);
    while (!texto.empty() && (texto.back() == L'\n' || texto.back() == L'\r' ||
                              texto.back() == L' ' || texto.back() == L'.')) {
        texto.pop_back();
    }
    if (texto.empty()) return "error " + std::to_string(codigo);
    return a_utf8(texto) + " (" + std::to_string(codigo) + ")";
}

void fallar(const std::string& que, DWORD codigo) {
    throw plataforma::ErrorPlataforma(que + ": " + descripcion_error(codigo));
}

std::wstring minusculas(std::wstring texto) {
    if (!texto.empty()) CharLowerBuffW(texto.data(), static_cast<DWORD>(texto.size()));
    return texto;
}

}  // namespace texto_win32

// What the user sees or hears outside the Qt panel: the beep, the native box, documents.
// windows.h first, as every other Win32 header expects.
#include "plataforma/windows_comun/texto_win32.h"

#include <shellapi.h>

#include <string>

#include "plataforma/plataforma.h"

namespace plataforma {

void pitido() {
    if (!MessageBeep(MB_ICONEXCLAMATION)) texto_win32::fallar("MessageBeep");
}

void mostrar_informacion(const std::string& titulo, const std::string& texto) {
    // Topmost, so that it is not hidden behind the splash screen that is shown meanwhile.
    MessageBoxW(nullptr, texto_win32::a_utf16(texto).c_str(), texto_win32::a_utf16(titulo).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

bool abrir_documento(const std::string& ruta) {
    const auto resultado = ShellExecuteW(nullptr, L"open", texto_win32::a_utf16(ruta).c_str(),
                                         nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(resultado) > 32;
}

bool hay_pantalla() { return true; }

// Windows' window capture reaches every window.
bool captura_por_portal(Ventana) { return false; }
bool elegir_en_portal(Ventana) { return false; }

bool hay_compositor() { return true; }

}  // namespace plataforma

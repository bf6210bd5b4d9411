#include "plataforma/windows_comun/idioma_win32.h"

#include <algorithm>

#include "plataforma/windows_comun/texto_win32.h"

namespace idioma_win32 {

std::optional<std::string> codigo(const std::wstring& preferidos,
                                  const std::optional<std::wstring>& idioma_regional,
                                  const std::optional<std::wstring>& pais_regional) {
    std::wstring primero(preferidos.c_str());  // up to the first NUL
    if (!primero.empty()) {
        std::replace(primero.begin(), primero.end(), L'-', L'_');
        return texto_win32::a_utf8(primero);
    }
    if (!idioma_regional || !pais_regional) return std::nullopt;
    return texto_win32::a_utf8(*idioma_regional + L"_" + *pais_regional);
}

}  // namespace idioma_win32

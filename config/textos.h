// The user-visible texts, in Spanish ("es") and English ("en").
#pragma once

#include <string>

namespace textos {

// The text of `clave` in `idioma`; the empty text for a key the catalogue lacks or a language
// without texts. There is no fallback to the other language.
std::string buscar(const std::string& clave, const std::string& idioma);

}  // namespace textos

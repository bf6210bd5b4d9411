// Which language the user reads Windows in, from what Windows reports: the user's preferred
// display languages (GetUserPreferredUILanguages, a list of names separated by NULs, the
// first one first), which Windows's own texts and buttons follow; else, on a Windows that
// gives no list, the regional format's language and country (GetLocaleInfoEx). The regional
// format alone would give Spanish texts beside English buttons on an English Windows set to a
// Spanish region.
#pragma once

#include <optional>
#include <string>

namespace idioma_win32 {

// "en_US" for a list that starts with "en-US"; "es" for one that starts with "es"; else
// "<idioma>_<pais>" of the regional format; nothing when neither is known.
std::optional<std::string> codigo(const std::wstring& preferidos,
                                  const std::optional<std::wstring>& idioma_regional,
                                  const std::optional<std::wstring>& pais_regional);

}  // namespace idioma_win32

// The locale code: in a process whose user locale is Mexican Spanish (under Wine: from the
// LC_ALL that CTest gives this test alone), and the rule behind it, from what Windows reports:
// the user's display languages first, the regional format only without them. Wine makes both
// from one variable, so the case that tells them apart (an English Windows with a Spanish
// region) is given to the rule as Windows reports it.
#include <gtest/gtest.h>

#include <windows.h>

#include "plataforma/plataforma.h"
#include "plataforma/windows_comun/idioma_win32.h"
#include "tests/windows/entorno_windows.h"

namespace {

TEST(Locale, EsIdiomaYPaisDelUsuario) {
    if (!entorno_windows::bajo_wine()) GTEST_SKIP() << "el locale lo fija Wine desde LC_ALL";
    EXPECT_EQ(plataforma::codigo_locale(), std::optional<std::string>("es_MX"));
}

// What this Windows (or Wine) says, read here directly: the first display language, as the
// program reads it.
TEST(Locale, SigueAlPrimerIdiomaDeInterfazDelUsuario) {
    ULONG cuantos = 0, largo = 0;
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &cuantos, nullptr, &largo));
    std::wstring lista(largo, L'\0');
    ASSERT_TRUE(GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &cuantos, lista.data(), &largo));
    std::wstring primero(lista.c_str());
    for (auto& c : primero) c = c == L'-' ? L'_' : c;
    EXPECT_EQ(plataforma::codigo_locale(), std::string(primero.begin(), primero.end()));
}

struct Caso {
    const char* nombre;
    std::wstring preferidos;
    std::optional<std::wstring> idioma, pais;
    std::optional<std::string> codigo;
};

class Regla : public testing::TestWithParam<Caso> {};

TEST_P(Regla, InterfazAntesQueFormatoRegional) {
    const Caso& c = GetParam();
    EXPECT_EQ(idioma_win32::codigo(c.preferidos, c.idioma, c.pais), c.codigo);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Casos, Regla,
    testing::Values(
        // English Windows, Spanish regional format: English, as Windows's own buttons.
        Caso{"ingles_con_region_espanola", L"en-US\0es-ES\0\0"s, L"es", L"ES", "en_US"},
        Caso{"espanol_con_region_estadounidense", L"es-MX\0\0"s, L"en", L"US", "es_MX"},
        Caso{"idioma_sin_pais", L"es\0\0"s, L"en", L"GB", "es"},
        // No display languages: the regional format, as before.
        Caso{"sin_lista", L"", L"es", L"AR", "es_AR"},
        Caso{"lista_vacia", L"\0\0"s, L"pt", L"BR", "pt_BR"},
        Caso{"nada", L"", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

}  // namespace

// The locale code, in a process whose user locale is Mexican Spanish (under Wine: from the
// LC_ALL that CTest gives this test alone).
#include <gtest/gtest.h>

#include "plataforma/plataforma.h"
#include "tests/windows/entorno_windows.h"

namespace {

TEST(Locale, EsIdiomaYPaisDelUsuario) {
    if (!entorno_windows::bajo_wine()) GTEST_SKIP() << "el locale lo fija Wine desde LC_ALL";
    EXPECT_EQ(plataforma::codigo_locale(), std::optional<std::string>("es_MX"));
}

}  // namespace

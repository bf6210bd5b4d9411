// Comparing the diagnostic lines a unit wrote with the ones a test expects. An expected line
// ending in '*' matches every line that begins with the text before it: the rest is wording
// that is not the unit's own (a failure's description from the system, the client's text).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prueba {

bool coincide(const std::string& real, const std::string& esperada);
// Same number of lines, each matching the expected one at its place.
bool coinciden(const std::vector<std::string>& reales, const std::vector<std::string>& esperadas);
// One line per entry, bracketed so that leading and trailing spaces show.
std::string mostrar(const std::vector<std::string>& lineas);
// coinciden() as an assertion whose failure lists both sets of lines.
testing::AssertionResult lineas_como(const std::vector<std::string>& reales,
                                     const std::vector<std::string>& esperadas);

}  // namespace prueba

// EXPECT_LINEAS(simulada::salida(), {"first line", " Error: *"}); a macro so that the braced
// list may be written in place and a failure points at the test's line.
#define EXPECT_LINEAS(reales, ...)                                \
    do {                                                          \
        const std::vector<std::string> esperadas_ = __VA_ARGS__;  \
        EXPECT_TRUE(::prueba::lineas_como((reales), esperadas_)); \
    } while (0)

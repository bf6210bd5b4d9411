#include "tests/comun/lineas.h"

namespace prueba {

bool coincide(const std::string& real, const std::string& esperada) {
    if (!esperada.empty() && esperada.back() == '*') {
        return real.compare(0, esperada.size() - 1, esperada, 0, esperada.size() - 1) == 0;
    }
    return real == esperada;
}

bool coinciden(const std::vector<std::string>& reales, const std::vector<std::string>& esperadas) {
    if (reales.size() != esperadas.size()) return false;
    for (std::size_t i = 0; i < reales.size(); ++i) {
        if (!coincide(reales[i], esperadas[i])) return false;
    }
    return true;
}

std::string mostrar(const std::vector<std::string>& lineas) {
    std::string texto;
    for (const auto& l : lineas) texto += "  [" + l + "]\n";
    return texto;
}

testing::AssertionResult lineas_como(const std::vector<std::string>& reales,
                                     const std::vector<std::string>& esperadas) {
    if (coinciden(reales, esperadas)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "written:\n"
                                       << mostrar(reales) << "expected:\n"
                                       << mostrar(esperadas);
}

}  // namespace prueba

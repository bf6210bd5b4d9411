/*
 * Finds a version number inside free text and decides from it which launch arguments OBS gets and
 * whether it saves when asked to end. Versions compare field by field in the order mayor, menor,
 * parche, so the order of those members in the struct matters. An absent version is replaced by
 * MAS_RECIENTE before any comparison.
 */
#include "obs/version_obs.h"

#include <cctype>
#include <charconv>

namespace version_obs {

namespace {

bool digito(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The number that starts at `i`, which is moved past it; nothing when none starts there or it
// is too long to be a version's part.
std::optional<int> numero(std::string_view s, std::size_t& i) {
    int valor = 0;
    const auto [fin, error] = std::from_chars(s.data() + i, s.data() + s.size(), valor);
    if (error != std::errc() || fin == s.data() + i) return std::nullopt;
    i = static_cast<std::size_t>(fin - s.data());
    return valor;
}

}  // namespace

std::optional<Version> leer_version(std::string_view texto) {
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (!digito(texto[i]) || (i > 0 && (digito(texto[i - 1]) || texto[i - 1] == '.')))
            continue;
        std::size_t j = i;
        const auto mayor = numero(texto, j);
        if (!mayor || j >= texto.size() || texto[j] != '.') continue;
        ++j;
        const auto menor = numero(texto, j);
        if (!menor) continue;
        Version v{*mayor, *menor, 0};
        // The third part is optional: "31.0" or "31.0.beta" leaves parche at 0.
        if (j + 1 < texto.size() && texto[j] == '.' && digito(texto[j + 1])) {
            ++j;
            if (const auto parche = numero(texto, j)) v.parche = *parche;
        }
        return v;
    }
    return std::nullopt;
}

std::vector<std::string> argumentos_lanzamiento(std::optional<Version> version) {
    const Version v = version.value_or(MAS_RECIENTE);
    std::vector<std::string> argumentos;
    // The upper bound is exclusive: 31.1.2 gets both arguments, 32.0.0 only the updater one.
    if (v >= Version{30, 0, 0} && v < Version{32, 0, 0})
        argumentos.emplace_back("--disable-shutdown-check");
    argumentos.emplace_back("--disable-updater");
    return argumentos;
}

bool guarda_al_pedir_fin(std::optional<Version> version) {
    return version.value_or(MAS_RECIENTE) >= Version{32, 1, 0};
}

std::string texto(const Version& version) {
    return std::to_string(version.mayor) + "." + std::to_string(version.menor) + "." +
           std::to_string(version.parche);
}

}  // namespace version_obs

// What pactl prints, read back: pure functions over its text, so they can be tested and fuzzed
// without a sound server. A text that is not what pactl writes throws ErrorPlataforma.
#pragma once

#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace pactl {

// `pactl -f json list sinks` (or `list short sinks`): index and name of each.
std::vector<plataforma::SumideroSonido> leer_sumideros(const std::string& texto);
// `pactl -f json list sink-inputs`: index, sink, and application.process.id when it is a
// whole number.
std::vector<plataforma::FlujoSonido> leer_flujos(const std::string& texto);
// `pactl list short modules`: one module a line, "index<TAB>name<TAB>argument<TAB>...". (Its
// JSON form leaves the index out in PulseAudio 16.)
std::vector<plataforma::ModuloSonido> leer_modulos(const std::string& texto);
// A whole unsigned number of at most 32 bits, alone on its line (load-module's answer).
std::uint32_t leer_indice(const std::string& texto);

}  // namespace pactl

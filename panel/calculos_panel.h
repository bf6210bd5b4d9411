// The panel's arithmetic, kept apart from the widgets so that it reads (and is checked) on its
// own: where the bar and its warning box go, the recording limit typed into the three fields,
// and the hh / mm / ss texts of the countdown and the clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace calculos_panel {

// Distance from the bar's bottom edge to the screen's bottom: clear of a common taskbar.
inline constexpr int MARGEN_INFERIOR = 48;
// The longest limit whose timer interval, (total + 1) * 1000 ms, fits Qt's signed 32-bit
// millisecond count.
inline constexpr std::int64_t LIMITE_MAXIMO_SEGUNDOS = 2147482;

struct Punto {
    int x = 0;
    int y = 0;
};

// Both positions are relative to the screen's top-left corner; the caller adds the screen's
// origin on the desktop.
// Centred horizontally, bottom edge MARGEN_INFERIOR above the screen's bottom.
Punto posicion_sobre_panel_tareas(int ancho_pantalla, int alto_pantalla, int ancho, int alto);
// Centred on the screen; halves drop their remainder.
Punto posicion_centrada(int ancho_pantalla, int alto_pantalla, int ancho, int alto);

enum class Lectura {
    valida,           // `total` holds the limit; 0 means none
    invalida,         // a field is not a whole decimal number
    negativa,         // a field is a number below zero: no length of time
    demasiado_grande  // a field or the total does not fit, or the total's timer would not
};
struct Limite {
    Lectura lectura = Lectura::valida;
    std::int64_t total = 0;
    // Each field's part in a rejected limit, hours first, the first fault in this order
    // marking only its own fields: invalida for each field that is not a number; else
    // negativa for each one below zero; else demasiado_grande for a field too large on its
    // own, else, when only the total is too large, for every field that adds to it.
    std::array<Lectura, 3> campos{Lectura::valida, Lectura::valida, Lectura::valida};
};
// Each field, trimmed of white space at both ends: empty is 0, else an optional sign and one
// or more decimal digits. No ceiling per field: 90 minutes are 90 minutes. A field below zero
// is refused, not taken off the total: -5 seconds is no limit anyone means.
Limite leer_limite(const std::string& horas, const std::string& minutos,
                   const std::string& segundos);

struct Partes {
    std::int64_t horas = 0;
    std::int64_t minutos = 0;
    std::int64_t segundos = 0;
};
Partes partes(std::int64_t segundos);
// At least two digits: 5 -> "05", 100 -> "100".
std::string dos_digitos(std::int64_t valor);
// "hh:mm:ss", hours not capped.
std::string texto_reloj(std::int64_t segundos);
// A file's length for the user: under a minute in seconds with one decimal and `coma` as the
// decimal mark ("0,9 s"), else as the clock shows it.
std::string texto_duracion(std::int64_t ms, char coma);

}  // namespace calculos_panel

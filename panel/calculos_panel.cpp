#include "panel/calculos_panel.h"

#include <limits>

namespace calculos_panel {

namespace {

constexpr std::int64_t MAXIMO = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MINIMO = std::numeric_limits<std::int64_t>::min();

// a * b and a + b when the result fits in 64 bits; checked before the operation, since a
// signed overflow is undefined, with nothing but the standard library (as every compiler has).
bool multiplicar(std::int64_t a, std::int64_t b, std::int64_t& resultado) {
    if (a != 0 && b != 0) {
        const bool positivo = (a > 0) == (b > 0);
        if (positivo && (a > 0 ? a > MAXIMO / b : a < MAXIMO / b)) return false;
        if (!positivo && (a > 0 ? b < MINIMO / a : a < MINIMO / b)) return false;
    }
    resultado = a * b;
    return true;
}

bool sumar(std::int64_t a, std::int64_t b, std::int64_t& resultado) {
    if (b > 0 ? a > MAXIMO - b : a < MINIMO - b) return false;
    resultado = a + b;
    return true;
}

constexpr const char* ESPACIOS = " \t\n\r\f\v";

std::string recortar(const std::string& texto) {
    const auto inicio = texto.find_first_not_of(ESPACIOS);
    if (inicio == std::string::npos) return "";
    const auto fin = texto.find_last_not_of(ESPACIOS);
    return texto.substr(inicio, fin - inicio + 1);
}

// A field's value, or why it has none: invalida when it is not a whole number, negativa when
// it is one below zero (however large), demasiado_grande when it does not fit in 64 bits.
struct Campo {
    Lectura lectura = Lectura::valida;
    std::int64_t valor = 0;
};

Campo leer_campo(const std::string& campo) {
    const std::string texto = recortar(campo);
    if (texto.empty()) return {};
    std::size_t i = 0;
    const bool negativo = texto[0] == '-';
    if (texto[0] == '+' || texto[0] == '-') i = 1;
    if (i == texto.size()) return {Lectura::invalida};
    if (texto.find_first_not_of("0123456789", i) != std::string::npos) return {Lectura::invalida};
    // "-0" is zero, not below it.
    if (negativo && texto.find_first_not_of('0', i) != std::string::npos) {
        return {Lectura::negativa};
    }
    std::int64_t valor = 0;
    for (; i < texto.size(); ++i) {
        if (!multiplicar(valor, 10, valor) || !sumar(valor, texto[i] - '0', valor)) {
            return {Lectura::demasiado_grande};
        }
    }
    return {Lectura::valida, valor};
}

bool sumar_escalado(std::int64_t& total, std::int64_t valor, std::int64_t escala) {
    std::int64_t producto = 0;
    return multiplicar(valor, escala, producto) && sumar(total, producto, total);
}

}  // namespace

Punto posicion_sobre_panel_tareas(int ancho_pantalla, int alto_pantalla, int ancho, int alto) {
    return {(ancho_pantalla - ancho) / 2, alto_pantalla - alto - MARGEN_INFERIOR};
}

Punto posicion_centrada(int ancho_pantalla, int alto_pantalla, int ancho, int alto) {
    return {(ancho_pantalla - ancho) / 2, (alto_pantalla - alto) / 2};
}

Limite leer_limite(const std::string& horas, const std::string& minutos,
                   const std::string& segundos) {
    const std::string* textos[] = {&horas, &minutos, &segundos};
    const std::int64_t escalas[] = {3600, 60, 1};
    Campo campos[3];
    for (int i = 0; i < 3; ++i) campos[i] = leer_campo(*textos[i]);
    Limite r;
    // The first fault to mend is the only one marked: letters, then a sign, then a size; a
    // field with a later fault waits for the next reading.
    for (const Lectura falta : {Lectura::invalida, Lectura::negativa, Lectura::demasiado_grande}) {
        for (int i = 0; i < 3; ++i) {
            if (campos[i].lectura == falta) r.campos[i] = r.lectura = falta;
        }
        if (r.lectura != Lectura::valida) return r;
    }
    std::int64_t total = 0;
    bool cabe = true;
    for (int i = 0; i < 3 && cabe; ++i) cabe = sumar_escalado(total, campos[i].valor, escalas[i]);
    if (!cabe || total > LIMITE_MAXIMO_SEGUNDOS) {
        r.lectura = Lectura::demasiado_grande;
        for (int i = 0; i < 3; ++i) {
            if (campos[i].valor != 0) r.campos[i] = Lectura::demasiado_grande;
        }
        return r;
    }
    r.total = total;
    return r;
}

Partes partes(std::int64_t segundos) {
    return {segundos / 3600, (segundos % 3600) / 60, segundos % 60};
}

std::string dos_digitos(std::int64_t valor) {
    std::string texto = std::to_string(valor);
    return texto.size() < 2 ? "0" + texto : texto;
}

std::string texto_duracion(std::int64_t ms, char coma) {
    if (ms < 0) ms = 0;
    if (ms >= 60000) return texto_reloj(ms / 1000);
    return std::to_string(ms / 1000) + coma + std::to_string(ms % 1000 / 100) + " s";
}

std::string texto_reloj(std::int64_t segundos) {
    const Partes p = partes(segundos);
    return dos_digitos(p.horas) + ":" + dos_digitos(p.minutos) + ":" + dos_digitos(p.segundos);
}

}  // namespace calculos_panel

#include "config/errores_json.h"

namespace errores_json {

std::string describir(const nlohmann::json::exception& e) {
    const std::string codigo = " (" + std::to_string(e.id) + ")";
    if (const auto* p = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
        return "JSON no válido (parse_error." + std::to_string(e.id) + ") en el byte " +
               std::to_string(p->byte);
    }
    if (dynamic_cast<const nlohmann::json::out_of_range*>(&e)) {
        return "valor JSON fuera de rango (out_of_range." + std::to_string(e.id) + ")";
    }
    if (dynamic_cast<const nlohmann::json::type_error*>(&e)) {
        return "tipo JSON inesperado (type_error." + std::to_string(e.id) + ")";
    }
    if (dynamic_cast<const nlohmann::json::invalid_iterator*>(&e)) {
        return "iterador JSON no válido (invalid_iterator." + std::to_string(e.id) + ")";
    }
    return "error JSON" + codigo;
}

}  // namespace errores_json

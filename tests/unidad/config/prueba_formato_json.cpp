// The two written layouts, and JSON failures described without a byte of their input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "config/errores_json.h"
#include "config/formato_json.h"

namespace {

using json = nlohmann::ordered_json;

TEST(FormatoJson, AsciiEscapaTodoLoQueNoEsAscii) {
    struct Caso {
        std::string valor, ascii, utf8;
    };
    for (const Caso& c : {
             Caso{"abc", "\"abc\"", "\"abc\""},
             Caso{"contraseña", "\"contrase\\u00f1a\"", "\"contraseña\""},
             Caso{"€", "\"\\u20ac\"", "\"€\""},
             Caso{"😀", "\"\\ud83d\\ude00\"", "\"😀\""},  // a surrogate pair beyond the BMP
             Caso{"a\nb", "\"a\\nb\"", "\"a\\nb\""},
         }) {
        const json objeto = {{"k", c.valor}};
        EXPECT_EQ(formato_json::escribir_ascii(objeto), "{\r\n    \"k\": " + c.ascii + "\r\n}");
        EXPECT_EQ(formato_json::escribir(objeto), "{\r\n    \"k\": " + c.utf8 + "\r\n}");
    }
    // Names are escaped too, and nesting keeps its CR LF layout.
    EXPECT_EQ(formato_json::escribir_ascii(json{{"ñ", json{{"a", json::array({1, true})}}}}),
              "{\r\n    \"\\u00f1\": {\r\n        \"a\": [\r\n            1,\r\n"
              "            true\r\n        ]\r\n    }\r\n}");
    EXPECT_EQ(formato_json::escribir(json::object()), "{}");
    EXPECT_THROW(formato_json::escribir(json{{"k", std::string("\xFF")}}),
                 nlohmann::json::type_error);
}

// Each failure: its input holds a secret, and the description holds none of it.
TEST(ErroresJson, SoloTipoYPosicion) {
    const std::string secreto = "SECRETO";
    struct Caso {
        std::string entrada, esperado;
    };
    for (const Caso& c : {
             Caso{"{\"p\": \"SECRETO", "JSON no válido (parse_error.101) en el byte 15"},
             Caso{"{\"p\": SECRETO}", "JSON no válido (parse_error.101) en el byte 7"},
             Caso{"[1e400, \"SECRETO\"]", "valor JSON fuera de rango (out_of_range.406)"},
         }) {
        try {
            const json valor = json::parse(c.entrada);
            ADD_FAILURE() << valor.dump();
        } catch (const nlohmann::json::exception& e) {
            EXPECT_EQ(errores_json::describir(e), c.esperado);
        }
    }
    try {
        (void)json{{"p", "SECRETO"}}.at("p").get<int>();
        ADD_FAILURE();
    } catch (const nlohmann::json::exception& e) {
        EXPECT_EQ(errores_json::describir(e), "tipo JSON inesperado (type_error.302)");
    }
}

// The build-time values go onto a cmd.exe line: configuring refuses the dangerous ones.
TEST(ValoresCompilacion, ConfigurarRechazaCaracteresPeligrosos) {
    const auto guion = std::filesystem::path(TAMBOREL_FUENTES) / "config" / "comprobar_valores.cmake";
    ASSERT_TRUE(std::filesystem::exists(guion)) << guion;
    struct Caso {
        std::string valor;
        bool aceptado;
    };
    // Passed through /bin/sh single quotes, so only ' itself needs care (none used).
    for (const Caso& c :
         {Caso{"https://tamborel.app/v?x=1&y=2", true}, Caso{"a@b.c", true}, Caso{"a\"b", false},
          Caso{"a%b%", false}, Caso{"a^b", false}, Caso{"a`b", false}, Caso{"a$b", false},
          Caso{"a\\b", false}, Caso{"a\tb", false}, Caso{"a\nb", false}, Caso{"a\x7f", false},
          Caso{"", false}}) {
        const std::string orden = "cmake -DNOMBRE=VALOR_PRUEBA '-DVALOR=" + c.valor + "' -P '" +
                                  guion.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(orden.c_str()) == 0, c.aceptado) << c.valor;
    }
}

}  // namespace

// The server's settings as every OBS version reads them once the program has written them,
// from every state a user's OBS settings folder may be in: each version's reading is modelled
// from OBS's and obs-websocket's own sources (28.0 to 32.2, obs-websocket 5.0 to 5.7), and
// whatever the version and the state, OBS must start with the server on, on 4455, with the
// program's password, without its first-start wizard and without its user.ini error box.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "obs/ciclo_obs.h"
#include "tests/unidad/obs/entorno_ciclo.h"

namespace {

using namespace prueba_ciclo;

struct Version {
    const char* nombre;
    int mayor;
    int menor;
    // obs-websocket 5.5 and later keep the settings in config.json, and move any keys of
    // global.ini's section over it.
    bool websocket_55() const { return mayor > 30 || (mayor == 30 && menor >= 2); }
    unsigned ultima() const { return static_cast<unsigned>(mayor) << 24 | unsigned(menor) << 16; }
};

const Version VERSIONES[] = {{"28_0", 28, 0}, {"29_1", 29, 1}, {"30_0", 30, 0}, {"30_1", 30, 1},
                             {"30_2", 30, 2}, {"31_0", 31, 0}, {"31_1", 31, 1}, {"32_0", 32, 0},
                             {"32_2", 32, 2}};

using Ini = std::map<std::string, std::map<std::string, std::string>>;

Ini leer_ini(const std::optional<std::string>& texto) {
    Ini r;
    if (!texto) return r;
    std::istringstream entrada(*texto);
    std::string linea, seccion;
    while (std::getline(entrada, linea)) {
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        if (linea.size() >= 2 && linea.front() == '[' && linea.back() == ']') {
            seccion = linea.substr(1, linea.size() - 2);
            r[seccion];
        } else if (auto igual = linea.find('='); igual != std::string::npos) {
            r[seccion][linea.substr(0, igual)] = linea.substr(igual + 1);
        }
    }
    return r;
}

std::optional<std::string> clave_ini(const Ini& ini, const std::string& seccion,
                                     const std::string& clave) {
    auto s = ini.find(seccion);
    if (s == ini.end()) return std::nullopt;
    auto c = s->second.find(clave);
    if (c == s->second.end()) return std::nullopt;
    return c->second;
}

bool verdad(const std::string& v) { return v == "true" || v == "1"; }

struct Servidor {
    bool encendido = false;
    unsigned puerto = 0;
    bool autenticacion = false;
    std::string clave;
};

// What obs-websocket loads: from 5.5 the global.ini keys, when there are any, over its defaults
// (config.json is then not read), else config.json's well-typed keys; before 5.5 global.ini's
// section over defaults of its own. A first load without a password makes one.
Servidor servidor_leido(const Version& v, const Ini& global, const std::optional<std::string>& json) {
    Servidor s{!v.websocket_55(), 4455, true, ""};
    bool primera_carga = true;
    const char* claves[] = {"FirstLoad", "ServerEnabled", "ServerPort",
                            "AlertsEnabled", "AuthRequired", "ServerPassword"};
    bool migradas = false;
    for (const char* c : claves) migradas |= clave_ini(global, "OBSWebSocket", c).has_value();
    if (!v.websocket_55() || migradas) {
        if (auto x = clave_ini(global, "OBSWebSocket", "FirstLoad")) primera_carga = verdad(*x);
        if (auto x = clave_ini(global, "OBSWebSocket", "ServerEnabled")) s.encendido = verdad(*x);
        if (auto x = clave_ini(global, "OBSWebSocket", "ServerPort"))
            s.puerto = static_cast<unsigned>(std::stoul(*x));
        if (auto x = clave_ini(global, "OBSWebSocket", "AuthRequired"))
            s.autenticacion = verdad(*x);
        if (auto x = clave_ini(global, "OBSWebSocket", "ServerPassword")) s.clave = *x;
    } else if (json) {
        const auto j = nlohmann::json::parse(*json, nullptr, false);
        if (j.is_object()) {
            if (j.contains("first_load") && j["first_load"].is_boolean())
                primera_carga = j["first_load"];
            if (j.contains("server_enabled") && j["server_enabled"].is_boolean())
                s.encendido = j["server_enabled"];
            if (j.contains("server_port") && j["server_port"].is_number_unsigned())
                s.puerto = j["server_port"];
            if (j.contains("auth_required") && j["auth_required"].is_boolean())
                s.autenticacion = j["auth_required"];
            if (j.contains("server_password") && j["server_password"].is_string())
                s.clave = j["server_password"];
        }
    }
    if (primera_carga && s.clave.empty()) s.clave = "generada-por-obs";
    return s;
}

struct ArranqueObs {
    bool asistente = false;    // the Auto-Configuration Wizard, which holds the start up
    bool caja_user_ini = false;  // OBS 31.0's error box over an existing user.ini
};

// OBS's own start: from 31 the first-run mark lives in user.ini, which OBS makes as a copy of
// a global.ini from before 31 (31.0 whenever the last version is below 31 and stopping at an
// error box when user.ini is there already; 31.1 and later only when a last version is set,
// and never over a user.ini); the wizard runs when the first-run mark is unset and no last
// version is written.
ArranqueObs inicio_de_obs(const Version& v, const Ini& global, std::optional<Ini> usuario) {
    ArranqueObs r;
    const auto ultima_texto = clave_ini(global, "General", "LastVersion");
    const unsigned ultima = ultima_texto ? static_cast<unsigned>(std::stoul(*ultima_texto)) : 0;
    const bool migrada = clave_ini(global, "General", "Pre31Migrated").has_value();
    Ini primera_vez = global;
    if (v.mayor >= 31 && ultima < (31u << 24) && !migrada) {
        if (v.mayor == 31 && v.menor == 0) {
            if (usuario) r.caja_user_ini = true;
            else usuario = global;
        } else if (ultima != 0 && !usuario) {
            usuario = global;
        }
    }
    const Ini& marca = v.mayor >= 31 ? usuario.value_or(Ini{}) : global;
    const bool primera = verdad(clave_ini(marca, "General", "FirstRun").value_or("false"));
    r.asistente = !primera && !ultima_texto;
    return r;
}

struct Estado {
    const char* nombre;
    // The files as that version leaves them in that state; nothing for a missing one.
    std::optional<std::string> (*global)(const Version&);
    std::optional<std::string> (*usuario)(const Version&);
    std::optional<std::string> json;
};

std::string general(const Version& v) {
    std::string g = "[General]\nLastVersion=" + std::to_string(v.ultima()) + "\n";
    if (v.mayor < 31) g += "FirstRun=true\n";
    return g + "\n";
}
std::optional<std::string> ninguno(const Version&) { return std::nullopt; }
std::optional<std::string> usuario_si_31(const Version& v) {
    if (v.mayor < 31) return std::nullopt;
    return "[General]\nFirstRun=true\n";
}
const std::string SECCION_DE_OBS =
    "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=false\nServerPort=4455\n"
    "AlertsEnabled=false\nAuthRequired=true\nServerPassword=deOBS\n";
const std::string JSON_DE_OBS =
    R"({"alerts_enabled": false, "auth_required": true, "first_load": false,)"
    R"( "server_enabled": false, "server_password": "deOBS", "server_port": 4455})";

const Estado ESTADOS[] = {
    {"nunca_iniciado", ninguno, ninguno, std::nullopt},
    {"sin_el_complemento", [](const Version& v) -> std::optional<std::string> { return general(v); },
     usuario_si_31, std::nullopt},
    {"seccion_parcial",
     [](const Version& v) -> std::optional<std::string> {
         return general(v) + "[OBSWebSocket]\nServerEnabled=false\n";
     },
     usuario_si_31, std::nullopt},
    {"seccion_completa",
     [](const Version& v) -> std::optional<std::string> { return general(v) + SECCION_DE_OBS; },
     usuario_si_31, std::nullopt},
    {"solo_config_json", ninguno, ninguno, JSON_DE_OBS},
    // As 30.2 and later leave them: the keys moved into config.json, the section's header
    // left; a user.ini beside global.ini (left by a later OBS, for an earlier one).
    {"con_user_ini",
     [](const Version& v) -> std::optional<std::string> {
         return general(v) + "[OBSWebSocket]\n";
     },
     [](const Version&) -> std::optional<std::string> { return "[General]\nFirstRun=true\n"; },
     JSON_DE_OBS},
};

class AjustesPorVersion
    : public EntornoCiclo,
      public testing::WithParamInterface<std::tuple<Version, Estado>> {};

TEST_P(AjustesPorVersion, ObsArrancaConElServidorDelPrograma) {
    const auto& [version, estado] = GetParam();
    const fs::path user_ini = ruta_global_ini().parent_path() / "user.ini";
    if (auto g = estado.global(version)) escribir(ruta_global_ini(), *g);
    if (auto u = estado.usuario(version)) escribir(user_ini, *u);
    if (estado.json) escribir(ruta_config_json(), *estado.json);

    ciclo_obs::configurar_websocket_obs("Pw9");

    const Ini global = leer_ini(leer_archivo(ruta_global_ini()));
    const auto usuario = leer_archivo(user_ini);
    const Servidor s = servidor_leido(version, global, leer_archivo(ruta_config_json()));
    EXPECT_TRUE(s.encendido);
    EXPECT_EQ(s.puerto, 4455u);
    EXPECT_TRUE(s.autenticacion);
    EXPECT_EQ(s.clave, "Pw9");
    const ArranqueObs i =
        inicio_de_obs(version, global, usuario ? std::optional<Ini>(leer_ini(usuario)) : std::nullopt);
    EXPECT_FALSE(i.asistente);
    EXPECT_FALSE(i.caja_user_ini);
    // user.ini is OBS's own: never written, never changed.
    EXPECT_EQ(usuario, estado.usuario(version));
    // The section, where there is one, is whole: no version falls back on a default of its own.
    if (global.contains("OBSWebSocket")) {
        for (const char* c : {"FirstLoad", "ServerEnabled", "ServerPort", "AlertsEnabled",
                              "AuthRequired", "ServerPassword"})
            EXPECT_TRUE(clave_ini(global, "OBSWebSocket", c)) << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Tabla, AjustesPorVersion,
                         testing::Combine(testing::ValuesIn(VERSIONES), testing::ValuesIn(ESTADOS)),
                         [](const auto& caso) {
                             return std::string("obs_") + std::get<0>(caso.param).nombre + "_" +
                                    std::get<1>(caso.param).nombre;
                         });

}  // namespace

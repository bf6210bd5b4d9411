// The recording's sound: the browser's streams taken aside on the (simulated) audio server
// and recorded by our scene's input, OBS's global audio sources muted for the time of the
// recording and put back as they were, OBS's own sound (and the note that says so) where the
// browser's cannot be had, and what a killed run left mended by the next start. OBS is the
// fake server, with the audio requests that these need.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/opcion_sonido.h"
#include "obs/cliente_websocket.h"
#include "obs/hechos_obs.h"
#include "obs/sonido_obs.h"
#include "pip/desvio_sonido.h"
#include "pip/sonido_grabacion.h"
#include "plataforma/hechos.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/escritorio_simulado.h"
#include "tests/comun/lineas.h"
#include "tests/comun/servidor_falso.h"

namespace {

using obs::json;
using plataforma::Pid;

const std::string ESCENA{hechos_obs::SCENE_NAME};
const std::string CAPTURA{hechos_obs::SOURCE_NAME};
const std::string FUENTE{sonido_obs::FUENTE_SONIDO};
const std::string NUESTRO{desvio_sonido::SUMIDERO};

constexpr Pid NAVEGADOR = 500;
constexpr Pid SERVICIO_AUDIO = 501;  // the browser's child that plays its sound
constexpr Pid OTRO = 900;            // another program that plays through the same server

const std::vector<std::string> TIPOS_LINUX = {"pulse_input_capture", "pulse_output_capture",
                                              "xcomposite_input"};
const std::vector<std::string> TIPOS_WINDOWS = {"wasapi_input_capture", "wasapi_output_capture",
                                                "wasapi_process_output_capture",
                                                "window_capture"};

// OBS's audio side as these requests see it: its global sources with their mute state, its
// input kinds and version, and which items of our scene are shown.
struct AudioObs {
    std::map<std::string, json> especiales = {{"desktop1", "Audio del escritorio"},
                                              {"desktop2", nullptr},
                                              {"mic1", "Mic/Aux"},
                                              {"mic2", nullptr},
                                              {"mic3", nullptr},
                                              {"mic4", nullptr}};
    std::map<std::string, bool> silencio = {{"Audio del escritorio", false}, {"Mic/Aux", true}};
    std::vector<std::string> tipos = TIPOS_LINUX;
    std::string version = "29.0.2";
    std::map<int, bool> visibles;  // sceneItemId -> shown
    std::optional<std::string> rechazar;  // this request type answers 500
};

class SonidoGrabacion : public prueba::EscritorioSimulado {
  protected:
    SonidoGrabacion() : EscritorioSimulado("tamborel_sonido") {}

    void SetUp() override {
        EscritorioSimulado::SetUp();
        prueba::escribir_ajustes(carpeta, prueba::ajustes_con_clave(prueba::CLAVE));
        obs_falso.con_obs([](prueba::ObsSimulado& o) {
            o.escenas = {ESCENA};
            o.items = {{.escena = ESCENA, .fuente = CAPTURA, .id = 7, .tipo = "window_capture"}};
            o.siguiente_id = 8;
        });
        obs_falso.interceptar([this](const std::string& tipo, const json& d) {
            return responder(tipo, d);
        });
        simulada::servidor_sonido(true);
        simulada::padre_proceso(SERVICIO_AUDIO, NAVEGADOR);
        simulada::padre_proceso(NAVEGADOR, 1);
        simulada::padre_proceso(OTRO, 1);
        cliente = std::make_unique<obs::ClienteWebSocket>(
            obs::OpcionesCliente{.host = "127.0.0.1",
                                 .puerto = obs_falso.puerto(),
                                 .password = prueba::CLAVE});
        peticion = [this](const std::string& tipo, const json& datos) {
            return cliente->peticion(tipo, datos);
        };
    }

    std::optional<prueba::Respuesta> responder(const std::string& tipo, const json& d) {
        std::lock_guard<std::mutex> c(cerrojo);
        if (audio.rechazar == tipo) return prueba::Respuesta{.codigo = 500};
        if (tipo == "GetSpecialInputs") return prueba::Respuesta{.datos = json(audio.especiales)};
        if (tipo == "GetInputMute" || tipo == "SetInputMute") {
            const auto it = audio.silencio.find(d.value("inputName", ""));
            if (it == audio.silencio.end()) return prueba::Respuesta{.codigo = 600};
            if (tipo == "SetInputMute") it->second = d["inputMuted"].get<bool>();
            return prueba::Respuesta{.datos = {{"inputMuted", it->second}}};
        }
        if (tipo == "GetInputKindList") return prueba::Respuesta{.datos = {{"inputKinds", audio.tipos}}};
        if (tipo == "GetVersion") return prueba::Respuesta{.datos = {{"obsVersion", audio.version}}};
        if (tipo == "RemoveInput") {
            const std::string nombre = d.value("inputName", "");
            const bool habia = obs_falso.con_obs([&](prueba::ObsSimulado& o) {
                return std::erase_if(o.items, [&](const auto& i) { return i.fuente == nombre; }) > 0;
            });
            ++quitadas;
            return habia ? prueba::Respuesta{} : prueba::Respuesta{.codigo = 600};
        }
        if (tipo == "GetSceneItemId") {
            const auto id = id_de(d.value("sourceName", ""));
            if (!id) return prueba::Respuesta{.codigo = 600};
            return prueba::Respuesta{.datos = {{"sceneItemId", *id}}};
        }
        if (tipo == "SetSceneItemEnabled") {
            audio.visibles[d["sceneItemId"].get<int>()] = d["sceneItemEnabled"].get<bool>();
            return prueba::Respuesta{};
        }
        return std::nullopt;
    }

    std::optional<int> id_de(const std::string& fuente) {
        return obs_falso.con_obs([&](prueba::ObsSimulado& o) -> std::optional<int> {
            for (const auto& i : o.items)
                if (i.escena == ESCENA && i.fuente == fuente) return i.id;
            return std::nullopt;
        });
    }

    std::optional<prueba::ObsSimulado::Item> item_sonido() {
        for (const auto& i : obs_falso.copia().items)
            if (i.fuente == FUENTE) return i;
        return std::nullopt;
    }

    bool visible(const std::string& fuente) {
        const auto id = id_de(fuente);
        std::lock_guard<std::mutex> c(cerrojo);
        // A new item is shown (CreateInput's sceneItemEnabled) until it is hidden.
        return id && (!audio.visibles.count(*id) || audio.visibles[*id]);
    }

    std::map<std::string, bool> silencios() {
        std::lock_guard<std::mutex> c(cerrojo);
        return audio.silencio;
    }

    void con_audio(const std::function<void(AudioObs&)>& f) {
        std::lock_guard<std::mutex> c(cerrojo);
        f(audio);
    }

    std::vector<plataforma::ModuloSonido> modulos() { return plataforma::modulos_sonido(); }
    bool nota_existe() { return std::filesystem::exists(sonido_grabacion::ruta_nota()); }

    std::mutex cerrojo;
    AudioObs audio;
    int quitadas = 0;  // RemoveInput requests
    prueba::ObsFalso obs_falso;
    std::unique_ptr<obs::ClienteWebSocket> cliente;
    sonido_obs::Peticion peticion;
};

const std::map<std::string, bool> PRIMEROS = {{"Audio del escritorio", false}, {"Mic/Aux", true}};
const std::map<std::string, bool> TODOS_SILENCIADOS = {{"Audio del escritorio", true},
                                                       {"Mic/Aux", true}};

TEST_F(SonidoGrabacion, SoloElNavegadorSuenaYTodoVuelveAlTerminar) {
    const auto del_navegador = simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
    const auto del_otro = simulada::agregar_flujo_sonido(OTRO);
    const auto sin_proceso = simulada::agregar_flujo_sonido(std::nullopt);
    {
        sonido_grabacion::SonidoGrabacion sonido(peticion, false);
        const auto inicio = sonido.preparar(4242, NAVEGADOR, "");
        EXPECT_TRUE(inicio.del_navegador);
        EXPECT_EQ(inicio.nota, "");

        EXPECT_EQ(simulada::sumidero_de_flujo(del_navegador), NUESTRO);
        EXPECT_EQ(simulada::sumidero_de_flujo(del_otro), "usuario");
        EXPECT_EQ(simulada::sumidero_de_flujo(sin_proceso), "usuario");
        const auto m = modulos();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].nombre, "module-null-sink");
        EXPECT_EQ(m[1].nombre, "module-loopback");
        EXPECT_NE(m[1].argumentos.find("source=" + NUESTRO + ".monitor sink=usuario"),
                  std::string::npos)
            << m[1].argumentos;

        const auto item = item_sonido();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->escena, ESCENA);
        EXPECT_EQ(item->tipo, "pulse_output_capture");
        EXPECT_EQ(item->ajustes, (json{{"device_id", NUESTRO + ".monitor"}}));
        EXPECT_TRUE(visible(FUENTE));
        EXPECT_EQ(silencios(), TODOS_SILENCIADOS);
        EXPECT_TRUE(nota_existe());

        // A stream the browser opens during the recording follows; the other program's does not.
        const auto nuevo = simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
        const auto otro_nuevo = simulada::agregar_flujo_sonido(OTRO);
        EXPECT_EQ(sonido.seguir(), 1);
        EXPECT_EQ(simulada::sumidero_de_flujo(nuevo), NUESTRO);
        EXPECT_EQ(simulada::sumidero_de_flujo(otro_nuevo), "usuario");

        sonido.restaurar();
        EXPECT_EQ(simulada::sumidero_de_flujo(nuevo), "usuario");
    }
    EXPECT_EQ(simulada::sumidero_de_flujo(del_navegador), "usuario");
    EXPECT_TRUE(modulos().empty());
    EXPECT_EQ(silencios(), PRIMEROS);
    EXPECT_FALSE(visible(FUENTE));
    EXPECT_FALSE(nota_existe());
    EXPECT_LINEAS(simulada::salida(),
                  {" Sonido: fuentes globales de OBS silenciadas mientras se graba: Audio del "
                   "escritorio, Mic/Aux.",
                   " Sonido de la grabación: el del navegador (1 flujo(s) en tamborel_navegador, "
                   "que también suena en usuario).",
                   " Sonido: fuentes globales de OBS devueltas a su estado: Audio del escritorio, "
                   "Mic/Aux.",
                   " Sonido: flujos del navegador devueltos a usuario y módulos descargados."});
}

// Each recording gets its input anew, on a sink loaded anew: OBS's PulseAudio capture would
// keep the stream it opened on the sink unloaded after the recording before, and record
// nothing (or, rescued by the server, the user's default input). None is left between them.
TEST_F(SonidoGrabacion, CadaGrabacionTieneSuFuenteNuevaYNingunaQuedaEntreEllas) {
    simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
    // One left by a run of an older version, or by hand: replaced, not reused.
    obs_falso.con_obs([](prueba::ObsSimulado& o) {
        o.items.push_back({.escena = ESCENA, .fuente = FUENTE, .id = 99, .tipo = "pulse_output_capture",
                           .ajustes = {{"device_id", "otro.monitor"}}});
    });
    sonido_grabacion::SonidoGrabacion sonido(peticion, false);
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_TRUE(sonido.preparar(4242, NAVEGADOR, "").del_navegador) << vez;
        const auto item = item_sonido();
        ASSERT_TRUE(item) << vez;
        EXPECT_NE(item->id, 99) << vez;
        EXPECT_EQ(item->ajustes, (json{{"device_id", NUESTRO + ".monitor"}})) << vez;
        EXPECT_TRUE(visible(FUENTE)) << vez;
        EXPECT_EQ(silencios(), TODOS_SILENCIADOS) << vez;
        sonido.restaurar();
        EXPECT_FALSE(item_sonido()) << vez;
        EXPECT_EQ(silencios(), PRIMEROS) << vez;
        EXPECT_TRUE(modulos().empty()) << vez;
    }
    int items = 0;
    for (const auto& i : obs_falso.copia().items) items += i.fuente == FUENTE;
    EXPECT_EQ(items, 0);
}

// The program (and OBS with it) was killed during a recording: the next start finds our
// modules loaded, the browser's stream on our sink and, from the note, the sources' first
// states, whatever OBS kept of them.
TEST_F(SonidoGrabacion, ElSiguienteInicioDeshaceLoQueDejoUnaEjecucionMatada) {
    const auto flujo = simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
    // Never destroyed, so never restored, as by a kill: built in storage that outlives the
    // test (and that the leak checker sees as reachable).
    alignas(sonido_grabacion::SonidoGrabacion) static unsigned char
        espacio[sizeof(sonido_grabacion::SonidoGrabacion)];
    auto* matada = new (espacio) sonido_grabacion::SonidoGrabacion(peticion, false);
    ASSERT_TRUE(matada->preparar(4242, NAVEGADOR, "").del_navegador);
    ASSERT_EQ(simulada::sumidero_de_flujo(flujo), NUESTRO);
    con_audio([](AudioObs& a) { a.silencio["Mic/Aux"] = false; });  // OBS lost its saved state
    simulada::limpiar_registro();

    sonido_grabacion::limpiar_al_inicio(peticion);
    EXPECT_EQ(simulada::sumidero_de_flujo(flujo), "usuario");
    EXPECT_TRUE(modulos().empty());
    EXPECT_EQ(silencios(), PRIMEROS);
    EXPECT_FALSE(visible(FUENTE));
    EXPECT_FALSE(nota_existe());
    EXPECT_LINEAS(simulada::salida(),
                  {" Sonido: se deshizo lo que dejó una ejecución anterior (módulos: 2, flujos: 1, "
                   "fuentes de OBS: 2)."});

    // Nothing left: the start after says nothing.
    simulada::limpiar_registro();
    sonido_grabacion::limpiar_al_inicio(peticion);
    EXPECT_TRUE(simulada::salida().empty());
}

// OBS went away during the recording: the sources cannot be put back now, the note keeps
// them, and the next start, with OBS there again, does.
TEST_F(SonidoGrabacion, SinObsAlTerminarLaNotaEsperaAlSiguienteInicio) {
    simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
    {
        sonido_grabacion::SonidoGrabacion sonido(peticion, false);
        ASSERT_TRUE(sonido.preparar(4242, NAVEGADOR, "").del_navegador);
        con_audio([](AudioObs& a) { a.rechazar = "SetInputMute"; });
        sonido.restaurar();
    }
    EXPECT_TRUE(modulos().empty());  // the audio server is ours to mend at once
    EXPECT_TRUE(nota_existe());
    con_audio([](AudioObs& a) { a.rechazar.reset(); });
    sonido_grabacion::limpiar_al_inicio(peticion);
    EXPECT_EQ(silencios(), PRIMEROS);
    EXPECT_FALSE(nota_existe());
}

// OBS was killed during a recording and started again by the user, keeping the mutes it had
// saved: the next recording of the same run takes the user's first states from the note, not
// what OBS shows now, and puts those back.
TEST_F(SonidoGrabacion, TrasUnObsMatadoLaSiguienteGrabacionDevuelveLosPrimerosEstados) {
    simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
    sonido_grabacion::SonidoGrabacion sonido(peticion, false);
    ASSERT_TRUE(sonido.preparar(4242, NAVEGADOR, "").del_navegador);
    con_audio([](AudioObs& a) { a.rechazar = "SetInputMute"; });  // OBS gone at the stop
    sonido.restaurar();
    ASSERT_TRUE(nota_existe());
    con_audio([](AudioObs& a) { a.rechazar.reset(); });  // back, with what it saved: all muted
    ASSERT_EQ(silencios(), TODOS_SILENCIADOS);
    ASSERT_TRUE(sonido.preparar(4242, NAVEGADOR, "").del_navegador);
    EXPECT_EQ(silencios(), TODOS_SILENCIADOS);
    sonido.restaurar();
    EXPECT_EQ(silencios(), PRIMEROS);
    EXPECT_FALSE(nota_existe());
}

TEST_F(SonidoGrabacion, ConLaMezclaDeObsElegidaNadaCambia) {
    prueba::escribir_ajustes(carpeta, R"({"contraseña_tamborel": ")" + std::string(prueba::CLAVE) +
                                          R"(", "sonido_grabacion": "obs"})");
    const auto flujo = simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
    sonido_grabacion::SonidoGrabacion sonido(peticion, false);
    const auto inicio = sonido.preparar(4242, NAVEGADOR, "");
    EXPECT_FALSE(inicio.del_navegador);
    EXPECT_EQ(inicio.nota, "");
    EXPECT_EQ(simulada::sumidero_de_flujo(flujo), "usuario");
    EXPECT_TRUE(modulos().empty());
    EXPECT_EQ(silencios(), PRIMEROS);
    EXPECT_FALSE(item_sonido());
    EXPECT_TRUE(obs_falso.servidor().peticiones().empty());
    EXPECT_LINEAS(simulada::salida(),
                  {" Sonido de la grabación: el propio de OBS (elegido en la configuración)."});
}

TEST_F(SonidoGrabacion, LaOpcionSeEscribeConSuValorPorDefectoYSeRespeta) {
    opcion_sonido::asegurar_opcion();
    auto datos = idioma::cargar_configuracion(idioma::ruta_config());
    EXPECT_EQ(datos.value("sonido_grabacion", ""), "navegador");
    EXPECT_EQ(datos.value("contraseña_tamborel", ""), prueba::CLAVE);  // nothing else lost
    EXPECT_TRUE(opcion_sonido::sonido_del_navegador());
    const struct {
        json valor;
        bool navegador;
    } tabla[] = {{"obs", false}, {"navegador", true}, {"OBS", true}, {42, true}, {nullptr, true}};
    for (const auto& f : tabla) {
        datos["sonido_grabacion"] = f.valor;
        ASSERT_TRUE(idioma::guardar_configuracion(idioma::ruta_config(), datos));
        EXPECT_EQ(opcion_sonido::sonido_del_navegador(), f.navegador) << f.valor.dump();
        opcion_sonido::asegurar_opcion();  // a value there stays as the user wrote it
        EXPECT_EQ(idioma::cargar_configuracion(idioma::ruta_config())["sonido_grabacion"], f.valor);
    }
}

// What cannot be had is said, and the recording goes on with OBS's own sound, with nothing of
// the user's set-up changed.
TEST_F(SonidoGrabacion, SinSonidoDelNavegadorLaNotaDiceQueSeraElDeObs) {
    const struct {
        const char* caso;
        bool servidor;
        std::vector<std::string> tipos;
        std::optional<std::string> rechazar;
        std::string nota;
        // OBS refused to put a source back as well: the note keeps it for the next start.
        bool nota_queda = false;
    } tabla[] = {
        {"linux_sin_servidor", false, TIPOS_LINUX, {}, "nota_sonido_sin_servidor"},
        {"windows_sin_captura_de_aplicacion", false,
         {"wasapi_input_capture", "wasapi_output_capture", "window_capture"}, {},
         "nota_sonido_sin_aplicacion"},
        {"obs_no_nombra_sus_fuentes", true, TIPOS_LINUX, "GetSpecialInputs", "nota_sonido_fallo"},
        {"obs_rechaza_silenciar", true, TIPOS_LINUX, "SetInputMute", "nota_sonido_fallo", true},
        {"obs_rechaza_la_entrada", true, TIPOS_LINUX, "CreateInput", "nota_sonido_fallo"},
    };
    for (const auto& f : tabla) {
        simulada::servidor_sonido(f.servidor);
        con_audio([&](AudioObs& a) {
            a.tipos = f.tipos;
            a.rechazar = f.rechazar;
        });
        const auto flujo = simulada::agregar_flujo_sonido(SERVICIO_AUDIO);
        sonido_grabacion::SonidoGrabacion sonido(peticion, false);
        const auto inicio = sonido.preparar(4242, NAVEGADOR, "");
        EXPECT_FALSE(inicio.del_navegador) << f.caso;
        EXPECT_EQ(inicio.nota, f.nota) << f.caso;
        EXPECT_FALSE(sonido.activo()) << f.caso;
        con_audio([](AudioObs& a) { a.rechazar.reset(); });
        EXPECT_EQ(silencios(), PRIMEROS) << f.caso;
        EXPECT_EQ(nota_existe(), f.nota_queda) << f.caso;
        sonido_grabacion::limpiar_al_inicio(peticion);
        EXPECT_FALSE(nota_existe()) << f.caso;
        simulada::servidor_sonido(true);
        EXPECT_EQ(simulada::sumidero_de_flujo(flujo), "usuario") << f.caso;
        EXPECT_TRUE(modulos().empty()) << f.caso;
        simulada::quitar_flujo_sonido(flujo);
    }
}

// A window value read back as OBS reads it (ms_build_window_strings): split at ':' into title,
// class and executable, then "#3A" decoded to ':' and "#22" to '#' in each part; nothing
// unless it splits into exactly three.
std::optional<std::vector<std::string>> como_lo_lee_obs(const std::string& valor) {
    std::vector<std::string> partes(1);
    for (const char c : valor) {
        if (c == ':') {
            partes.emplace_back();
        } else {
            partes.back() += c;
        }
    }
    if (partes.size() != 3) return std::nullopt;
    for (auto& p : partes) {
        std::string r;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p.compare(i, 3, "#3A") == 0) {
                r += ':';
                i += 2;
            } else if (p.compare(i, 3, "#22") == 0) {
                r += '#';
                i += 2;
            } else {
                r += p[i];
            }
        }
        p = r;
    }
    return partes;
}

// Windows: OBS records the PiP window's browser itself. OBS 30.1 and later by the window
// capture's own capture_audio; 28 to 30.0 by an application-audio input of ours, aimed with the
// capture's window value and matched by executable. The value is the one the capture gets.
TEST_F(SonidoGrabacion, EnWindowsObsCapturaElSonidoDelNavegadorDeLaVentana) {
    simulada::servidor_sonido(false);
    const struct {
        const char* navegador;
        std::string titulo, clase, ejecutable;
    } ventanas[] = {
        {"chrome", "Picture in picture", "Chrome_WidgetWin_1", "chrome.exe"},
        {"edge", "Imagen con imagen: vídeo #1", "Chrome_WidgetWin_1", "msedge.exe"},
        {"firefox", "Picture-in-Picture", "MozillaDialogClass", "firefox.exe"},
    };
    for (const auto& v : ventanas) {
        const std::string valor = hechos::valor_captura(4242, v.titulo, v.clase, v.ejecutable);
        // OBS finds the window (and, by its executable, the program) the value names.
        EXPECT_EQ(como_lo_lee_obs(valor),
                  (std::vector<std::string>{v.titulo, v.clase, v.ejecutable}))
            << v.navegador;
        for (const std::string version : {"29.1.3", "30.1.2", "32.0.1"}) {
            con_audio([&](AudioObs& a) {
                a.tipos = TIPOS_WINDOWS;
                a.version = version;
            });
            const bool propia = version != "29.1.3";
            sonido_grabacion::SonidoGrabacion sonido(peticion, false);
            const auto inicio = sonido.preparar(4242, 4242, valor);
            const std::string caso = std::string(v.navegador) + " " + version;
            EXPECT_TRUE(inicio.del_navegador) << caso;
            EXPECT_EQ(silencios(), TODOS_SILENCIADOS) << caso;
            const auto captura = obs_falso.copia().items.front();
            if (propia) {
                EXPECT_EQ(captura.ajustes.value("capture_audio", false), true) << caso;
                EXPECT_FALSE(visible(FUENTE)) << caso;  // never two of the browser's sound
            } else {
                const auto item = item_sonido();
                ASSERT_TRUE(item) << caso;
                EXPECT_EQ(item->tipo, "wasapi_process_output_capture") << caso;
                EXPECT_EQ(item->ajustes, (json{{"window", valor}, {"priority", 2}})) << caso;
                EXPECT_TRUE(visible(FUENTE)) << caso;
            }
            sonido.restaurar();
            EXPECT_EQ(silencios(), PRIMEROS) << caso;
            EXPECT_EQ(obs_falso.copia().items.front().ajustes.value("capture_audio", false), false)
                << caso;
            EXPECT_FALSE(visible(FUENTE)) << caso;
            EXPECT_FALSE(nota_existe()) << caso;
        }
    }
}

// Which program a stream belongs to: the browser's own process and everything below it, and
// never a parent chain that loops or does not end.
TEST(DesvioSonido, ElArbolDelNavegador) {
    simulada::reiniciar();
    simulada::padre_proceso(501, 500);
    simulada::padre_proceso(502, 501);
    simulada::padre_proceso(500, 1);
    simulada::padre_proceso(700, 701);  // a loop, never the browser's
    simulada::padre_proceso(701, 700);
    EXPECT_TRUE(desvio_sonido::del_arbol(500, 500));
    EXPECT_TRUE(desvio_sonido::del_arbol(502, 500));
    EXPECT_FALSE(desvio_sonido::del_arbol(500, 501));
    EXPECT_FALSE(desvio_sonido::del_arbol(900, 500));
    EXPECT_FALSE(desvio_sonido::del_arbol(700, 500));
    EXPECT_FALSE(desvio_sonido::del_arbol(1, 1));
}

TEST(SonidoObs, LaCapturaDeAplicacionSegunLaVersion) {
    const struct {
        std::string version;
        std::vector<std::string> tipos;
        sonido_obs::Aplicacion esperada;
    } tabla[] = {
        {"30.1.0", TIPOS_WINDOWS, sonido_obs::Aplicacion::captura},
        {"31.0.0-rc1", TIPOS_WINDOWS, sonido_obs::Aplicacion::captura},
        {"30.0.2", TIPOS_WINDOWS, sonido_obs::Aplicacion::entrada},
        {"28.0.0", TIPOS_WINDOWS, sonido_obs::Aplicacion::entrada},
        {"", TIPOS_WINDOWS, sonido_obs::Aplicacion::entrada},
        {"32.0.1", {"wasapi_output_capture", "window_capture"}, sonido_obs::Aplicacion::ninguna},
        {"32.0.1", TIPOS_LINUX, sonido_obs::Aplicacion::ninguna},
    };
    for (const auto& f : tabla) {
        EXPECT_EQ(sonido_obs::sonido_de_aplicacion(f.version, f.tipos), f.esperada) << f.version;
    }
}

}  // namespace

namespace {

// The sound's jobs run in the order given, one at a time, off the giver's thread, and
// esperar() returns only once all of them have run: a put-back never overtakes the
// preparation it undoes.
TEST(ColaSonido, EnOrdenUnoTrasOtroYEsperarLosVeTerminados) {
    std::vector<int> hechos;
    std::mutex cerrojo;
    int a_la_vez = 0, maximo = 0;
    const auto hilo_propio = std::this_thread::get_id();
    bool fuera = true;
    {
        sonido_grabacion::Cola cola;
        for (int i = 0; i < 50; ++i) {
            cola.encolar([&, i] {
                {
                    std::lock_guard<std::mutex> c(cerrojo);
                    maximo = std::max(maximo, ++a_la_vez);
                    fuera = fuera && std::this_thread::get_id() != hilo_propio;
                }
                std::lock_guard<std::mutex> c(cerrojo);
                hechos.push_back(i);
                --a_la_vez;
            });
        }
        cola.esperar();
        std::lock_guard<std::mutex> c(cerrojo);
        EXPECT_EQ(hechos.size(), 50u);
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(hechos[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(maximo, 1);
    EXPECT_TRUE(fuera);
}

}  // namespace

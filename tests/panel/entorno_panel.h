// What the panel's tests share: one offscreen QApplication whose screens have the places and
// sizes the test program asks for, and a fixture with the simulated desktop and a scripted OBS
// behind the fake obs-websocket server, reachable where the program looks for OBS.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/idioma.h"
#include "config/recursos.h"
#include "obs/cliente_websocket.h"
#include "panel/aviso_guardado.h"
#include "panel/panel_grabacion.h"
#include "plataforma/hechos.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/comun/escritorio_simulado.h"
#include "tests/comun/servidor_falso.h"
#include "tests/comun/ventana_pip.h"

namespace entorno_panel {

using panel_grabacion::PanelGrabacion;

namespace fs = std::filesystem;

using prueba::CLAVE;

// One screen of Qt's offscreen platform: its top-left corner on the desktop and its size.
struct PantallaQt {
    int x = 0;
    int y = 0;
    int ancho = 0;
    int alto = 0;
};

// The single QApplication of the test program, on Qt's offscreen platform with these screens
// (the platform's own configuration file; the first one is the primary screen), created on
// first use.
inline QApplication& aplicacion(const std::vector<PantallaQt>& pantallas) {
    static QApplication* app = [&] {
        std::string nombre = "pantallas";
        std::string lista;
        for (const PantallaQt& p : pantallas) {
            const std::string n = std::to_string(p.ancho) + "x" + std::to_string(p.alto) + "+" +
                                  std::to_string(p.x) + "+" + std::to_string(p.y);
            nombre += "_" + n;
            lista += std::string(lista.empty() ? "" : ", ") + R"({"name": ")" + n + R"(", "x": )" +
                     std::to_string(p.x) + R"(, "y": )" + std::to_string(p.y) + R"(, "width": )" +
                     std::to_string(p.ancho) + R"(, "height": )" + std::to_string(p.alto) +
                     R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})";
        }
        // In a folder of this program's own: the panel's test programs run at once, several
        // with the same screens, and one writing the file while another reads it gave Qt a
        // half-written one.
        static const prueba::CarpetaTemporal carpeta_config("tamborel-pantallas");
        const fs::path config = carpeta_config / (nombre + ".json");
        std::ofstream(config) << R"({"screens": [)" << lista << "]}";
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str());
        static int argc = 1;
        static char programa[] = "prueba_panel";
        static char* argv[] = {programa, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// One screen of ancho x alto at (0, 0).
inline QApplication& aplicacion(int ancho, int alto) { return aplicacion({{0, 0, ancho, alto}}); }

// The images are built beside the program, in <build>/app; the test programs live in
// <build>/tests/panel.
inline std::string programa_junto_a_recursos() {
    const fs::path exe = fs::canonical("/proc/self/exe");
    return (exe.parent_path().parent_path().parent_path() / "app" / "tamborel").string();
}

// The panel's single-shot timers of this interval that are still pending.
inline std::vector<QTimer*> pendientes(QObject& panel, int intervalo) {
    std::vector<QTimer*> r;
    for (QTimer* t : panel.findChildren<QTimer*>()) {
        if (t->isActive() && t->isSingleShot() && t->interval() == intervalo) r.push_back(t);
    }
    return r;
}

// The panel's widgets, and its timers while they run, found by the names the panel gives them.
inline QPushButton* boton_grabar(const QObject& p) {
    return p.findChild<QPushButton*>(PanelGrabacion::BOTON_GRABAR);
}
inline QPushButton* boton_ayuda(const QObject& p) {
    return p.findChild<QPushButton*>(PanelGrabacion::BOTON_AYUDA);
}
inline QPushButton* boton_minimizar(const QObject& p) {
    return p.findChild<QPushButton*>(PanelGrabacion::BOTON_MINIMIZAR);
}
inline QPushButton* boton_cerrar(const QObject& p) {
    return p.findChild<QPushButton*>(PanelGrabacion::BOTON_CERRAR);
}
inline QLineEdit* campo_horas(const QObject& p) {
    return p.findChild<QLineEdit*>(PanelGrabacion::CAMPO_HORAS);
}
inline QLineEdit* campo_minutos(const QObject& p) {
    return p.findChild<QLineEdit*>(PanelGrabacion::CAMPO_MINUTOS);
}
inline QLineEdit* campo_segundos(const QObject& p) {
    return p.findChild<QLineEdit*>(PanelGrabacion::CAMPO_SEGUNDOS);
}
inline QLabel* reloj_duracion(const QObject& p) {
    return p.findChild<QLabel*>(PanelGrabacion::RELOJ_DURACION);
}
inline QTimer* temporizador_grabacion(const QObject& p) {
    return p.findChild<QTimer*>(PanelGrabacion::TEMPORIZADOR_GRABACION);
}
inline QTimer* timer_visual(const QObject& p) {
    return p.findChild<QTimer*>(PanelGrabacion::TIMER_VISUAL);
}
inline QTimer* timer_duracion(const QObject& p) {
    return p.findChild<QTimer*>(PanelGrabacion::TIMER_DURACION);
}

// Fires a pending timer now instead of waiting for it in real time.
inline void disparar(QTimer* t) {
    t->stop();
    QMetaObject::invokeMethod(t, "timeout");
}

// Lets the panel take in OBS's events until its button means `fase`; false when it does not
// come (a guard against a hang, not a timing: the fake OBS sends its events at once).
inline bool esperar_fase(PanelGrabacion& panel, PanelGrabacion::Fase fase) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        panel.atender_obs();
        if (panel.fase() == fase) return true;
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Lets the panel take in what the connection hands over until `hecho` holds; false when it
// does not come (a guard against a hang, not a timing).
template <class Condicion>
bool esperar_que(PanelGrabacion& panel, Condicion hecho) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        panel.atender_obs();
        if (hecho()) return true;
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Until every request the panel sent has had its end taken in.
inline bool esperar_respuestas(PanelGrabacion& panel) {
    return esperar_que(panel, [&] { return !panel.esperando_a_obs(); });
}

// A press of the record button (the toggle itself: tests press faster than any user) and
// OBS's confirmation of what it asked for.
inline bool grabar(PanelGrabacion& panel) {
    panel.toggle_grabacion();
    return esperar_fase(panel, PanelGrabacion::Fase::grabando);
}
inline bool parar(PanelGrabacion& panel) {
    panel.toggle_grabacion();
    return esperar_fase(panel, PanelGrabacion::Fase::inactiva);
}

// The note above the panel, and its text.
inline QWidget* nota(const QObject& p) { return p.findChild<QWidget*>(aviso_guardado::AvisoGuardado::NOMBRE); }
inline std::string texto_nota(const QObject& p) {
    auto* nota_visible = nota(p);
    if (!nota_visible || !nota_visible->isVisible()) return {};
    return p.findChild<QLabel*>(aviso_guardado::AvisoGuardado::NOMBRE_TEXTO)->text().toStdString();
}

// Where the warning box belongs: centred on the screen by the size hint it has before it is
// shown (Qt's own placement would centre it over the panel instead).
inline QPoint centro_del_aviso(QWidget* panel, int ancho_pantalla, int alto_pantalla) {
    QMessageBox referencia(panel);
    referencia.setWindowTitle(
        QString::fromStdString(idioma::obtener_texto("pip_no_detectado_titulo")));
    referencia.setText(QString::fromStdString(idioma::obtener_texto("pip_no_detectado_mensaje")));
    referencia.setIcon(QMessageBox::Warning);
    const QSize hint = referencia.sizeHint();
    return {(ancho_pantalla - hint.width()) / 2, (alto_pantalla - hint.height()) / 2};
}

// Where the warning box opens when record is pressed without a PiP window; it is closed at once.
inline QPoint posicion_del_aviso(PanelGrabacion& panel) {
    QPoint posicion;
    QTimer::singleShot(0, [&] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(caja);
        posicion = caja->pos();
        caja->done(0);
    });
    panel.toggle_grabacion();
    return posicion;
}

class PanelPrueba : public prueba::EscritorioSimulado {
  protected:
    PanelPrueba(int ancho = 1920, int alto = 1080) : EscritorioSimulado("panel") {
        aplicacion(ancho, alto);
    }
    explicit PanelPrueba(const std::vector<PantallaQt>& pantallas) : EscritorioSimulado("panel") {
        aplicacion(pantallas);
    }

    void SetUp() override {
        EscritorioSimulado::SetUp();
        simulada::ruta_ejecutable(programa_junto_a_recursos());
        configuracion("es", CLAVE);
        obs = std::make_shared<prueba::ObsSimulado>();
        // Its recordings are files of the test's own, written when a recording stops.
        obs->ruta_grabacion = (carpeta / "grabacion.mkv").string();
        obs->escribir_archivo = true;
        cerrojo = std::make_shared<std::mutex>();
        abrir_obs();
        simulada::puertos_reales(true);
    }

    void TearDown() override { servidor.reset(); }

    // The fake server serving the scripted OBS: at a free port, or where the last one was (an
    // OBS that the user started again), with `opciones` for its faults.
    void abrir_obs(prueba::OpcionesServidor opciones = {}) {
        servidor.reset();
        opciones.puerto = puerto_obs;
        servidor = std::make_unique<prueba::ServidorFalso>(opciones);
        puerto_obs = servidor->puerto();
        servidor->al_recibir([this](const std::string& tipo, const prueba::json& datos) {
            std::lock_guard<std::mutex> guarda(*cerrojo);
            // Where the request falls among the panel's lines, to check the order of effects.
            eventos.push_back({tipo, simulada::registro().size()});
            if (callado) return prueba::Respuesta{.silencio = true};
            auto respuesta = obs->responder(tipo, datos);
            const auto otros = eventos_en_lugar.find(tipo);
            if (otros != eventos_en_lugar.end() && respuesta.codigo == 100)
                respuesta.eventos = otros->second;
            // Real OBS still reports its output active for a while after StopRecord.
            if (tipo == "StopRecord" && activa_tras_parar > 0) {
                obs->grabando = true;
                pendientes_activa = activa_tras_parar;
            } else if (tipo == "GetRecordStatus" && pendientes_activa > 0 &&
                       --pendientes_activa == 0) {
                obs->grabando = false;
            }
            return respuesta;
        });
    }

    void configuracion(const std::string& idioma, const std::string& clave) {
        prueba::escribir_ajustes(carpeta, prueba::ajustes_con_clave(clave, idioma));
    }

    // Where the panel finds the scripted OBS.
    obs::PuntoAcceso punto() const { return {"127.0.0.1", puerto_obs}; }

    // The panel in `idioma`, on screen (where its notes can show).
    std::unique_ptr<PanelGrabacion> panel_en(const std::string& idioma) {
        configuracion(idioma, CLAVE);
        auto panel = crear_panel();
        panel->show();
        return panel;
    }

    // Once it has taken in OBS's answer to its first question (is OBS recording?).
    std::unique_ptr<PanelGrabacion> crear_panel() {
        auto panel = std::make_unique<PanelGrabacion>(PanelGrabacion::Escaneo::ninguno,
                                                      std::nullopt, punto());
        if (panel->conectado()) {
            EXPECT_TRUE(esperar_respuestas(*panel));
        }
        simulada::limpiar_registro();
        std::lock_guard<std::mutex> guarda(*cerrojo);
        eventos.clear();
        return panel;
    }

    // A browser PiP window (always on top) smaller than the screen, as the presence check
    // confirms it.
    plataforma::Ventana agregar_pip() { return simulada::agregar_ventana(prueba::ventana_pip()); }

    // The line of a recording saved where the scripted OBS puts it.
    std::string guardada() const { return " Grabación guardada en " + obs->ruta_grabacion; }

    std::vector<std::string> peticiones() {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        std::vector<std::string> r;
        for (const auto& e : eventos) r.push_back(e.tipo);
        return r;
    }

    bool obs_grabando() {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        return obs->grabando;
    }
    void obs_graba(bool si) {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        obs->grabando = si;
    }
    // An OBS that takes requests and answers none (hung, or busy for ever).
    void callar(bool si) {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        callado = si;
    }
    void rechazar(const std::string& tipo, int codigo) {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        obs->rechazos.push_back({tipo, codigo});
    }

    struct Evento {
        std::string tipo;
        std::size_t lineas_antes;  // lines written before the request arrived
    };

    std::unique_ptr<prueba::ServidorFalso> servidor;  // reset: OBS has gone away
    int puerto_obs = 0;
    std::shared_ptr<prueba::ObsSimulado> obs;
    std::shared_ptr<std::mutex> cerrojo;
    std::vector<Evento> eventos;
    // The output events that follow a request of this type instead of the scripted OBS's
    // (none: a start or a stop OBS never confirms).
    std::map<std::string, std::vector<prueba::EventoFalso>> eventos_en_lugar;
    int activa_tras_parar = 0;  // status answers that still say "recording" after StopRecord
    int pendientes_activa = 0;
    bool callado = false;
};

}  // namespace entorno_panel

// The recording panel: a small frameless bar, always on top, from which the user starts and
// stops OBS recording, types an optional hh:mm:ss limit and watches the elapsed time.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "obs/control_obs.h"
#include "obs/estado_grabacion.h"
#include "obs/maquina_grabacion.h"
#include "obs/registro_obs.h"
#include "panel/calculos_panel.h"
#include "panel/puente_obs.h"
#include "pip/conversor_pip.h"
#include "pip/sonido_grabacion.h"
#include "plataforma/plataforma.h"

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTimer;

namespace aviso_guardado {
class AvisoGuardado;
}

namespace panel_grabacion {

class PanelGrabacion : public QWidget {
  public:
    // Whether construction ends by starting the scan thread. The program's panel always has
    // it; tests of the panel's own steps go without it, since its passes would race the test's
    // steps on the simulated desktop. Without it the scanner is still there, unloaded, for
    // the close to read.
    enum class Escaneo { en_segundo_plano, ninguno };

    // The recording's phase, which everything the panel shows follows (maquina_grabacion).
    using Fase = maquina_grabacion::Fase;

    // Connects to OBS and builds the bar. Lets out std::runtime_error when OBS's port does not
    // answer in time; when the client itself cannot connect, the panel stays an empty window.
    // `password`: the one the run's preparation wrote into OBS's settings, for the panel's
    // client and its scanner's; without it both read the stored one. `punto`: where both
    // connect.
    explicit PanelGrabacion(Escaneo escaneo = Escaneo::en_segundo_plano,
                            const std::optional<std::string>& password = std::nullopt,
                            const obs::PuntoAcceso& punto = {});
    // Stops the scan thread and waits for its turn to end, before the flag and the scanner
    // that it reads go. The program never gets here: its panel is held until the process
    // ends through plataforma::terminar_proceso, which never runs destructors, so the scan
    // thread is never stopped or waited for there and ends with the process.
    ~PanelGrabacion() override;

    void posicionar_sobre_panel_tareas();
    void actualizar_icono();

    void toggle_grabacion();
    void detener_grabacion_por_tiempo();
    void actualizar_campo_temporizador();
    void actualizar_reloj_duracion();

    void abrir_ayuda_pdf();

    bool pip_activo();
    void cerrar_ventanas_pip();
    // The panel's scanner: its PiP state is what the close reads.
    conversor_pip::EscanerPip& escaner_pip() { return escaner_; }
    // The recording flag that the scan thread reads.
    bool esta_grabando() const { return grabando; }
    // Whether the panel has its own connection to OBS.
    bool conectado() const { return ws != nullptr; }
    // Whether that connection stands now (it rebuilds itself when lost).
    bool conexion_abierta() const { return ws && ws->abierta(); }
    // What the countdown has left of the limit, in seconds.
    std::int64_t segundos_que_quedan() const { return segundos_restantes; }
    Fase fase() const { return fase_; }
    // Whether a request to OBS has not had its end taken in yet.
    bool esperando_a_obs() const { return en_curso_ > 0; }
    // The recording's sound put back, waited for: the run calls it once the event loop has
    // ended, before OBS is closed.
    void terminar_sonido();

    // Takes in, now, what the connection has handed over and not yet been taken (the event
    // loop does so by itself), OBS's log while a start is awaited, and whether the PiP window
    // of a recording is still there.
    void atender_obs();

    // The object names of the widgets, and of the three timers while they run, by which
    // anything outside the panel (its tests) finds them.
    static constexpr const char* BOTON_GRABAR = "botonGrabar";
    static constexpr const char* BOTON_AYUDA = "botonAyuda";
    static constexpr const char* BOTON_MINIMIZAR = "botonMinimizar";
    static constexpr const char* BOTON_CERRAR = "botonCerrar";
    static constexpr const char* CAMPO_HORAS = "campoHoras";
    static constexpr const char* CAMPO_MINUTOS = "campoMinutos";
    static constexpr const char* CAMPO_SEGUNDOS = "campoSegundos";
    static constexpr const char* RELOJ_DURACION = "relojDuracion";
    static constexpr const char* TEMPORIZADOR_GRABACION = "temporizadorGrabacion";
    static constexpr const char* TIMER_VISUAL = "timerVisual";
    static constexpr const char* TIMER_DURACION = "timerDuracion";
    static constexpr const char* TIMER_ESPERA = "timerEspera";
    static constexpr const char* TIMER_VIGILANCIA = "timerVigilancia";
    // How often, during a start, OBS's log is read and, during a recording, the PiP window
    // is looked at: neither asks OBS anything.
    static constexpr int VIGILANCIA_MS = 250;

  protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    void crear_contenedor();
    void aplicar_ajustes_ventana();
    void crear_titulo();
    void crear_botones();
    void crear_fila();
    // Reads the three fields; false, with the line, the marks and the note, when they hold no
    // limit that can be kept.
    bool leer_limite_pedido();
    void marcar_campos(const std::array<calculos_panel::Lectura, 3>& lecturas,
                       const QString& motivo);
    std::optional<std::int64_t> guardado_incompleto(const std::string& ruta, bool sin_disco);
    // The clock's text and its accessible name, which carries it.
    void poner_reloj(std::int64_t segundos);
    void iniciar_temporizadores(std::int64_t total, std::int64_t transcurridos);
    void mostrar_aviso_pip();
    void programar_icono();
    void detener_temporizadores();
    // The StopRecord answer's path, or empty.
    static std::string ruta_de(const obs::json& respuesta);

    // What came with an input: a request's failure, OBS's recorded time, a file.
    struct Contexto {
        std::string error;           // the failed request's message
        const char* manejador = "";  // where it was asked for, for its line
        std::int64_t duracion_ms = 0;
        std::string ruta;
        QString motivo;  // OBS's reason from its log
        std::string linea_motivo;
    };
    // The one way anything changes: the machine's transition, then its actions.
    void entrar(maquina_grabacion::Entrada entrada, const Contexto& contexto);
    void entrar(maquina_grabacion::Entrada entrada);
    void poner_fase(Fase fase);
    void ejecutar(const maquina_grabacion::Paso& paso, maquina_grabacion::Entrada entrada,
                  Fase antes, const Contexto& contexto);
    void terminar(maquina_grabacion::Final final, maquina_grabacion::Entrada entrada, Fase antes,
                  const Contexto& contexto);
    // A request whose end comes back as an input, unless the phase changed meanwhile.
    void pedir(const std::string& tipo, const char* manejador);
    // The browser's sound for the confirmed PiP window, taken on a worker (it asks OBS and the
    // audio server, which the GUI thread never waits for); StartRecord goes once it is done.
    void preparar_sonido_y_pedir_inicio();
    // Whenever the panel is idle again: the sound set-up put back, on the worker.
    void restaurar_sonido();
    void al_responder(const std::string& tipo, const char* manejador, std::uint64_t generacion,
                      const control_obs::Respuesta& respuesta);
    void al_evento(const obs::Evento& evento);
    void anunciar_inicio();
    void empezar_reloj(std::int64_t transcurridos_ms);
    void pausar_reloj();
    void reanudar_reloj();
    void comprobar_registro();
    void vigilar_pip();
    void cerrar_al_fin();
    void barrido_de_cierre();
    // OBS's reason from its log since the start was asked for, in the user's words.
    QString motivo_registro(std::string& linea_motivo) const;
    // That reason, else the catalogue's text `clave` (and `linea_defecto` for the line).
    QString motivo_o(const char* clave, const char* linea_defecto, std::string& linea_motivo) const;
    // Whether OBS's file is there with something in it.
    static bool archivo_utilizable(const std::string& ruta);

    // Shared with the scan thread; set only from the phase, on the GUI thread.
    std::atomic<bool> grabando{false};
    // Hands the connection's callbacks to the GUI thread; a child of the panel.
    puente_obs::PuenteObs* puente_ = nullptr;
    // The panel's own connection, which rebuilds itself when it was lost; nothing when it
    // could not be made at start-up. Destroyed first, before the bridge it calls.
    std::unique_ptr<control_obs::ControlOBS> ws;

    QPushButton* boton = nullptr;
    QPushButton* boton_ayuda = nullptr;
    QPushButton* boton_minimizar = nullptr;
    QPushButton* boton_cerrar = nullptr;
    QLineEdit* campo_horas = nullptr;
    QLineEdit* campo_minutos = nullptr;
    QLineEdit* campo_segundos = nullptr;
    QLabel* reloj_duracion = nullptr;
    // Absent (null) until a start creates them; children of the panel.
    QTimer* temporizador_grabacion = nullptr;
    QTimer* timer_visual = nullptr;
    QTimer* timer_duracion = nullptr;
    std::int64_t segundos_restantes = 0;
    std::int64_t segundos_duracion = 0;

    Fase fase_ = Fase::inactiva;
    std::uint64_t generacion_ = 0;    // one more at each change of phase
    int en_curso_ = 0;                // requests sent whose end has not come back
    QTimer* timer_espera_ = nullptr;  // the phase's deadline, while it has one
    QTimer* timer_vigilancia_ =
        nullptr;                      // OBS's log during a start, the PiP window during a recording
    std::int64_t limite_pedido_ = 0;  // read at the click, kept from OBS's confirmation on
    std::int64_t restante_limite_ms_ = 0;                // what the limit had left when OBS paused
    std::string ruta_grabacion_;                         // the file OBS names for the recording now
    std::string ruta_parada_;                            // the file StopRecord's answer named
    std::optional<registro_obs::Marca> marca_registro_;  // OBS's log when the start was asked
    plataforma::Ventana pip_grabado_ = 0;  // the PiP window of the recording, once confirmed
    bool pip_perdido_ = false;             // its loss has been said
    bool en_cierre_ = false;               // inside closeEvent
    // OBS said STOPPING while it recorded and nobody here asked: its own Stop button (a stop
    // for a full disk or a failure comes as STOPPED alone).
    bool parada_en_obs_ = false;

    // The note above the panel after a stop; a child window of the panel's.
    aviso_guardado::AvisoGuardado* aviso_guardado_ = nullptr;

    QWidget* contenedor = nullptr;
    QHBoxLayout* layout_contenedor = nullptr;
    QHBoxLayout* layout_titulo = nullptr;
    std::optional<QPoint> _posicion_click;

    // The scan thread's body: scan passes until the panel goes.
    void escaneo_continuo(std::stop_token parada);

    // The browser's sound for the time of a recording, and the worker that prepares and puts
    // it back (one job at a time, in order: a new job waits for the one before).
    sonido_grabacion::SonidoGrabacion sonido_{
        [this](const std::string& tipo, const obs::json& datos) {
            if (!ws) {
                throw obs::ErrorPeticion(obs::ErrorPeticion::Tipo::conexion_perdida,
                                         "sin conexión con OBS");
            }
            return ws->peticion(tipo, datos);
        }};
    bool sonido_tomado_ = false;  // a preparation went to the worker since the last put-back
    sonido_grabacion::Cola trabajo_sonido_;  // after sonido_: its jobs end before sonido_ goes
    bool inicio_en_espera_ = false;  // the start's StartRecord waits for the sound's preparation

    conversor_pip::EscanerPip escaner_;
    // Last, so that it is stopped and joined first, while `grabando` and `escaner_` are there.
    std::jthread hilo_escaneo_;
};

}  // namespace panel_grabacion

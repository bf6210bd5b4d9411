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
#include "obs/registro_obs.h"
#include "panel/calculos_panel.h"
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

    // What the record button means now, from what OBS's output reports: idle ("Grabar"), a
    // start or a stop that OBS has not confirmed yet (the button busy, clicks ignored), or a
    // recording that OBS confirmed ("Grabando").
    enum class Fase { inactiva, iniciando, grabando, deteniendo };

    // How often the panel takes in OBS's events and looks at the PiP window of a recording.
    static constexpr int ATENCION_MS = 200;
    // How long a start, or a stop, may go unconfirmed before OBS is asked how it stands.
    static constexpr int ESPERA_INICIO_MS = 5000;
    static constexpr int ESPERA_PARADA_MS = 10000;
    // A click this soon after the one before is the same click (a double click, an impatient
    // burst): it is ignored.
    static constexpr int CLICS_SEGUIDOS_MS = 1000;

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
    // What the countdown has left of the limit, in seconds.
    std::int64_t segundos_que_quedan() const { return segundos_restantes; }
    Fase fase() const { return fase_; }

    // Takes in what OBS's output did since the last call (its events on the panel's
    // connection) and whether that connection still stands, and, while a recording runs,
    // whether its PiP window is still there. Run every ATENCION_MS by a timer of the panel's.
    void atender_obs();
    // The record button's click: a click within CLICS_SEGUIDOS_MS of the one before (a click
    // on the busy button included) is ignored, any other is toggle_grabacion().
    void pulsar_boton();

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
    static constexpr const char* TIMER_ATENCION = "timerAtencion";
    static constexpr const char* TIMER_ESPERA = "timerEspera";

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
    bool grabacion_activa();
    estado_grabacion::Estado estado_obs();
    void esperar_fin_de_grabacion();
    void detener_por_usuario();
    void iniciar_grabacion();
    // The recording's sound for the confirmed PiP window, just before StartRecord: the
    // catalogue key of the note to show when it will be OBS's own, else empty.
    std::string preparar_sonido();
    // Reads the three fields; false, with the line, the marks and the note, when they hold no
    // limit that can be kept.
    bool leer_limite_pedido();
    void marcar_campos(const std::array<calculos_panel::Lectura, 3>& lecturas, const QString& motivo);
    void iniciar_temporizadores(std::int64_t total, std::int64_t transcurridos);
    void mostrar_aviso_pip();
    void programar_icono();
    void detener_temporizadores();
    // The StopRecord answer's path, or empty.
    static std::string ruta_de(const obs::json& respuesta);
    // Writes where StopRecord's answer says the recording went; that path, or empty.
    std::string anunciar_guardado(const obs::json& respuesta);

    // The steps of OBS's word on the recording.
    void poner_fase(Fase fase);
    void al_cambiar(const estado_grabacion::Cambio& cambio);
    void empezar_a_grabar(std::int64_t transcurridos_ms);
    // A recording the panel did not start (OBS's own button, an earlier run of the program).
    void adoptar_grabacion(std::int64_t transcurridos_ms);
    void fallo_inicio(const QString& motivo, const std::string& linea_motivo);
    void terminar_parada(const std::string& ruta);
    void detenida_por_obs(const std::string& ruta);
    void conexion_perdida();
    void vencer_espera();
    void vigilar_pip();
    // A request of the toggle failed: the panel says so where the user looks.
    void tras_fallo_de_obs();
    // OBS's reason from its log since the start was asked for, in the user's words.
    QString motivo_registro(std::string& linea_motivo) const;
    // That reason, else the catalogue's text `clave` (and `linea_defecto` for the line).
    QString motivo_o(const char* clave, const char* linea_defecto,
                     std::string& linea_motivo) const;
    // Whether OBS's file is there with something in it.
    static bool archivo_utilizable(const std::string& ruta);

    // Shared with the scan thread; written only on the GUI thread.
    std::atomic<bool> grabando{false};
    // The panel's own connection, whose client is rebuilt on its next use when it was lost;
    // nothing when it could not be made at start-up.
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
    QTimer* timer_atencion_ = nullptr;
    QTimer* timer_espera_ = nullptr;  // the start's or the stop's confirmation, while awaited
    std::int64_t limite_pedido_ = 0;  // read at the click, kept from OBS's confirmation on
    std::string ruta_grabacion_;      // the file OBS named when the recording started
    std::string ruta_parada_;         // the file StopRecord's answer named
    bool parada_por_tiempo_ = false;  // the stop awaited is the limit's
    std::optional<registro_obs::Marca> marca_registro_;  // OBS's log when the start was asked
    plataforma::Ventana pip_grabado_ = 0;  // the PiP window of the recording, once confirmed
    bool pip_perdido_ = false;             // its loss has been said
    std::optional<plataforma::Reloj::time_point> ultimo_clic_;

    // The note above the panel after a stop; a child window of the panel's.
    aviso_guardado::AvisoGuardado* aviso_guardado_ = nullptr;

    QWidget* contenedor = nullptr;
    QHBoxLayout* layout_contenedor = nullptr;
    QHBoxLayout* layout_titulo = nullptr;
    std::optional<QPoint> _posicion_click;

    // The scan thread's body: scan passes until the panel goes.
    void escaneo_continuo(std::stop_token parada);

    conversor_pip::EscanerPip escaner_;
    // The browser's sound for the time of a recording; put back whenever the panel is idle.
    sonido_grabacion::SonidoGrabacion sonido_{
        [this](const std::string& tipo, const obs::json& datos) { return ws->peticion(tipo, datos); }};
    // Last, so that it is stopped and joined first, while `grabando` and `escaner_` are there.
    std::jthread hilo_escaneo_;
};

}  // namespace panel_grabacion

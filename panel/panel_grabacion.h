// The recording panel: a small frameless bar, always on top, from which the user starts and
// stops OBS recording, types an optional hh:mm:ss limit and watches the elapsed time.
#pragma once

#include <QPoint>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "obs/cliente_websocket.h"

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTimer;

class PanelGrabacion : public QWidget {
  public:
    // Connects to OBS and builds the bar. Lets out std::runtime_error when OBS's port does not
    // answer in time; when the client itself cannot connect, the panel stays an empty window.
    PanelGrabacion();

    // Unit tests drive the panel without the background scanner, whose loop never ends and
    // would race the test's own steps on the simulated desktop. The program never sets it.
    static inline bool iniciar_escaneo = true;

    void posicionar_sobre_panel_tareas();
    void actualizar_icono();

    void toggle_grabacion();
    void detener_grabacion_por_tiempo();
    void actualizar_campo_temporizador();
    void actualizar_reloj_duracion();

    void abrir_ayuda_pdf();

    bool pip_activo();
    void cerrar_ventanas_pip();
    // The scan thread's body: runs until the process ends.
    [[noreturn]] void escaneo_continuo();

    // Shared with the scan thread; written only on the GUI thread.
    std::atomic<bool> grabando{false};
    // The panel's own connection; nothing when it could not be made.
    std::unique_ptr<obs::ClienteWebSocket> ws;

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

  protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

  private:
    void crear_contenedor();
    void aplicar_ajustes_ventana();
    void crear_titulo();
    void crear_botones();
    void crear_fila();
    bool grabacion_activa();
    void esperar_fin_de_grabacion();
    void detener_por_usuario();
    void iniciar_grabacion();
    void iniciar_temporizadores();
    void mostrar_aviso_pip();
    void programar_icono();
    void detener_temporizadores();

    QWidget* contenedor = nullptr;
    QHBoxLayout* layout_contenedor = nullptr;
    QHBoxLayout* layout_titulo = nullptr;
    std::optional<QPoint> _posicion_click;
};

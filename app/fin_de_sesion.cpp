#include "app/fin_de_sesion.h"

#include <QCoreApplication>
#include <QPointer>
#include <string>

#include "plataforma/plataforma.h"

namespace fin_de_sesion {

namespace {

// Read and written on the GUI thread only.
QPointer<QWidget>& panel_vigilado() {
    static QPointer<QWidget> panel;
    return panel;
}

// A close of a panel already closed would run its close handling again: its lines, its sweep.
void cerrar_si_abierto() {
    QWidget* panel = panel_vigilado().data();
    if (panel && panel->isVisible()) panel->close();
}

}  // namespace

void cerrar_al_pedirlo(QWidget& panel) {
    panel_vigilado() = &panel;
    // Qt hears the session's end itself on the panel's own window (WM_ENDSESSION on Windows),
    // and then leaves the event loop at once: the panel closes first, as on our own request.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &panel, &cerrar_si_abierto);
    plataforma::vigilar_fin_de_sesion([](const std::string& peticion) {
        // The application object lives until the process ends: queuing on it is safe from any
        // thread, whatever the panel has become by the time the event runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [peticion] {
                plataforma::escribir_linea(" El sistema pide terminar (" + peticion +
                                           "): se cierra el panel.");
                cerrar_si_abierto();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace fin_de_sesion

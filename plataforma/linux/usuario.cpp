// The user-facing functions of the seam on Linux: the X bell, the information box (Qt's, as
// Linux has no native one), the system's document handler and the display test.
#include <cstdlib>
#include <string>

#include "plataforma/linux/x11.h"
#include "plataforma/plataforma.h"

#ifdef TAMBOREL_CON_QT
#include <QApplication>
#include <QMessageBox>
#include <QString>
#endif

namespace plataforma {

void pitido() {
    x11::Conexion* x = x11::conexion();
    if (!x) throw ErrorPlataforma("no se puede abrir la pantalla X11 para el pitido");
    // 0: the bell at the volume the user set.
    if (!x11::sin_error(*x, xcb_bell_checked(x->c, 0))) {
        throw ErrorPlataforma("el servidor X11 rechazó el pitido");
    }
}

void mostrar_informacion(const std::string& titulo, const std::string& texto) {
#ifdef TAMBOREL_CON_QT
    // The box needs the application object; before it exists (or without Qt) the message
    // still reaches the user, on standard error.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox caja(QMessageBox::Information, QString::fromStdString(titulo),
                         QString::fromStdString(texto), QMessageBox::Ok);
        // Above every other window, the splash screen included.
        caja.setWindowFlags(caja.windowFlags() | Qt::WindowStaysOnTopHint);
        caja.exec();
        return;
    }
#endif
    escribir_error(titulo + ": " + texto);
}

bool abrir_documento(const std::string& ruta) {
    try {
        lanzar("xdg-open", {ruta}, "");
        return true;
    } catch (const ErrorPlataforma&) {
        return false;
    }
}

bool hay_pantalla() {
    // Only Qt's xcb platform (the default) needs an X server; offscreen, wayland and the
    // others find their own way.
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const std::string plataforma_qt = qpa ? qpa : "";
    if (!plataforma_qt.empty() && plataforma_qt.rfind("xcb", 0) != 0) return true;
    return x11::pantalla_alcanzable();
}

}  // namespace plataforma

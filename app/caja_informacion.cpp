#include "app/caja_informacion.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QString>

#include "panel/caja_centrada.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace caja_informacion {

void mostrar(const std::string& titulo, const std::string& texto) {
    if (hechos::CAJA_INFORMACION_NATIVA ||
        !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        plataforma::mostrar_informacion(titulo, texto);
        return;
    }
    // Above every other window, the splash screen included, centred on the primary screen,
    // where the splash and the panel are.
    caja_centrada::CajaCentrada caja(QGuiApplication::primaryScreen()->geometry());
    caja.setIcon(QMessageBox::Information);
    caja.setWindowTitle(QString::fromStdString(titulo));
    caja.setText(QString::fromStdString(texto));
    caja.setStandardButtons(QMessageBox::Ok);
    caja.exec();
}

}  // namespace caja_informacion

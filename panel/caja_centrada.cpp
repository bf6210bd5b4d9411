/*
 * Shows a message box that stays on top and moves itself to the centre of a given screen each time
 * it is shown.
 */
#include "panel/caja_centrada.h"

#include "config/idioma.h"
#include "config/registro.h"
#include "panel/calculos_panel.h"

namespace caja_centrada {

CajaCentrada::CajaCentrada(const QRect& pantalla) : pantalla_(pantalla) {
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

void CajaCentrada::nombrar_registro() {
    const auto ruta = registro::ruta_actual();
    if (!ruta) return;
    setInformativeText(QString::fromStdString(idioma::obtener_texto("registro_de_la_ejecucion") +
                                              *ruta));
}

void CajaCentrada::showEvent(QShowEvent* evento) {
    QMessageBox::showEvent(evento);  // lays the box out at its final size
    const QSize tamano = frameGeometry().size();
    const auto p = calculos_panel::posicion_centrada(pantalla_.width(), pantalla_.height(),
                                                     tamano.width(), tamano.height());
    // The helper gets only sizes, so the screen's origin is added here: on a screen starting at x
    // 1920, a result of 700 becomes 2620.
    move(pantalla_.x() + p.x, pantalla_.y() + p.y);
}

}  // namespace caja_centrada

#include "app/icono_aplicacion.h"

#include <QIcon>
#include <QString>

#include "config/recursos.h"

namespace icono_aplicacion {

void poner(QApplication& app) {
    const QIcon icono(QString::fromStdString(recursos::obtener_ruta_recurso("tamborel.ico")));
    if (!icono.availableSizes().isEmpty()) app.setWindowIcon(icono);
}

}  // namespace icono_aplicacion

#include "app/icono_aplicacion.h"

#include <QIcon>
#include <QString>
#include <string>

#include "config/recursos.h"
#include "plataforma/plataforma.h"

namespace icono_aplicacion {

void poner(QApplication& app) {
    const std::string ruta = recursos::obtener_ruta_recurso("tamborel.ico");
    const QIcon icono(QString::fromStdString(ruta));
    if (icono.availableSizes().isEmpty()) {
        plataforma::escribir_linea(" No se pudo leer el icono " + ruta);
        return;
    }
    app.setWindowIcon(icono);
}

}  // namespace icono_aplicacion

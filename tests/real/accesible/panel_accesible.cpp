// The panel on the real display, in the language given, against the fake OBS server, until it
// is ended: what a screen reader reads of it is looked at from outside, through the
// accessibility bus (prueba_accesible.sh). Prints "listo" once the panel is shown.
//   panel_accesible es|en
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/idioma.h"
#include "config/ruta_configuracion.h"
#include "panel/panel_grabacion.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/servidor_falso.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: panel_accesible es|en\n");
        return 2;
    }
    // The settings file in the folder the caller's XDG_CONFIG_HOME names, in the language asked.
    const std::string ruta = ruta_configuracion::obtener_ruta_configuracion();
    std::ofstream(ruta) << R"({"idioma_sistema": ")" << argv[1] << "\"}";
    idioma::iniciar(ruta);
    prueba::ObsFalso obs;
    QApplication app(argc, argv);
    panel_grabacion::PanelGrabacion panel(panel_grabacion::PanelGrabacion::Escaneo::ninguno,
                                          prueba::CLAVE, obs.punto());
    panel.show();
    std::printf("listo\n");
    std::fflush(stdout);
    return app.exec();
}

#include "app/panel_grabacion_obs.h"

#include <QApplication>
#include <QColor>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QString>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/caja_informacion.h"
#include "app/traducciones_qt.h"
#include "config/idioma.h"
#include "config/recursos.h"
#include "config/ruta_configuracion.h"
#include "obs/cajas_obs.h"
#include "obs/ciclo_obs.h"
#include "obs/como_estaba.h"
#include "obs/etapas_preparacion.h"
#include "panel/panel_grabacion.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace panel_grabacion_obs {

namespace {

using panel_grabacion::PanelGrabacion;
using plataforma::escribir_linea;

QString texto(const char* clave) { return QString::fromStdString(idioma::obtener_texto(clave)); }

// Qt ends the process (status 134) when it finds no display while the application object is
// built, so the question is asked first, with Qt's platform chosen as it will be used.
void comprobar_pantalla() {
    if (!hechos::PLATAFORMA_QT.empty() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(hechos::PLATAFORMA_QT));
    }
    if (!plataforma::hay_pantalla()) {
        escribir_linea(" No hay pantalla disponible: no se puede mostrar la interfaz.");
        plataforma::terminar_proceso(1);
    }
}

[[noreturn]] void avisar_obs_no_instalado(int& argc, char** argv) {
    comprobar_pantalla();
    QApplication app(argc, argv);
    traducciones_qt::instalar(app, idioma::obtener_idioma_actual());
    QMessageBox aviso(QMessageBox::Warning, texto("obs_no_instalado_titulo"),
                      texto("obs_no_instalado_mensaje"));
    aviso.exec();
    plataforma::terminar_proceso(0);
}

// Each stage's line repaints the splash and lets pending events through, a click among them:
// Qt's splash would hide on it and leave the user with nothing while OBS is still prepared.
class Splash : public QSplashScreen {
  public:
    using QSplashScreen::QSplashScreen;

  protected:
    void mousePressEvent(QMouseEvent*) override {}
};

// The splash's picture: the product mark on a dark card, with a band below it for the line
// of the preparation's stage, wide enough for the longest of them (the mark alone is too
// narrow, and its rounded corners would cut the text).
QPixmap imagen_splash(const QPixmap& marca) {
    constexpr int ANCHO_MINIMO = 360;
    constexpr int ALTO_LINEA = 32;
    QPixmap lienzo(std::max(marca.width(), ANCHO_MINIMO), marca.height() + ALTO_LINEA);
    lienzo.fill(QColor(0x24, 0x24, 0x24));  // the bottom of the mark's own tile
    QPainter pintor(&lienzo);
    pintor.drawPixmap((lienzo.width() - marca.width()) / 2, 0, marca);
    return lienzo;
}

std::unique_ptr<QSplashScreen> mostrar_splash(QApplication& app) {
    try {
        QPixmap imagen(QString::fromStdString(recursos::obtener_ruta_recurso("tamborel.png")));
        auto splash = std::make_unique<Splash>(imagen_splash(imagen));
        splash->show();
        app.processEvents();
        return splash;
    } catch (const std::exception& e) {
        escribir_linea(std::string(" No se pudo mostrar el splash: ") + e.what());
        return nullptr;
    }
}

// The stage's line at the foot of the splash. showMessage repaints the splash at once and lets
// the pending events through, as nothing else will while the preparation blocks this thread.
void mostrar_etapa(QSplashScreen* splash, const etapas_preparacion::AvisoEtapa& aviso) {
    if (!splash) return;
    splash->showMessage(QString::fromStdString(etapas_preparacion::texto_etapa(aviso)),
                        Qt::AlignBottom | Qt::AlignHCenter, Qt::white);
}

void cerrar_splash(const std::unique_ptr<QSplashScreen>& splash) {
    if (splash) splash->close();
}

// Builds and shows the panel and runs the event loop; the exit status it ends with.
int etapa_panel(QApplication& app, const std::unique_ptr<QSplashScreen>& splash,
                std::unique_ptr<PanelGrabacion>& ventana_panel, PanelGrabacion::Escaneo escaneo,
                const std::optional<std::string>& password, const obs::PuntoAcceso& punto) {
    try {
        ventana_panel = std::make_unique<PanelGrabacion>(escaneo, password, punto);
        cerrar_splash(splash);
        ventana_panel->show();
        return app.exec();
    } catch (const std::exception& e) {
        escribir_linea(std::string("Panel abortado: ") + e.what());
    } catch (...) {
        escribir_linea("Panel abortado: error desconocido");
    }
    cerrar_splash(splash);
    return 1;
}

// OBS was open before the program with a server that stayed shut to it: the user is told, in
// the box's own language, to close it first. The splash goes first, or it would cover the box.
[[noreturn]] void avisar_obs_abierto(const std::unique_ptr<QSplashScreen>& splash) {
    escribir_linea(" OBS no preparado. Abortando antes de ajustar PiP.");
    cerrar_splash(splash);
    QMessageBox aviso(QMessageBox::Warning, texto("obs_abierto_titulo"),
                      texto("obs_abierto_mensaje"));
    aviso.exec();
    plataforma::terminar_proceso(1);
}

// The final step: the user's scene current again; an OBS that ran before the program is the
// user's, and stays open; one the program closed gets its server switched off again when it
// was off (OBS writes its settings as it ends, so only after).
void cerrar_obs_al_final(const ciclo_obs::ResultadoPreparacion& preparacion) {
    if (preparacion.escena_usuario && preparacion.cliente) {
        como_estaba::devolver_escena(*preparacion.cliente, *preparacion.escena_usuario);
    }
    if (preparacion.obs_ya_abierto) {
        escribir_linea(" OBS ya estaba abierto antes de Tamborel: se deja abierto.");
        return;
    }
    // A box of OBS's own (a refused recording's) would keep it from closing by its window.
    cajas_obs::cerrar_cajas();
    try {
        ciclo_obs::cerrar_obs();
    } catch (const std::exception& e) {
        escribir_linea(std::string(" No se pudo cerrar OBS: ") + e.what());
        return;
    }
    if (!preparacion.servidor_encendido_antes) como_estaba::apagar_servidor();
}

}  // namespace

int ejecutar(int argc, char** argv, PanelGrabacion::Escaneo escaneo,
             const obs::PuntoAcceso& punto) {
    idioma::iniciar(ruta_configuracion::obtener_ruta_configuracion());
    idioma::inicializar_idioma();
    if (!ciclo_obs::obs_instalado()) avisar_obs_no_instalado(argc, argv);

    comprobar_pantalla();
    QApplication app(argc, argv);
    traducciones_qt::instalar(app, idioma::obtener_idioma_actual());
    const auto instancia = plataforma::adquirir_instancia_unica(hechos::NOMBRE_INSTANCIA);
    if (instancia.estado == plataforma::EstadoInstancia::otra_en_marcha) {
        escribir_linea(" Panel ya está en ejecución. No se crea otra instancia.");
        plataforma::terminar_proceso(0);
    }
    if (instancia.estado == plataforma::EstadoInstancia::sin_cerrojo) {
        escribir_linea(" No se pudo crear el cerrojo de instancia, se sigue sin él: " +
                       instancia.fallo);
    }
    auto splash = mostrar_splash(app);

    // Held until the process ends, though nothing more is sent on its client.
    ciclo_obs::ResultadoPreparacion preparacion = ciclo_obs::preparar_obs(
        [&splash](const etapas_preparacion::AvisoEtapa& aviso) {
            mostrar_etapa(splash.get(), aviso);
        },
        caja_informacion::mostrar, punto);
    switch (preparacion.estado) {
        case ciclo_obs::Estado::sin_conexion:
            escribir_linea(" OBS no preparado. Abortando antes de ajustar PiP.");
            cerrar_splash(splash);
            plataforma::terminar_proceso(1);
        case ciclo_obs::Estado::primera_config_terminar:
            escribir_linea(
                " Primera configuración completada. Cerrar programa y volver a abrir para flujo "
                "normal.");
            cerrar_splash(splash);
            plataforma::terminar_proceso(0);
        case ciclo_obs::Estado::obs_abierto_ajeno:
            avisar_obs_abierto(splash);
        case ciclo_obs::Estado::listo:
            break;
    }

    std::unique_ptr<PanelGrabacion> ventana_panel;
    const int exit_code =
        etapa_panel(app, splash, ventana_panel, escaneo, preparacion.password, preparacion.punto);
    cerrar_obs_al_final(preparacion);
    plataforma::terminar_proceso(exit_code);
}

}  // namespace panel_grabacion_obs

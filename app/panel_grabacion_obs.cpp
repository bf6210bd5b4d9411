#include "app/panel_grabacion_obs.h"

#include <QApplication>
#include <QColor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QSplashScreen>
#include <QString>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/caja_informacion.h"
#include "app/icono_aplicacion.h"
#include "app/fin_de_sesion.h"
#include "app/instancia_en_marcha.h"
#include "app/traducciones_qt.h"
#include "config/idioma.h"
#include "config/opcion_sonido.h"
#include "config/recursos.h"
#include "config/registro.h"
#include "config/ruta_configuracion.h"
#include "obs/ciclo_obs.h"
#include "obs/diagnostico_obs.h"
#include "obs/registro_obs.h"
#include "obs/etapas_preparacion.h"
#include "panel/caja_centrada.h"
#include "panel/panel_grabacion.h"
#include "pip/sonido_grabacion.h"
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
    icono_aplicacion::poner(app);
    traducciones_qt::instalar(app, idioma::obtener_idioma_actual());
    QMessageBox aviso(QMessageBox::Warning, texto("obs_no_instalado_titulo"),
                      texto("obs_no_instalado_mensaje"));
    aviso.exec();
    plataforma::terminar_proceso(0);
}

// The splash stays up while OBS is prepared, whatever the user clicks: Qt's would hide on a
// click and leave the user with nothing. It is dragged by the mouse instead, as the event loop
// runs the whole time the preparation does.
class Splash : public QSplashScreen {
  public:
    using QSplashScreen::QSplashScreen;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) agarre_ = e->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) move(e->globalPosition().toPoint() - agarre_);
    }

  private:
    QPoint agarre_;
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

// The stage's line at the foot of the splash, on the GUI thread.
void mostrar_etapa(QSplashScreen* splash, const etapas_preparacion::AvisoEtapa& aviso) {
    if (!splash) return;
    splash->showMessage(QString::fromStdString(etapas_preparacion::texto_etapa(aviso)),
                        Qt::AlignBottom | Qt::AlignHCenter, Qt::white);
}

// OBS's preparation on a thread of its own, while this (the GUI) thread runs its event loop: the
// splash repaints and moves the whole time. Each stage's line reaches the splash by a queued
// call; the first-configuration box is shown here, on the GUI thread, while the preparation
// waits for the user's answer; the preparation's end quits the loop.
ciclo_obs::ResultadoPreparacion preparar_fuera_del_hilo_grafico(QSplashScreen* splash,
                                                                const obs::PuntoAcceso& punto) {
    QEventLoop bucle;
    QPointer<QSplashScreen> destino(splash);
    const etapas_preparacion::InformeEtapas informe = [&](const etapas_preparacion::AvisoEtapa& a) {
        QMetaObject::invokeMethod(
            &bucle, [destino, a] { mostrar_etapa(destino.data(), a); }, Qt::QueuedConnection);
    };
    const ciclo_obs::MostrarCaja caja = [&](const std::string& titulo, const std::string& texto) {
        QMetaObject::invokeMethod(
            &bucle, [&] { caja_informacion::mostrar(titulo, texto); },
            Qt::BlockingQueuedConnection);
    };
    ciclo_obs::ResultadoPreparacion resultado;
    std::thread preparacion([&] {
        resultado = ciclo_obs::preparar_obs(informe, caja, punto);
        QMetaObject::invokeMethod(&bucle, &QEventLoop::quit, Qt::QueuedConnection);
    });
    bucle.exec();
    preparacion.join();
    return resultado;
}

// A failed preparation's cause for whoever reads standard error, in the user's language, and
// whether starting again can help; the diagnostic lines on standard output stay as they are.
void explicar_fallo(const etapas_preparacion::ResultadoEtapa& resultado) {
    if (resultado.ok) return;
    plataforma::escribir_error(resultado.texto + (resultado.reintentable
                                                      ? " (" + idioma::obtener_texto("fallo_reintentar") + ")"
                                                      : std::string()));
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
        fin_de_sesion::cerrar_al_pedirlo(*ventana_panel);
        cerrar_splash(splash);
        ventana_panel->show();
        const int estado = app.exec();
        // Before OBS closes with the run: its sources and the audio server as the user had them.
        ventana_panel->terminar_sonido();
        return estado;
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
    caja_centrada::CajaCentrada aviso(QGuiApplication::primaryScreen()->geometry());
    aviso.setIcon(QMessageBox::Warning);
    aviso.setWindowTitle(texto("obs_abierto_titulo"));
    aviso.setText(texto("obs_abierto_mensaje"));
    aviso.nombrar_registro();
    aviso.exec();
    plataforma::terminar_proceso(1);
}

// The final step: an OBS that ran before the program is the user's, and stays open; the one
// launched is closed, and only that one is ever ended by force.
void cerrar_obs_al_final(const ciclo_obs::ResultadoPreparacion& preparacion) {
    if (preparacion.obs_ya_abierto) {
        escribir_linea(" OBS ya estaba abierto antes de Tamborel: se deja abierto.");
        return;
    }
    try {
        ciclo_obs::cerrar_obs(preparacion.proc_obs);
    } catch (const std::exception& e) {
        escribir_linea(std::string(" No se pudo cerrar OBS: ") + e.what());
    }
}

// The preparation could not reach OBS: the OBS it launched is closed (never another one), and
// the user is told why and what to do.
[[noreturn]] void avisar_sin_conexion(const ciclo_obs::ResultadoPreparacion& preparacion,
                                      const obs::PuntoAcceso& punto) {
    const auto servidor = registro_obs::servidor_en_registro();
    if (preparacion.proc_obs) cerrar_obs_al_final(preparacion);
    QMessageBox aviso(QMessageBox::Warning, texto("conexion_fallida_titulo"),
                      QString::fromStdString(diagnostico_obs::texto_fallo(
                          preparacion.resultado, servidor, punto.puerto)));
    aviso.exec();
    plataforma::terminar_proceso(1);
}

}  // namespace

int ejecutar(int argc, char** argv, PanelGrabacion::Escaneo escaneo,
             const obs::PuntoAcceso& punto) {
    registro::iniciar();  // first, so that the file holds every line of the run
    idioma::iniciar(ruta_configuracion::obtener_ruta_configuracion());
    idioma::inicializar_idioma();
    opcion_sonido::asegurar_opcion();
    if (!ciclo_obs::obs_instalado()) avisar_obs_no_instalado(argc, argv);

    comprobar_pantalla();
    QApplication app(argc, argv);
    icono_aplicacion::poner(app);
    traducciones_qt::instalar(app, idioma::obtener_idioma_actual());
    const auto instancia = plataforma::adquirir_instancia_unica(hechos::NOMBRE_INSTANCIA);
    if (instancia.estado == plataforma::EstadoInstancia::otra_en_marcha) {
        if (!instancia_en_marcha::mostrar_su_panel()) {
            escribir_linea(" No se encontró la ventana del panel en marcha para mostrarla.");
        }
        escribir_linea(" Panel ya está en ejecución. No se crea otra instancia.");
        plataforma::terminar_proceso(0);
    }
    if (instancia.estado == plataforma::EstadoInstancia::sin_cerrojo) {
        escribir_linea(" No se pudo crear el cerrojo de instancia, se sigue sin él: " +
                       instancia.fallo);
    }
    auto splash = mostrar_splash(app);

    // Held until the process ends, though nothing more is sent on its client.
    ciclo_obs::ResultadoPreparacion preparacion = preparar_fuera_del_hilo_grafico(splash.get(), punto);
    switch (preparacion.estado) {
        case ciclo_obs::Estado::sin_conexion:
            explicar_fallo(preparacion.resultado);
            escribir_linea(" OBS no preparado. Abortando antes de ajustar PiP.");
            cerrar_splash(splash);
            avisar_sin_conexion(preparacion, punto);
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
    // A run killed during a recording left the user's sound set-up changed: mended before
    // anything else, on the preparation's client, while OBS is sure to be there.
    if (preparacion.cliente) {
        sonido_grabacion::limpiar_al_inicio(
            [&preparacion](const std::string& tipo, const obs::json& datos) {
                return preparacion.cliente->peticion(tipo, datos);
            });
    }

    std::unique_ptr<PanelGrabacion> ventana_panel;
    const int exit_code =
        etapa_panel(app, splash, ventana_panel, escaneo, preparacion.password, punto);
    cerrar_obs_al_final(preparacion);
    plataforma::terminar_proceso(exit_code);
}

}  // namespace panel_grabacion_obs

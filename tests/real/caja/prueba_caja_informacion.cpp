// The program's information box on the real X server: Qt's message box, modal, above other
// windows, with the title the X server reports and its button in the program's language;
// before the Qt application exists the message still reaches the user, on standard error.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/caja_informacion.h"
#include "config/textos.h"
#include "app/traducciones_qt.h"
#include "plataforma/plataforma.h"
#include "tests/real/comun/escritorio_qt.h"
#include "tests/real/comun/procesos_prueba.h"

namespace {

class CajaInformacion : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin DISPLAY";
    }
};

TEST_F(CajaInformacion, SinAplicacionQtElAvisoVaAErrores) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testing::internal::CaptureStderr();
    caja_informacion::mostrar("Configuración", "Termine en OBS");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Configuración: Termine en OBS"),
              std::string::npos);
}

TEST_F(CajaInformacion, EsModalYQuedaEncima) {
    escritorio_qt::aplicacion("prueba_caja_informacion");

    bool vista = false;
    QTimer mirar;
    QObject::connect(&mirar, &QTimer::timeout, [&] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caja || !caja->isVisible()) return;
        mirar.stop();
        vista = true;
        EXPECT_EQ(caja->windowTitle().toStdString(), "Configuración");
        EXPECT_EQ(caja->text().toStdString(), "Termine la configuración en OBS");
        EXPECT_EQ(caja->icon(), QMessageBox::Information);
        EXPECT_TRUE(caja->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(caja->buttons().size(), 1);
        // The X server sees it as a real window with its title.
        EXPECT_TRUE(procesos_prueba::esperar_que(
            [&] { return plataforma::titulo_ventana(caja->winId()) == "Configuración"; }));
        caja->button(QMessageBox::Ok)->click();
    });
    mirar.start(20);
    // Should the box never come up, nothing hangs: every window is closed after a while.
    QTimer::singleShot(20000, [] { QApplication::closeAllWindows(); });
    caja_informacion::mostrar("Configuración", "Termine la configuración en OBS");
    EXPECT_TRUE(vista);
}

// The first-configuration box says "Al hacer clic en Aceptar": its one button must read so, as
// Qt's translation for the program's language gives it (English needs none). English first: a
// translation once installed stays with the application. Each box is kept as a screenshot
// beside the test program.
TEST_F(CajaInformacion, SuBotonEnElIdiomaDelPrograma) {
    auto& app = escritorio_qt::aplicacion("prueba_caja_informacion");
    const QString aqui = QFileInfo(QString::fromStdString(plataforma::ruta_ejecutable())).path();
    for (const auto& [idioma, boton] : {std::pair{"en", "OK"}, std::pair{"es", "Aceptar"}}) {
        SCOPED_TRACE(idioma);
        EXPECT_TRUE(traducciones_qt::instalar(app, idioma));
        QString leido;
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!caja || !caja->isVisible() || !caja->button(QMessageBox::Ok)) return;
            mirar.stop();
            leido = caja->button(QMessageBox::Ok)->text().remove('&');
            QApplication::processEvents();
            caja->screen()
                ->grabWindow(caja->winId())
                .save(aqui + "/caja_primera_configuracion_" + idioma + ".png");
            caja->button(QMessageBox::Ok)->click();
        });
        mirar.start(20);
        QTimer::singleShot(20000, [] { QApplication::closeAllWindows(); });
        caja_informacion::mostrar(textos::buscar("pip_config_titulo", idioma),
                                  textos::buscar("pip_config_mensaje", idioma));
        EXPECT_EQ(leido.toStdString(), boton);
        EXPECT_NE(textos::buscar("pip_config_mensaje", idioma).find(boton), std::string::npos);
    }
}

}  // namespace

// The user-facing functions on the real display: the display test, the bell, and the
// information box (a real Qt message box on the X server, kept above other windows).
#include <optional>
#include <thread>

#include "tests/real/escritorio/apoyo_escritorio.h"

#ifdef TAMBOREL_CON_QT
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#endif

namespace {

using plataforma::ErrorPlataforma;

// A display number where no server listens.
constexpr char SIN_SERVIDOR[] = ":987";

// Sets (or, with nothing, unsets) an environment variable for one scope.
class Entorno {
  public:
    Entorno(const char* nombre, std::optional<std::string> valor) : nombre_(nombre) {
        if (const char* antes = std::getenv(nombre)) antes_ = antes;
        valor ? setenv(nombre, valor->c_str(), 1) : unsetenv(nombre);
    }
    ~Entorno() { antes_ ? setenv(nombre_, antes_->c_str(), 1) : unsetenv(nombre_); }

  private:
    const char* nombre_;
    std::optional<std::string> antes_;
};

class Usuario : public ::testing::Test {
  protected:
    void SetUp() override { SALTAR_SIN_PANTALLA(); }
};

TEST_F(Usuario, HayPantallaSoloPreguntaAlServidorParaXcb) {
    const std::string real = std::getenv("DISPLAY");
    struct Caso {
        std::optional<std::string> qpa;
        std::string display;
        bool esperado;
    };
    for (const auto& c : {Caso{std::nullopt, real, true}, Caso{"xcb", real, true},
                          Caso{std::nullopt, SIN_SERVIDOR, false}, Caso{"xcb", SIN_SERVIDOR, false},
                          Caso{"offscreen", SIN_SERVIDOR, true}}) {
        Entorno qpa("QT_QPA_PLATFORM", c.qpa);
        Entorno display("DISPLAY", c.display);
        EXPECT_EQ(plataforma::hay_pantalla(), c.esperado)
            << c.qpa.value_or("(sin QT_QPA_PLATFORM)") << " " << c.display;
    }
}

TEST_F(Usuario, ElPitidoNecesitaPantalla) {
    EXPECT_NO_THROW(plataforma::pitido());
    // A thread of its own opens its own connection, here to a display that is not there.
    Entorno display("DISPLAY", std::string(SIN_SERVIDOR));
    bool lanzo = false;
    std::thread([&] {
        try {
            plataforma::pitido();
        } catch (const ErrorPlataforma&) {
            lanzo = true;
        }
    }).join();
    EXPECT_TRUE(lanzo);
}

#ifdef TAMBOREL_CON_QT

TEST_F(Usuario, SinAplicacionQtElAvisoVaAErrores) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testing::internal::CaptureStderr();
    plataforma::mostrar_informacion("Configuración", "Termine en OBS");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Configuración: Termine en OBS"),
              std::string::npos);
}

TEST_F(Usuario, LaCajaDeInformacionEsModalYQuedaEncima) {
    Entorno qpa("QT_QPA_PLATFORM", std::string("xcb"));
    int argc = 1;
    char nombre[] = "prueba_usuario";
    char* argv[] = {nombre, nullptr};
    QApplication aplicacion(argc, argv);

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
        EXPECT_TRUE(apoyo::esperar_que(
            [&] { return plataforma::titulo_ventana(caja->winId()) == "Configuración"; }));
        caja->button(QMessageBox::Ok)->click();
    });
    mirar.start(20);
    // Should the box never come up, nothing hangs: every window is closed after a while.
    QTimer::singleShot(20000, [] { QApplication::closeAllWindows(); });
    plataforma::mostrar_informacion("Configuración", "Termine la configuración en OBS");
    EXPECT_TRUE(vista);
}

#endif

}  // namespace

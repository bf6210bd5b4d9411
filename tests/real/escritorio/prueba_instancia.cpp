// The single-instance lock between real processes: refused while another holds it, free
// again once that one has died, and never taken through a link or a file of someone else.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

namespace fs = std::filesystem;
constexpr char NOMBRE[] = "TamborelPanelSingleton";

// A process that tries the lock; it answers "si" (and keeps it) or "no".
struct Intento {
    pid_t pid = -1;
    std::string respuesta;
    Intento() {
        int salida = -1;
        pid = apoyo::arrancar({std::getenv("AUXILIAR_ESCRITORIO"), "cerrojo", NOMBRE}, &salida);
        char b[16];
        for (ssize_t n;
             respuesta.find('\n') == std::string::npos && (n = read(salida, b, sizeof b)) > 0;) {
            respuesta.append(b, n);
        }
        close(salida);
    }
    ~Intento() { apoyo::detener(pid); }
    void matar() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

class Instancia : public ::testing::Test {
  protected:
    void SetUp() override {
        char plantilla[] = "/tmp/tamborel-instancia.XXXXXX";
        carpeta_ = mkdtemp(plantilla);
        // The lock goes under $XDG_RUNTIME_DIR; the children inherit the test's folder.
        setenv("XDG_RUNTIME_DIR", carpeta_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(carpeta_); }
    fs::path cerrojo() const { return carpeta_ / (std::string(NOMBRE) + ".lock"); }
    fs::path carpeta_;
};

TEST_F(Instancia, LaSegundaSeRechazaHastaQueLaPrimeraMuere) {
    Intento primera;
    ASSERT_EQ(primera.respuesta, "si\n");
    EXPECT_TRUE(fs::exists(cerrojo()));
    {
        Intento segunda;
        EXPECT_EQ(segunda.respuesta, "no\n");
    }
    primera.matar();
    Intento tercera;
    EXPECT_EQ(tercera.respuesta, "si\n");
}

TEST_F(Instancia, NoSigueEnlacesNiArchivosAjenos) {
    const fs::path destino = carpeta_ / "destino";
    fs::create_symlink(destino, cerrojo());
    {
        Intento por_enlace;
        EXPECT_EQ(por_enlace.respuesta, "no\n");
    }
    EXPECT_FALSE(fs::exists(destino));
    fs::remove(cerrojo());

    if (geteuid() != 0) GTEST_SKIP() << "dar el archivo a otro usuario necesita root";
    std::ofstream(cerrojo()).put('x');
    ASSERT_EQ(chown(cerrojo().c_str(), 65534, 65534), 0);
    Intento ajeno;
    EXPECT_EQ(ajeno.respuesta, "no\n");
}

}  // namespace

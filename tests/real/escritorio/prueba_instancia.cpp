// The single-instance lock between real processes: refused while another holds it, free
// again once that one has died, never taken through a link or a file of someone else; and a
// lock that cannot be made where $XDG_RUNTIME_DIR says (gone, not a folder, another user's as
// after su) is made in /tmp instead, or, when it cannot be made anywhere, said and not taken
// for another instance.
#include <grp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/comun/carpeta_temporal.h"
#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

namespace fs = std::filesystem;
const uid_t NADIE = 65534;

// A process that tries the lock, with $XDG_RUNTIME_DIR as the test has set it, as this user
// or as nobody; it answers "propia" (and keeps it), "otra" or "sin: ...".
struct Intento {
    pid_t pid = -1;
    std::string respuesta;
    Intento(const std::string& nombre, bool como_nadie = false) {
        int tubo[2];
        if (pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const char* programa = std::getenv("AUXILIAR_ESCRITORIO");
        pid = fork();
        if (pid == 0) {
            dup2(tubo[1], STDOUT_FILENO);
            if (como_nadie && (setgroups(0, nullptr) != 0 || setresgid(NADIE, NADIE, NADIE) != 0 ||
                               setresuid(NADIE, NADIE, NADIE) != 0)) {
                _exit(126);
            }
            execl(programa, programa, "cerrojo", nombre.c_str(), nullptr);
            _exit(127);
        }
        close(tubo[1]);
        char b[256];
        for (ssize_t n;
             respuesta.find('\n') == std::string::npos && (n = read(tubo[0], b, sizeof b)) > 0;) {
            respuesta.append(b, n);
        }
        close(tubo[0]);
    }
    ~Intento() { apoyo::detener(pid); }
    void matar() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // How it ended once it has answered: 0 when it went on after a refusal or a failure.
    int fin() {
        const auto estado = procesos_prueba::esperar_fin(pid, std::chrono::seconds(10));
        if (estado) pid = -1;
        return estado.value_or(-1);
    }
};

class Instancia : public ::testing::Test {
  protected:
    void SetUp() override {
        chmod(carpeta_.c_str(), 0755);  // nobody reaches the folders made in it
        // The lock goes under $XDG_RUNTIME_DIR; the children inherit the test's folder. The
        // name is this run's, so the fallback in /tmp is this test's alone.
        nombre_ = "TamborelPrueba-" + std::to_string(getpid());
        setenv("XDG_RUNTIME_DIR", carpeta_.c_str(), 1);
    }
    void TearDown() override {
        for (uid_t uid : {geteuid(), NADIE}) fs::remove(en_tmp(uid));
    }
    fs::path cerrojo() const { return carpeta_ / (nombre_ + ".lock"); }
    fs::path en_tmp(uid_t uid) const {
        return "/tmp/" + nombre_ + "-" + std::to_string(uid) + ".lock";
    }
    prueba::CarpetaTemporal carpeta_{"tamborel-instancia"};
    std::string nombre_;
};

TEST_F(Instancia, LaSegundaSeRechazaHastaQueLaPrimeraMuere) {
    Intento primera(nombre_);
    ASSERT_EQ(primera.respuesta, "propia\n");
    EXPECT_TRUE(fs::exists(cerrojo()));
    {
        Intento segunda(nombre_);
        EXPECT_EQ(segunda.respuesta, "otra\n");
        EXPECT_EQ(segunda.fin(), 0);
    }
    primera.matar();
    Intento tercera(nombre_);
    EXPECT_EQ(tercera.respuesta, "propia\n");
    EXPECT_FALSE(fs::exists(en_tmp(geteuid())));
}

// Where $XDG_RUNTIME_DIR gives no lock, the one in /tmp (the uid in its name) is the guard:
// the first start takes it, a second is refused, and neither is told "already running" for a
// folder it cannot use.
TEST_F(Instancia, UnaCarpetaDeSesionInservibleLlevaATmp) {
    struct Caso {
        const char* nombre;
        std::function<fs::path(const fs::path&)> preparar;  // the folder to name
        bool como_nadie;
    };
    const std::vector<Caso> casos = {
        {"carpeta que no existe", [](const fs::path& c) { return c / "no-existe"; }, false},
        {"un archivo en su lugar",
         [](const fs::path& c) {
             std::ofstream(c / "archivo").put('x');
             return c / "archivo";
         },
         false},
        // After su: the first user's folder, private to that user. As root the refusal needs
        // the child to be nobody; as anyone else a folder without write permission does it.
        {"carpeta de otro usuario",
         [](const fs::path& c) {
             fs::create_directory(c / "ajena");
             chmod((c / "ajena").c_str(), geteuid() == 0 ? 0700 : 0500);
             return c / "ajena";
         },
         geteuid() == 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        setenv("XDG_RUNTIME_DIR", caso.preparar(carpeta_).c_str(), 1);
        const uid_t uid = caso.como_nadie ? NADIE : geteuid();
        {
            Intento primera(nombre_, caso.como_nadie);
            ASSERT_EQ(primera.respuesta, "propia\n");
            struct stat st {};
            ASSERT_EQ(lstat(en_tmp(uid).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, uid);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            Intento segunda(nombre_, caso.como_nadie);
            EXPECT_EQ(segunda.respuesta, "otra\n");
        }
        fs::remove(en_tmp(uid));
    }
}

TEST_F(Instancia, NoSigueEnlacesNiArchivosAjenos) {
    const fs::path destino = carpeta_ / "destino";
    fs::create_symlink(destino, cerrojo());
    {
        Intento por_enlace(nombre_);
        EXPECT_EQ(por_enlace.respuesta, "propia\n") << "en /tmp";
        EXPECT_TRUE(fs::exists(en_tmp(geteuid())));
    }
    EXPECT_FALSE(fs::exists(destino));
    fs::remove(cerrojo());
    fs::remove(en_tmp(geteuid()));

    if (geteuid() != 0) GTEST_SKIP() << "dar el archivo a otro usuario necesita root";
    std::ofstream(cerrojo()).put('x');
    ASSERT_EQ(chown(cerrojo().c_str(), NADIE, NADIE), 0);
    Intento ajeno(nombre_);
    EXPECT_EQ(ajeno.respuesta, "propia\n") << "en /tmp";
    EXPECT_TRUE(fs::exists(en_tmp(geteuid())));
}

// Nowhere to make it: $XDG_RUNTIME_DIR gone and a link planted at the name in /tmp (anyone may
// plant one there). The start says what failed at both places and goes on unguarded.
TEST_F(Instancia, SinCerrojoPosibleLoDiceYSigue) {
    setenv("XDG_RUNTIME_DIR", (carpeta_ / "no-existe").c_str(), 1);
    fs::create_symlink(carpeta_ / "destino", en_tmp(geteuid()));
    Intento intento(nombre_);
    EXPECT_EQ(intento.respuesta.rfind("sin: ", 0), 0u) << intento.respuesta;
    EXPECT_NE(intento.respuesta.find((carpeta_ / "no-existe").string()), std::string::npos)
        << intento.respuesta;
    EXPECT_NE(intento.respuesta.find(en_tmp(geteuid()).string()), std::string::npos)
        << intento.respuesta;
    EXPECT_EQ(intento.fin(), 0);
    EXPECT_FALSE(fs::exists(carpeta_ / "destino"));
}

}  // namespace

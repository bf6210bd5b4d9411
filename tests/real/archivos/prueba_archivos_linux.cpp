// The Linux back end against the real system: the atomic replace under a kill, a full disk and
// an unprivileged user; the locale and folders from the environment; whole output lines.
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "plataforma/plataforma.h"
#include "tests/comun/archivos_prueba.h"
#include "tests/comun/carpeta_temporal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The status of a function run in a child process (its exit code, or 128 + signal).
int en_hijo(const std::function<int()>& cuerpo) {
    pid_t pid = fork();
    if (pid == 0) {
        int r = 1;
        try {
            r = cuerpo();
        } catch (...) {
            r = 99;
        }
        _exit(r);
    }
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

const int SALTAR = 77;

class Archivos : public ::testing::Test {
  protected:
    void SetUp() override { ruta = (carpeta / "configuracion_tamborel.json").string(); }
    static void poner(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static unsigned modo(const fs::path& p) {
        struct stat s {};
        stat(p.c_str(), &s);
        return s.st_mode & 07777;
    }
    std::set<std::string> nombres() const {
        std::set<std::string> r;
        for (const auto& e : fs::directory_iterator(carpeta)) r.insert(e.path().filename());
        return r;
    }
    prueba::CarpetaTemporal carpeta{"tamborel_archivos"};
    std::string ruta;
};

TEST_F(Archivos, ReemplazoConservaModoYEnlace) {
    plataforma::reemplazar_archivo_atomico(ruta, "uno");
    EXPECT_EQ(prueba::leer_archivo(ruta), "uno");
    EXPECT_EQ(modo(ruta), 0600u);  // it holds a password
    chmod(ruta.c_str(), 0640);
    plataforma::reemplazar_archivo_atomico(ruta, "dos");
    EXPECT_EQ(prueba::leer_archivo(ruta), "dos");
    EXPECT_EQ(modo(ruta), 0640u);
    EXPECT_EQ(nombres(), std::set<std::string>{"configuracion_tamborel.json"});

    // A link stays a link; its target is replaced.
    const auto enlace = carpeta / "enlace.json";
    fs::create_symlink(ruta, enlace);
    plataforma::reemplazar_archivo_atomico(enlace.string(), "tres");
    EXPECT_TRUE(fs::is_symlink(enlace));
    EXPECT_EQ(prueba::leer_archivo(ruta), "tres");
}

TEST_F(Archivos, DestinosImposibles) {
    fs::create_directories(carpeta / "soy_carpeta");
    poner(carpeta / "tapon", "x");
    for (const fs::path& p :
         {carpeta / "soy_carpeta", carpeta / "falta" / "a.json", carpeta / "tapon" / "a.json"}) {
        EXPECT_THROW(plataforma::reemplazar_archivo_atomico(p.string(), "x"),
                     plataforma::ErrorPlataforma)
            << p;
    }
    EXPECT_EQ(nombres(), (std::set<std::string>{"soy_carpeta", "tapon"}));
}

// Root ignores file modes, so the refusal is checked as nobody, in a folder nobody may write:
// without the check the rename would replace the read-only file.
TEST_F(Archivos, SoloLecturaSeRechazaParaUnUsuarioSinPrivilegios) {
    const uid_t nadie = 65534;
    poner(ruta, "viejo");
    chmod(ruta.c_str(), 0444);
    const auto propio = carpeta / "propio.json";
    poner(propio, "mio");
    if (geteuid() == 0) {
        chmod(carpeta.c_str(), 0755);
        chown(carpeta.c_str(), nadie, nadie);
        chown(ruta.c_str(), nadie, nadie);
        chown(propio.c_str(), nadie, nadie);
    }
    int r = en_hijo([&] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(nadie, nadie, nadie) != 0 ||
                               setresuid(nadie, nadie, nadie) != 0)) {
            return SALTAR;
        }
        try {
            plataforma::reemplazar_archivo_atomico(ruta, "nuevo");
            return 2;
        } catch (const plataforma::ErrorPlataforma&) {
        }
        plataforma::reemplazar_archivo_atomico(propio.string(), "otro");  // may write its own
        return 0;
    });
    if (r == SALTAR) GTEST_SKIP() << "no se pudo pasar a un usuario sin privilegios";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(prueba::leer_archivo(ruta), "viejo");
    EXPECT_EQ(prueba::leer_archivo(propio), "otro");
    EXPECT_EQ(nombres(), (std::set<std::string>{"configuracion_tamborel.json", "propio.json"}));
}

// A writer killed in the middle of a large write leaves the previous file whole.
TEST_F(Archivos, EscritorMatadoAMitad) {
    const std::string viejo = R"({"contraseña_tamborel": "antes"})";
    poner(ruta, viejo);
    pid_t pid = fork();
    if (pid == 0) {
        plataforma::reemplazar_archivo_atomico(ruta, std::string(256u << 20, 'x'));
        _exit(0);
    }
    // Kill as soon as the temporary file has started to grow.
    bool visto = false;
    for (int i = 0; i < 20000 && !visto; ++i) {
        for (const auto& e : fs::directory_iterator(carpeta)) {
            std::error_code error;
            if (e.path().filename().string().rfind(".configuracion", 0) == 0 &&
                fs::file_size(e.path(), error) > 0) {
                visto = true;
            }
        }
        if (!visto) std::this_thread::sleep_for(100us);
    }
    kill(pid, SIGKILL);
    int estado = 0;
    waitpid(pid, &estado, 0);
    ASSERT_TRUE(visto) << "the write was never seen under way";
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the writer ended before it was killed";
    EXPECT_EQ(prueba::leer_archivo(ruta), viejo);
}

// A full disk: a 64 KiB tmpfs in a mount namespace of the child's own.
TEST_F(Archivos, DiscoLlenoAMitad) {
    int r = en_hijo([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", carpeta.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return SALTAR;
        }
        const std::string viejo(20000, 'v');
        poner(ruta, viejo);
        try {
            plataforma::reemplazar_archivo_atomico(ruta, std::string(200000, 'n'));
            return 2;
        } catch (const plataforma::ErrorPlataforma&) {
        }
        if (prueba::leer_archivo(ruta) != viejo) return 3;
        if (nombres() != std::set<std::string>{"configuracion_tamborel.json"}) return 4;
        plataforma::reemplazar_archivo_atomico(ruta, "cabe");  // space is back
        return prueba::leer_archivo(ruta) == "cabe" ? 0 : 5;
    });
    if (r == SALTAR) GTEST_SKIP() << "mount no está permitido aquí (hace falta CAP_SYS_ADMIN)";
    EXPECT_EQ(r, 0);
}

// ---- Session -----------------------------------------------------------------------------

class Entorno : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : VARIABLES) {
            const char* valor = std::getenv(v);
            guardadas.emplace_back(v, valor ? std::optional<std::string>(valor) : std::nullopt);
            unsetenv(v);
        }
    }
    void TearDown() override {
        for (const auto& [nombre, valor] : guardadas) {
            valor ? setenv(nombre.c_str(), valor->c_str(), 1) : unsetenv(nombre.c_str());
        }
    }
    static void fijar(const std::vector<std::pair<const char*, const char*>>& valores) {
        for (const char* v : VARIABLES) unsetenv(v);
        for (const auto& [n, v] : valores) setenv(n, v, 1);
    }
    static constexpr const char* VARIABLES[] = {"LC_ALL",          "LC_MESSAGES", "LANG",
                                                "XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"};
    std::vector<std::pair<std::string, std::optional<std::string>>> guardadas;
};

TEST_F(Entorno, CodigoDeLocale) {
    struct Caso {
        std::vector<std::pair<const char*, const char*>> variables;
        std::optional<std::string> codigo;
    };
    const std::vector<Caso> casos = {
        {{{"LANG", "es_MX.UTF-8"}}, "es_MX"},
        {{{"LANG", "es_MX.UTF-8@x"}}, "es_MX"},
        {{{"LANG", "de_DE@euro"}}, "de_DE"},
        {{{"LANG", "en_US"}, {"LC_MESSAGES", "es_AR.UTF-8"}}, "es_AR"},
        {{{"LANG", "en_US"}, {"LC_MESSAGES", "es_AR"}, {"LC_ALL", "pt_BR.UTF-8"}}, "pt_BR"},
        {{{"LANG", "fr_FR"}, {"LC_ALL", ""}}, "fr_FR"},
        {{{"LANG", "C"}}, std::nullopt},
        {{{"LANG", "C.UTF-8"}}, std::nullopt},
        {{{"LC_ALL", "POSIX"}, {"LANG", "es_ES"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Caso& c : casos) {
        fijar(c.variables);
        EXPECT_EQ(plataforma::codigo_locale(), c.codigo)
            << (c.variables.empty() ? "" : c.variables.front().second);
    }
}

TEST_F(Entorno, CarpetaDeDatosDeAplicacion) {
    struct Caso {
        std::vector<std::pair<const char*, const char*>> variables;
        std::optional<std::string> carpeta;
    };
    const std::vector<Caso> casos = {
        {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, "/x/conf"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"XDG_CONFIG_HOME", "relativa"}, {"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Caso& c : casos) {
        fijar(c.variables);
        EXPECT_EQ(plataforma::carpeta_datos_aplicacion(), c.carpeta);
    }
    EXPECT_TRUE(fs::equivalent(plataforma::ruta_ejecutable(), "/proc/self/exe"));
}

TEST_F(Entorno, CarpetaDeRegistros) {
    struct Caso {
        std::vector<std::pair<const char*, const char*>> variables;
        std::optional<std::string> carpeta;
    };
    const std::vector<Caso> casos = {
        {{{"XDG_STATE_HOME", "/x/estado"}, {"HOME", "/home/u"}}, "/x/estado/tamborel"},
        {{{"XDG_STATE_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/state/tamborel"},
        {{{"XDG_STATE_HOME", "relativa"}, {"HOME", "/home/u"}}, "/home/u/.local/state/tamborel"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/state/tamborel"},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Caso& c : casos) {
        fijar(c.variables);
        EXPECT_EQ(plataforma::carpeta_registros(), c.carpeta);
    }
}

// ---- Output, network and digests ----------------------------------------------------------

// Runs `cuerpo` in a child with standard output and error going into one pipe; returns what
// came out and the child's status.
std::pair<std::string, int> salida_de(const std::function<void()>& cuerpo) {
    int tubo[2];
    if (pipe(tubo) != 0) return {"", -1};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(tubo[1], STDOUT_FILENO);
        dup2(tubo[1], STDERR_FILENO);
        close(tubo[0]);
        close(tubo[1]);
        cuerpo();
        _exit(0);
    }
    close(tubo[1]);
    std::string todo;
    char bufer[65536];
    for (ssize_t n; (n = read(tubo[0], bufer, sizeof bufer)) > 0;) todo.append(bufer, n);
    close(tubo[0]);
    int estado = 0;
    waitpid(pid, &estado, 0);
    return {todo, WIFEXITED(estado) ? WEXITSTATUS(estado) : -1};
}

TEST(Salida, LineasEnterasDeDosHilosYFinConSuEstado) {
    const std::string a(3000, 'a'), b(3000, 'b');
    auto [texto, estado] = salida_de([&] {
        std::thread h1([&] {
            for (int i = 0; i < 300; ++i) plataforma::escribir_linea(a);
        });
        std::thread h2([&] {
            for (int i = 0; i < 300; ++i) plataforma::escribir_error(b);
        });
        h1.join();
        h2.join();
        std::printf("pendiente");  // in stdio's buffer: terminar_proceso must flush it
        plataforma::terminar_proceso(3);
    });
    EXPECT_EQ(estado, 3);
    std::istringstream lineas(texto);
    int de_a = 0, de_b = 0;
    std::string linea, ultima;
    while (std::getline(lineas, linea)) {
        if (linea == a) {
            ++de_a;
        } else if (linea == b) {
            ++de_b;
        } else {
            ultima = linea;
        }
    }
    EXPECT_EQ(de_a, 300);
    EXPECT_EQ(de_b, 300);
    EXPECT_EQ(ultima, "pendiente");
}

// The log file gets every line of both streams, in the order they were written, from the
// moment it is opened; a second file never takes over one that exists; the folder's files
// are listed and one is removed.
TEST(Salida, LasLineasTambienVanAlArchivoDeRegistro) {
    prueba::CarpetaTemporal carpeta("registro");
    const std::string ruta = carpeta.ruta() + "/tamborel-1.log";
    auto [texto, estado] = salida_de([&] {
        plataforma::escribir_linea("antes");
        if (!plataforma::registrar_en(ruta)) plataforma::terminar_proceso(9);
        plataforma::escribir_linea("Idioma del sistema detectado: es_ES");
        plataforma::escribir_error(" un error");
        plataforma::escribir_linea(" ñ y «comillas»");
        plataforma::terminar_proceso(0);
    });
    ASSERT_EQ(estado, 0);
    EXPECT_EQ(texto, "antes\nIdioma del sistema detectado: es_ES\n un error\n ñ y «comillas»\n");
    std::ifstream archivo(ruta, std::ios::binary);
    const std::string en_archivo((std::istreambuf_iterator<char>(archivo)), {});
    EXPECT_EQ(en_archivo, "Idioma del sistema detectado: es_ES\n un error\n ñ y «comillas»\n");
    struct stat datos {};
    ASSERT_EQ(stat(ruta.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 0777, 0600u) << "private to the user";

    EXPECT_FALSE(plataforma::registrar_en(ruta)) << "never another run's file";
    EXPECT_EQ(plataforma::archivos_en(carpeta.ruta()), std::vector<std::string>{"tamborel-1.log"});
    EXPECT_TRUE(plataforma::borrar_archivo(ruta));
    EXPECT_FALSE(plataforma::borrar_archivo(ruta));
    EXPECT_TRUE(plataforma::archivos_en(carpeta.ruta()).empty());
    EXPECT_TRUE(plataforma::archivos_en(carpeta.ruta() + "/no-existe").empty());
}

TEST(Red, SondeoDePuerto) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
    ASSERT_EQ(listen(s, 4), 0);
    socklen_t largo = sizeof dir;
    getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo);
    const int puerto = ntohs(dir.sin_port);
    EXPECT_TRUE(plataforma::probar_puerto("127.0.0.1", puerto, 1s));
    EXPECT_TRUE(plataforma::probar_puerto("localhost", puerto, 1s));  // ::1 refused, then v4
    close(s);
    EXPECT_FALSE(plataforma::probar_puerto("127.0.0.1", puerto, 1s));
    EXPECT_FALSE(plataforma::probar_puerto("nombre.que.no.existe.invalid", puerto, 1s));
}

TEST(Cripto, DigestosYAleatorios) {
    EXPECT_EQ(plataforma::base64(plataforma::sha256("abc")),
              "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(plataforma::base64(""), "");
    EXPECT_EQ(plataforma::base64("fo"), "Zm8=");
    EXPECT_EQ(plataforma::bytes_aleatorios(32).size(), 32u);
    EXPECT_NE(plataforma::bytes_aleatorios(32), plataforma::bytes_aleatorios(32));
}

}  // namespace

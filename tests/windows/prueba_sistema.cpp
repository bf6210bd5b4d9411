// Cryptography, the port probe, the diagnostic lines and the ending of the process, the beep
// and the information box, on the system's own implementations.
#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <atomic>
#include <thread>

#include "plataforma/plataforma.h"
#include "plataforma/win32/arranque_win32.h"
#include "plataforma/windows_comun/texto_win32.h"
#include "tests/windows/entorno_windows.h"

namespace {

using namespace entorno_windows;
namespace p = plataforma;

std::string hex(const std::string& bytes) {
    static const char D[] = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) s += {D[b >> 4], D[b & 15]};
    return s;
}

TEST(Cripto, Sha256DeLosVectoresConocidos) {
    const struct {
        std::string entrada, resumen;
    } casos[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : casos) EXPECT_EQ(hex(p::sha256(c.entrada)), c.resumen);
}

TEST(Cripto, Base64ConRellenoYSinSaltosDeLinea) {
    const struct {
        std::string entrada, texto;
    } casos[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : casos) EXPECT_EQ(p::base64(c.entrada), c.texto) << c.entrada;
    // Long enough for CryptoAPI's 64-character lines: none may appear.
    const std::string largo = p::base64(std::string(300, 'x'));
    EXPECT_EQ(largo.size(), 400u);
    EXPECT_EQ(largo.find_first_of("\r\n"), std::string::npos);
}

TEST(Cripto, LaAutenticacionDeObsWebsocket) {
    // base64(sha256(base64(sha256(password + salt)) + challenge)), from the protocol's notes.
    const std::string secreto = p::base64(p::sha256(
        "supersecretpassword" + std::string("lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=")));
    const std::string respuesta =
        p::base64(p::sha256(secreto + "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="));
    EXPECT_EQ(respuesta, "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=");
}

TEST(Cripto, LosBytesAleatoriosTienenElLargoPedidoYCambian) {
    EXPECT_EQ(p::bytes_aleatorios(0), "");
    const std::string a = p::bytes_aleatorios(32);
    const std::string b = p::bytes_aleatorios(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

// A listening socket on a free loopback port.
struct Escucha {
    SOCKET s = INVALID_SOCKET;
    int puerto = 0;
    Escucha() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(s, 4);
        int largo = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &largo);
        puerto = ntohs(a.sin_port);
    }
    void cerrar() {
        if (s != INVALID_SOCKET) closesocket(s);
        s = INVALID_SOCKET;
    }
    ~Escucha() { cerrar(); }
};

TEST(Red, ElPuertoAbiertoRespondeYElCerradoNo) {
    Escucha escucha;
    ASSERT_NE(escucha.puerto, 0);
    EXPECT_TRUE(p::probar_puerto("127.0.0.1", escucha.puerto, 2000ms));
    EXPECT_TRUE(p::probar_puerto("localhost", escucha.puerto, 2000ms));
    escucha.cerrar();
    EXPECT_FALSE(p::probar_puerto("127.0.0.1", escucha.puerto, 2000ms));
    EXPECT_FALSE(p::probar_puerto("nombre-que-no-existe.invalid", 80, 500ms));
}

// Points standard output or error at a new file for the scope's life.
struct Redirigida {
    DWORD cual;
    HANDLE antes;
    HANDLE archivo;
    std::string ruta;
    Redirigida(DWORD c, const std::string& r) : cual(c), antes(GetStdHandle(c)), ruta(r) {
        archivo = CreateFileW(texto_win32::a_utf16(r).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
        SetStdHandle(cual, archivo);
    }
    ~Redirigida() {
        SetStdHandle(cual, antes);
        CloseHandle(archivo);
    }
};

class Salida : public ConSustitutos {};

TEST_F(Salida, LasLineasSalenEnUtf8ConSuSaltoYCadaUnaEnSuFlujo) {
    const std::string carpeta = carpeta_temporal();
    {
        Redirigida salida(STD_OUTPUT_HANDLE, carpeta + "\\salida.txt");
        Redirigida error(STD_ERROR_HANDLE, carpeta + "\\error.txt");
        p::escribir_linea(" Escena 'Escena_tamborel' activada.");
        p::escribir_linea(" Conversión aplicada → 1440x810");
        p::escribir_error("Panel abortado: ñ");
    }
    EXPECT_EQ(leer_archivo(carpeta + "\\salida.txt"),
              " Escena 'Escena_tamborel' activada.\r\n Conversión aplicada → 1440x810\r\n");
    EXPECT_EQ(leer_archivo(carpeta + "\\error.txt"), "Panel abortado: ñ\r\n");
}

TEST_F(Salida, TerminarElProcesoDaSuEstadoConLasLineasYaEscritas) {
    const std::string carpeta = carpeta_temporal();
    const std::string orden = "\"" + ruta_sustituto("auxiliar_windows.exe") +
                              "\" salida 3 \" uno\" dós > \"" + carpeta + "\\o.txt\" 2> \"" +
                              carpeta + "\\e.txt\"";
    EXPECT_EQ(arranque_win32::ejecutar_en_shell(orden, true), 3);
    EXPECT_EQ(leer_archivo(carpeta + "\\o.txt"), " uno\r\ndós\r\n");
    EXPECT_EQ(leer_archivo(carpeta + "\\e.txt"), "error:  uno\r\nerror: dós\r\n");
}

TEST(Usuario, ElPitidoSuenaSinFallo) { EXPECT_NO_THROW(p::pitido()); }

TEST(Usuario, HayPantalla) { EXPECT_TRUE(p::hay_pantalla()); }

TEST(Usuario, ElCuadroInformativoEsNativoEstaEncimaYEsperaAlUsuario) {
    const std::string titulo = "Configuración de PiP";
    const std::string texto = "Abra OBS y elija la ventana «Imagen en imagen».";
    std::atomic<bool> visto{false}, encima{false};
    std::string leido;
    // The user: finds the box, reads it and presses OK.
    std::thread usuario([&] {
        const auto cuadro = esperar_ventana_que([&](p::Ventana v) {
            try {
                return p::pid_de_ventana(v) == static_cast<p::Pid>(GetCurrentProcessId()) &&
                       p::clase_ventana(v) == "#32770" && p::titulo_ventana(v) == titulo &&
                       p::es_visible(v);  // shown once the box has set itself up
            } catch (const p::ErrorPlataforma&) {
                return false;  // gone meanwhile
            }
        });
        if (!cuadro) return;
        HWND h = texto_win32::a_hwnd(*cuadro);
        visto = true;
        encima = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        wchar_t mensaje[256] = {};
        GetDlgItemTextW(h, 0xFFFF, mensaje, 256);  // the box's static text
        leido = texto_win32::a_utf8(mensaje);
        PostMessageW(h, WM_COMMAND, IDOK, 0);
    });
    p::mostrar_informacion(titulo, texto);
    usuario.join();
    EXPECT_TRUE(visto);
    // Wine gives WS_EX_TOPMOST only to MB_SYSTEMMODAL boxes, not to MB_TOPMOST ones as
    // Windows does; under Wine the flag cannot be seen.
    if (!bajo_wine()) {
        EXPECT_TRUE(encima);
    }
    EXPECT_EQ(leido, texto);
}

}  // namespace

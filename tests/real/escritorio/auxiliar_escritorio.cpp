// Runs one seam call in a process of its own, for the desktop tests:
//   auxiliar_escritorio cerrojo NOMBRE    takes the single-instance lock; prints "propia" and
//                                         holds it until killed, or prints "otra", or
//                                         "sin: <what failed>" and holds nothing, and ends
//   auxiliar_escritorio lineas N          writes N lines through escribir_linea, then ends
//                                         through terminar_proceso(7): a status that only
//                                         the end of the run gives
#include <unistd.h>

#include <cstdio>
#include <string>

#include "plataforma/plataforma.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string orden = argv[1];
    if (orden == "cerrojo") {
        using plataforma::EstadoInstancia;
        const plataforma::ResultadoInstancia r = plataforma::adquirir_instancia_unica(argv[2]);
        if (r.estado == EstadoInstancia::propia) std::printf("propia\n");
        if (r.estado == EstadoInstancia::otra_en_marcha) std::printf("otra\n");
        if (r.estado == EstadoInstancia::sin_cerrojo) std::printf("sin: %s\n", r.fallo.c_str());
        std::fflush(stdout);
        while (r.estado == EstadoInstancia::propia) pause();
        return 0;
    }
    if (orden == "lineas") {
        const int n = std::stoi(argv[2]);
        for (int i = 0; i < n; ++i) plataforma::escribir_linea(" línea " + std::to_string(i));
        plataforma::terminar_proceso(7);
    }
    return 2;
}

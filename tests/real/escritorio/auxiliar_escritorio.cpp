// Runs one seam call in a process of its own, for the desktop tests:
//   auxiliar_escritorio cerrojo NOMBRE    takes the single-instance lock; prints "si" and
//                                         holds it until killed, or prints "no" and ends
//   auxiliar_escritorio terminar NOMBRE   terminar_por_nombre(NOMBRE), then ends with 0
#include <unistd.h>

#include <cstdio>
#include <string>

#include "plataforma/plataforma.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string orden = argv[1];
    if (orden == "cerrojo") {
        const bool tomado = plataforma::adquirir_instancia_unica(argv[2]);
        std::printf("%s\n", tomado ? "si" : "no");
        std::fflush(stdout);
        while (tomado) pause();
        return 0;
    }
    if (orden == "terminar") {
        plataforma::terminar_por_nombre(argv[2]);
        return 0;
    }
    return 2;
}

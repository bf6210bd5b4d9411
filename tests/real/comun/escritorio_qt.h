// What the real-desktop tests that show Qt widgets share: the one QApplication of the test
// program, waiting in real time while its event loop runs, and comparing colours read off the
// X server's pixels, which a compositor-less server may still shade a little.
#pragma once

#include <QApplication>
#include <QColor>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace escritorio_qt {

// Made on the first call, with the program's name, and never destroyed: widgets of one test
// may outlive it until the process ends.
inline QApplication& aplicacion(const char* nombre) {
    static int argc = 1;
    static std::string guardado = nombre;
    static char* argv[] = {guardado.data(), nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Lets the event loop run (real time: this is the real desktop) until `condicion` holds.
inline bool esperar_con_eventos(const std::function<bool()>& condicion,
                                std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!condicion()) {
        if (std::chrono::steady_clock::now() >= fin) return condicion();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool cerca(QColor a, QColor b, int tolerancia = 12) {
    return std::abs(a.red() - b.red()) <= tolerancia &&
           std::abs(a.green() - b.green()) <= tolerancia &&
           std::abs(a.blue() - b.blue()) <= tolerancia;
}

}  // namespace escritorio_qt

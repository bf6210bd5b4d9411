// What the Wine tests share: where the stand-in programs are, launching them, waiting for
// their windows and their end, and stopping every one of them after each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace entorno_windows {

using namespace std::chrono_literals;

// The folder of the running test program; the stand-ins are built beside it.
std::string carpeta_pruebas();
std::string ruta_sustituto(const std::string& exe);  // "chrome.exe" -> its full path
// A new empty folder under %TEMP%, removed with every stand-in's leftovers by terminar_todo.
std::string carpeta_temporal();
// A folder of the test's outside %TEMP% (an installation on another drive): terminar_todo ends
// the programs started from it and removes it, as it does with the temporary ones.
void adoptar_carpeta(const std::string& ruta);
bool bajo_wine();

plataforma::Pid lanzar_sustituto(const std::string& exe, const std::vector<std::string>& args);
// A stand-in started past the seam, as the user starts a program of their own: lanzar holds
// nothing of it, so the program must never end it by force. terminar_todo ends it.
plataforma::Pid lanzar_ajeno(const std::string& exe, const std::vector<std::string>& args);
// Polls the window list until a top-level window of the process satisfies `cumple`.
std::optional<plataforma::Ventana> esperar_ventana(
    plataforma::Pid pid, const std::function<bool(plataforma::Ventana)>& cumple = {},
    std::chrono::milliseconds plazo = 20s);
// Polls until some top-level window satisfies `cumple` (for processes started by a shell).
std::optional<plataforma::Ventana> esperar_ventana_que(
    const std::function<bool(plataforma::Ventana)>& cumple, std::chrono::milliseconds plazo = 20s);
// Waits for the process to end; its exit status, or nothing when it still runs.
std::optional<unsigned long> esperar_fin(plataforma::Pid pid,
                                         std::chrono::milliseconds plazo = 20s);
bool sigue_vivo(plataforma::Pid pid);
// Ends, by pid, every process whose executable lies in the tests' folder or a temporary
// folder of ours, and removes the temporary folders.
void terminar_todo();

std::string leer_archivo(const std::string& ruta);
void escribir_archivo(const std::string& ruta, const std::string& bytes);

// Standard output sent to a file for the object's life; the diagnostic lines written so far.
class CapturaSalida {
  public:
    CapturaSalida();
    ~CapturaSalida();
    CapturaSalida(const CapturaSalida&) = delete;
    CapturaSalida& operator=(const CapturaSalida&) = delete;
    std::vector<std::string> lineas() const;  // without their CR LF

  private:
    void* antes_;
    void* archivo_;
    std::string ruta_;
};

// A process-wide environment variable set for the object's life (nullptr: unset).
class VariableTemporal {
  public:
    VariableTemporal(const std::string& nombre, const char* valor);
    ~VariableTemporal();
    VariableTemporal(const VariableTemporal&) = delete;
    VariableTemporal& operator=(const VariableTemporal&) = delete;

  private:
    std::string nombre_;
    std::optional<std::string> antes_;
};

// Every test that starts a process derives from this, so its processes end with it.
class ConSustitutos : public ::testing::Test {
  protected:
    void SetUp() override { terminar_todo(); }
    void TearDown() override { terminar_todo(); }
};

}  // namespace entorno_windows

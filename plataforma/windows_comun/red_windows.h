// The real TCP port probe over Winsock, shared by the Win32 back end and by the simulated one
// on Windows (which answers from it for ports it does not simulate).
#pragma once

#include <chrono>
#include <string>

namespace red_windows {

// Every address the host resolves to is tried in turn, each with its own time-out; a
// connection that opens is closed at once. Throws plataforma::ErrorPlataforma when Winsock
// cannot be started.
bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo);

}  // namespace red_windows

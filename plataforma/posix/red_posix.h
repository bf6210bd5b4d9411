// The real TCP port probe over POSIX sockets, shared by the Linux back end and by the simulated
// one on Linux (which answers from it for ports it does not simulate).
#pragma once

#include <chrono>
#include <string>

namespace red_posix {

// Every address the host resolves to is tried in turn, each with its own time-out; a
// connection that opens is closed at once.
bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo);

}  // namespace red_posix

// sway's IPC socket (sway-ipc(7), i3's binary protocol): a message is the magic "i3-ipc", the
// payload's length and the message type as 32-bit integers in the host's byte order, then the
// payload; a reply carries the request's type, an event its type with the high bit set.
// One connection per thread, opened on first use and opened again after a failure, as the
// X11 side keeps its own. Every read has a deadline: a compositor that stops answering makes
// a question fail, never hangs the scan.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sway {

enum class Mensaje : std::uint32_t {
    run_command = 0,
    subscribe = 2,
    get_outputs = 3,
    get_tree = 4,
};
// The "window" event's type, as it arrives on a subscribed connection.
constexpr std::uint32_t EVENTO_VENTANA = 0x80000003u;

// The socket to speak to: SWAYSOCK, in a Wayland session (WAYLAND_DISPLAY set) only, for a
// SWAYSOCK left over in an X11 session names a compositor that is not ours. Nothing otherwise.
std::optional<std::string> ruta_socket();

class Conexion {
  public:
    // Connects to the socket at `ruta`; abierta() tells whether it did.
    explicit Conexion(const std::string& ruta);
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    bool abierta() const { return fd_ >= 0; }
    // Sends a message and returns its reply's payload; nothing when the connection failed
    // (it is closed then) or no reply came in time. Events that arrive before the reply on a
    // subscribed connection are kept for leer_evento.
    std::optional<std::string> pedir(Mensaje tipo, const std::string& carga = "");
    // The next event's type and payload, waiting at most `espera`.
    struct Evento {
        std::uint32_t tipo;
        std::string carga;
    };
    std::optional<Evento> leer_evento(std::chrono::milliseconds espera);

  private:
    bool enviar(std::uint32_t tipo, const std::string& carga);
    std::optional<Evento> recibir(std::chrono::steady_clock::time_point limite);
    bool leer_exacto(char* destino, std::size_t largo,
                     std::chrono::steady_clock::time_point limite);
    void cerrar();

    int fd_ = -1;
    std::vector<Evento> eventos_;
};

// The calling thread's connection to ruta_socket(), opened again when the socket or the
// variable changed or the last question failed; nullptr when there is no sway to reach.
Conexion* conexion();
// A question on the calling thread's connection; nothing when it cannot be asked.
std::optional<std::string> preguntar(Mensaje tipo, const std::string& carga = "");

}  // namespace sway

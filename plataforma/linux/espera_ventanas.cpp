// The scan's wait on X11: woken by the window list changing and by the watched window's own
// changes, as the X server tells them on the scanning thread's connection, instead of a pass
// every few seconds that finds nothing new. Its stop comes through an eventfd, so a thread
// that is asked to end is not kept until a limit passes.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stop_token>

#include "plataforma/linux/x11.h"
#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

using std::chrono::milliseconds;

// The longest wait without a change: a pass now and then covers what X11 does not tell (a
// window's owner or class read wrong once, a connection to OBS to be made again), at a cost
// far below one wake-up a second.
constexpr milliseconds ESPERA_MAXIMA{30000};

// After a change the next wait lasts `periodo` at most: a browser lists its PiP window before
// it has given it all its properties, which a pass a moment later then reads whole.
thread_local bool asentar = false;

// Without a display: the period, ended early by the stop.
bool dormir_hasta(milliseconds periodo, const std::stop_token& parada) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock<std::mutex> l(m);
    cv.wait_for(l, parada, periodo, [] { return false; });
    return false;
}

void seleccionar(x11::Conexion& x, xcb_window_t v, std::uint32_t mascara) {
    xcb_change_window_attributes(x.c, v, XCB_CW_EVENT_MASK, &mascara);
}

// Whether the window is there: one that went before its changes were selected would
// never tell of its end.
bool existe(x11::Conexion& x, xcb_window_t v) {
    xcb_generic_error_t* error = nullptr;
    auto* r = xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, v), &error);
    const bool hay = r != nullptr && error == nullptr;
    std::free(r);
    std::free(error);
    return hay;
}

// Selects what the wait is told of: the root's changes once per connection, and `vigilada`'s
// own when it is another window than before (the one before is let go). True when a change may
// have gone untold: the list's before its first selection (a pass should look at once), or a
// watched window that is gone already.
bool vigilar(x11::Conexion& x, xcb_window_t vigilada) {
    x11::Vigilancia& v = x.vigilancia;
    bool nuevo = false;
    if (!v.raiz) {
        // A window manager lists its windows in _NET_CLIENT_LIST; without one, the root's own
        // children are the windows, and their mapping is what changes the list.
        v.sin_gestor = !x11::hay_gestor(x);
        seleccionar(x, x.raiz,
                    v.sin_gestor ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
                                 : XCB_EVENT_MASK_PROPERTY_CHANGE);
        v.raiz = true;
        nuevo = true;
    }
    if (vigilada != v.ventana) {
        if (v.ventana != XCB_NONE) seleccionar(x, v.ventana, XCB_EVENT_MASK_NO_EVENT);
        v.ventana = vigilada;
        if (vigilada != XCB_NONE) {
            seleccionar(x, vigilada,
                        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
            // Selected before the question, so that an end after it is told.
            nuevo = nuevo || !existe(x, vigilada);
        }
    }
    xcb_flush(x.c);
    return nuevo;
}

// The stop, as a file descriptor that poll can wait on beside the X connection's.
class AvisoParada {
  public:
    explicit AvisoParada(const std::stop_token& parada)
        : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          llamada_(parada, [this] {
              const std::uint64_t uno = 1;
              if (fd_ >= 0) (void)!write(fd_, &uno, sizeof uno);
          }) {}
    ~AvisoParada() {
        if (fd_ >= 0) close(fd_);
    }
    AvisoParada(const AvisoParada&) = delete;
    AvisoParada& operator=(const AvisoParada&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
    std::stop_callback<std::function<void()>> llamada_;
};

// Takes what the connection has queued; true, and the change taken, when one was a change.
bool tomar_cambio(x11::Conexion& x) {
    x11::vaciar(x);
    if (!x.vigilancia.cambio) return false;
    x.vigilancia.cambio = false;
    return true;
}

}  // namespace

bool esperar_cambio_ventanas(Ventana vigilada, milliseconds periodo, std::stop_token parada) {
    if (parada.stop_requested()) return false;
    x11::Conexion* x = x11::conexion();
    if (!x) return dormir_hasta(periodo, parada);
    const bool nuevo = vigilar(*x, static_cast<xcb_window_t>(vigilada));
    if (tomar_cambio(*x) || nuevo) {
        asentar = true;
        return true;
    }
    const milliseconds limite = asentar ? std::min(periodo, ESPERA_MAXIMA) : ESPERA_MAXIMA;
    asentar = false;
    const auto fin = std::chrono::steady_clock::now() + limite;
    const AvisoParada aviso(parada);
    while (!parada.stop_requested()) {
        const auto resto =
            std::chrono::duration_cast<milliseconds>(fin - std::chrono::steady_clock::now());
        if (resto.count() <= 0) return false;
        pollfd fds[2] = {{xcb_get_file_descriptor(x->c), POLLIN, 0}, {aviso.fd(), POLLIN, 0}};
        const int r = poll(fds, 2, static_cast<int>(resto.count()) + 1);
        if (r < 0 && errno != EINTR) return dormir_hasta(resto, parada);
        if (fds[1].revents != 0) return false;
        if (tomar_cambio(*x)) {
            asentar = true;
            return true;
        }
        // The server went away: the next use opens a new connection, and selects anew.
        if (xcb_connection_has_error(x->c)) return dormir_hasta(resto, parada);
    }
    return false;
}

}  // namespace plataforma

// A small stand-in for sway's IPC socket: a desktop of windows and outputs that GET_TREE and
// GET_OUTPUTS describe as sway does (sway/ipc-json.c, the fields the back end reads and a few
// it must ignore), and the RUN_COMMAND commands the back end gives applied to it, each
// recorded. It serves every connection on one thread of its own, until it is destroyed.
// For the faults: a reply cut after its header, or no reply at all.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace prueba {

struct VentanaFalsa {
    std::int64_t id = 0;
    std::int64_t pid = 0;
    std::optional<std::string> app_id;  // nothing: JSON null, as sway writes an unset one
    std::optional<std::string> titulo;  // nothing: null, as a Chromium PiP window first is
    std::string shell = "xdg_shell";
    int x = 0, y = 0, ancho = 0, alto = 0;
    std::optional<std::uint32_t> x11;  // XWayland's window
    bool flotante = false;
    bool escondida = false;  // in the scratchpad
    std::string identificador;
};

struct SalidaFalsa {
    std::string nombre;
    bool activa = true;
    bool enfocada = false;
    int x = 0, y = 0, ancho = 1920, alto = 1080;
};

class ServidorSwayFalso {
  public:
    enum class Falla { ninguna, cortar_respuesta, no_responder };

    explicit ServidorSwayFalso(std::string ruta) : ruta_(std::move(ruta)) {
        escucha_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un d{};
        d.sun_family = AF_UNIX;
        std::strncpy(d.sun_path, ruta_.c_str(), sizeof(d.sun_path) - 1);
        if (bind(escucha_, reinterpret_cast<sockaddr*>(&d), sizeof(d)) != 0 ||
            listen(escucha_, 8) != 0) {
            throw std::runtime_error("el servidor sway falso no puede escuchar en " + ruta_);
        }
        hilo_ = std::thread([this] { servir(); });
    }
    ~ServidorSwayFalso() {
        fin_ = true;
        hilo_.join();
        for (int c : clientes_) close(c);
        close(escucha_);
        unlink(ruta_.c_str());
    }

    void poner(std::vector<VentanaFalsa> ventanas,
               std::vector<SalidaFalsa> salidas = {{"HEADLESS-1", true, true}}) {
        std::lock_guard<std::mutex> l(m_);
        ventanas_ = std::move(ventanas);
        salidas_ = std::move(salidas);
    }
    std::vector<VentanaFalsa> ventanas() {
        std::lock_guard<std::mutex> l(m_);
        return ventanas_;
    }
    std::vector<std::string> ordenes() {
        std::lock_guard<std::mutex> l(m_);
        return ordenes_;
    }
    int conexiones() const { return conexiones_; }
    int mensajes() const { return mensajes_; }
    void fallar(Falla f) { falla_ = f; }

  private:
    void servir() {
        while (!fin_) {
            std::vector<pollfd> p{{escucha_, POLLIN, 0}};
            for (int c : clientes_) p.push_back({c, POLLIN, 0});
            if (poll(p.data(), p.size(), 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                const int c = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    clientes_.push_back(c);
                    ++conexiones_;
                }
            }
            for (std::size_t i = 1; i < p.size(); ++i) {
                if (p[i].revents & (POLLIN | POLLHUP)) atender(p[i].fd);
            }
        }
    }

    void quitar(int c) {
        close(c);
        std::erase(clientes_, c);
    }

    void atender(int c) {
        char cabecera[14];
        if (!leer(c, cabecera, sizeof(cabecera)) || std::memcmp(cabecera, "i3-ipc", 6) != 0) {
            quitar(c);
            return;
        }
        std::uint32_t largo = 0, tipo = 0;
        std::memcpy(&largo, cabecera + 6, 4);
        std::memcpy(&tipo, cabecera + 10, 4);
        std::string carga(largo, '\0');
        if (largo && !leer(c, carga.data(), largo)) {
            quitar(c);
            return;
        }
        ++mensajes_;
        const Falla falla = falla_;
        if (falla == Falla::no_responder) return;
        const std::string respuesta = responder(tipo, carga);
        std::string mensaje("i3-ipc", 6);
        const auto n = static_cast<std::uint32_t>(respuesta.size());
        mensaje.append(reinterpret_cast<const char*>(&n), 4);
        mensaje.append(reinterpret_cast<const char*>(&tipo), 4);
        if (falla == Falla::cortar_respuesta) {
            (void)send(c, mensaje.data(), mensaje.size(), MSG_NOSIGNAL);
            quitar(c);
            return;
        }
        mensaje += respuesta;
        (void)send(c, mensaje.data(), mensaje.size(), MSG_NOSIGNAL);
    }

    static bool leer(int c, char* d, std::size_t n) {
        std::size_t hecho = 0;
        while (hecho < n) {
            const ssize_t r = recv(c, d + hecho, n - hecho, 0);
            if (r <= 0) return false;
            hecho += static_cast<std::size_t>(r);
        }
        return true;
    }

    static nlohmann::json rect(int x, int y, int w, int h) {
        return {{"x", x}, {"y", y}, {"width", w}, {"height", h}};
    }

    nlohmann::json nodo(const VentanaFalsa& v) const {
        nlohmann::json j = {{"id", v.id},
                            {"type", v.flotante ? "floating_con" : "con"},
                            {"name", v.titulo ? nlohmann::json(*v.titulo) : nlohmann::json()},
                            {"rect", rect(v.x, v.y, v.ancho, v.alto)},
                            // What the issue warns of: the client's own size, not the frame.
                            {"geometry", rect(0, 0, v.ancho / 2, v.alto / 2)},
                            {"pid", v.pid},
                            {"app_id", v.app_id ? nlohmann::json(*v.app_id) : nlohmann::json()},
                            {"shell", v.shell},
                            {"visible", !v.escondida},
                            {"fullscreen_mode", 0},
                            {"nodes", nlohmann::json::array()},
                            {"floating_nodes", nlohmann::json::array()}};
        j["foreign_toplevel_identifier"] =
            v.identificador.empty() ? nlohmann::json() : nlohmann::json(v.identificador);
        if (v.x11) {
            j["window"] = *v.x11;
            j["window_properties"] = {{"class", "Chromium"}, {"instance", "chromium"}};
        }
        return j;
    }

    std::string arbol() const {
        nlohmann::json espacio = {{"id", 4},
                                  {"type", "workspace"},
                                  {"name", "1"},
                                  {"rect", rect(0, 0, 1920, 1080)},
                                  {"nodes", nlohmann::json::array()},
                                  {"floating_nodes", nlohmann::json::array()}};
        nlohmann::json escondido = {{"id", 2},
                                    {"type", "workspace"},
                                    {"name", "__i3_scratch"},
                                    {"nodes", nlohmann::json::array()},
                                    {"floating_nodes", nlohmann::json::array()}};
        for (const VentanaFalsa& v : ventanas_) {
            if (v.escondida) {
                escondido["floating_nodes"].push_back(nodo(v));
            } else {
                espacio[v.flotante ? "floating_nodes" : "nodes"].push_back(nodo(v));
            }
        }
        nlohmann::json raiz = {
            {"id", 1},
            {"type", "root"},
            {"name", "root"},
            {"rect", rect(0, 0, 1920, 1080)},
            {"nodes",
             {{{"id", 3}, {"type", "output"}, {"name", "__i3"}, {"nodes", {escondido}}},
              {{"id", 5}, {"type", "output"}, {"name", "HEADLESS-1"}, {"nodes", {espacio}}}}},
            {"floating_nodes", nlohmann::json::array()}};
        return raiz.dump();
    }

    std::string salidas() const {
        nlohmann::json r = nlohmann::json::array();
        for (const SalidaFalsa& s : salidas_) {
            r.push_back({{"name", s.nombre},
                         {"active", s.activa},
                         {"focused", s.enfocada},
                         {"rect", rect(s.x, s.y, s.ancho, s.alto)}});
        }
        return r.dump();
    }

    // "[con_id=N] a, b, c": each command applied to window N, one result each.
    std::string ordenar(const std::string& carga) {
        ordenes_.push_back(carga);
        std::smatch m;
        nlohmann::json r = nlohmann::json::array();
        if (!std::regex_match(carga, m, std::regex(R"(\[con_id=(\d+)\] (.*))"))) {
            r.push_back({{"success", false}, {"parse_error", true}, {"error", "sin criterio"}});
            return r.dump();
        }
        const std::int64_t id = std::stoll(m[1]);
        auto it = std::find_if(ventanas_.begin(), ventanas_.end(),
                               [&](const VentanaFalsa& v) { return v.id == id; });
        if (it == ventanas_.end()) {
            r.push_back({{"success", false}, {"error", "No matching node."}});
            return r.dump();
        }
        std::stringstream ordenes(m[2].str());
        std::string orden;
        while (std::getline(ordenes, orden, ',')) {
            orden.erase(0, orden.find_first_not_of(' '));
            std::smatch a;
            bool hecha = true;
            if (orden == "floating enable") {
                it->flotante = true;
            } else if (std::regex_match(orden, a, std::regex(R"(resize set (\d+) (\d+))"))) {
                it->ancho = std::stoi(a[1]);
                it->alto = std::stoi(a[2]);
            } else if (std::regex_match(orden, a,
                                        std::regex(R"(move absolute position (-?\d+) (-?\d+))"))) {
                it->x = std::stoi(a[1]);
                it->y = std::stoi(a[2]);
            } else if (orden == "kill") {
                ventanas_.erase(it);
                r.push_back({{"success", true}});
                break;
            } else if (orden != "focus" && orden != "fullscreen disable") {
                hecha = false;
            }
            r.push_back(hecha ? nlohmann::json{{"success", true}}
                              : nlohmann::json{{"success", false}, {"error", "Unknown command"}});
        }
        return r.dump();
    }

    std::string responder(std::uint32_t tipo, const std::string& carga) {
        std::lock_guard<std::mutex> l(m_);
        switch (tipo) {
            case 0:
                return ordenar(carga);
            case 3:
                return salidas();
            case 4:
                return arbol();
            default:
                return R"({"success":false})";
        }
    }

    std::string ruta_;
    int escucha_ = -1;
    std::vector<int> clientes_;
    std::thread hilo_;
    std::atomic<bool> fin_{false};
    std::atomic<int> conexiones_{0};
    std::atomic<int> mensajes_{0};
    std::atomic<Falla> falla_{Falla::ninguna};
    std::mutex m_;
    std::vector<VentanaFalsa> ventanas_;
    std::vector<SalidaFalsa> salidas_{{"HEADLESS-1", true, true}};
    std::vector<std::string> ordenes_;
};

}  // namespace prueba

// The panel's own connection to OBS: waits until the WebSocket server's port accepts a TCP
// connection, then builds a connected, identified client and hands it over as `ws`.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "obs/cliente_websocket.h"

class ControlOBS {
  public:
    // Blocks for the whole wait and the connection. Throws std::runtime_error
    // ("No se pudo conectar con OBS WebSocket") when the port stays closed for `timeout`
    // seconds, and passes obs::ErrorCliente on unchanged when connecting or identifying fails.
    // The run passes the password that its preparation wrote into OBS's settings; without one,
    // the stored one is read (contrasena::leer_contrasena), the empty text when there is none.
    explicit ControlOBS(const std::string& host = obs::punto_acceso().host,
                        int port = obs::punto_acceso().puerto,
                        const std::optional<std::string>& password = std::nullopt,
                        double timeout = 10.0);

    std::unique_ptr<obs::ClienteWebSocket> ws;

  private:
    static bool _esperar_websocket(const std::string& host, int port, double timeout);
};

// The floor under a GetRecordStatus round trip: a bare Boost.Beast loop against the OBS that
// tests/real/banco_obs.sh started (its password in BANCO_OBS_CLAVE). It connects, reads Hello,
// identifies with the password, then sends GetRecordStatus and reads the answer, one at a
// time, and nothing else: no parsing, no time-outs, no second thread. Whatever our client
// costs above this is its own. Prints "ns_por_peticion <wall> <cpu>", as cliente_obs_js.mjs
// does, for tests/benchmarks/cliente.sh.
#include <openssl/evp.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string sha256_base64(const std::string& texto) {
    unsigned char digesto[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    EVP_Digest(texto.data(), texto.size(), digesto, &largo, EVP_sha256(), nullptr);
    std::string salida(4 * ((largo + 2) / 3) + 1, '\0');
    const int escrito = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(salida.data()), digesto,
                                        static_cast<int>(largo));
    salida.resize(static_cast<std::size_t>(escrito));
    return salida;
}

double cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

}  // namespace

int main() {
    const char* clave = std::getenv("BANCO_OBS_CLAVE");
    if (!clave) {
        std::fprintf(stderr, "sin BANCO_OBS_CLAVE: correr con tests/benchmarks/cliente.sh\n");
        return 2;
    }
    const char* texto_vueltas = std::getenv("VUELTAS");
    const int vueltas = texto_vueltas ? std::atoi(texto_vueltas) : 4000;
    try {
        asio::io_context io;
        websocket::stream<tcp::socket> ws(io);
        tcp::resolver resolver(io);
        asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", "4455"));
        ws.next_layer().set_option(tcp::no_delay(true));
        ws.handshake("127.0.0.1:4455", "/");
        ws.text(true);

        beast::flat_buffer buffer;
        ws.read(buffer);
        const auto hola = nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
        nlohmann::json identificar{{"op", 1},
                                   {"d", {{"rpcVersion", 1}, {"eventSubscriptions", 0}}}};
        if (hola["d"].contains("authentication")) {
            const auto& a = hola["d"]["authentication"];
            const std::string secreto = sha256_base64(clave + a["salt"].get<std::string>());
            identificar["d"]["authentication"] =
                sha256_base64(secreto + a["challenge"].get<std::string>());
        }
        ws.write(asio::buffer(identificar.dump()));
        ws.read(buffer);  // Identified (a refusal closes the connection: the read throws)
        buffer.consume(buffer.size());

        const std::string peticion =
            R"({"op":6,"d":{"requestType":"GetRecordStatus","requestId":"1"}})";
        auto una = [&] {
            ws.write(asio::buffer(peticion));
            ws.read(buffer);
            buffer.consume(buffer.size());
        };
        for (int i = 0; i < 500; ++i) una();  // the same warm-up as the obs-websocket-js loop
        const double cpu_antes = cpu_ns();
        const auto antes = std::chrono::steady_clock::now();
        for (int i = 0; i < vueltas; ++i) una();
        const double pared =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - antes)
                .count();
        const double cpu = cpu_ns() - cpu_antes;
        std::printf("ns_por_peticion %.0f %.0f\n", pared / vueltas, cpu / vueltas);
        beast::error_code ignorado;
        ws.next_layer().close(ignorado);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bucle_beast: %s\n", e.what());
        return 1;
    }
    return 0;
}

#include "pip/conversor_pip.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "config/errores_json.h"
#include "obs/contrasena.h"
#include "obs/hechos_obs.h"
#include "pip/captura_portal.h"
#include "plataforma/hechos.h"

namespace conversor_pip {

namespace {

using obs::json;
using plataforma::Ventana;

constexpr std::chrono::milliseconds PAUSA{2000};
// While a recording runs, a PiP window that the user closes and opens again leaves the
// recording black until a pass confirms the new one and points the capture at it: passes
// follow each other faster then. With the window confirmed a pass only lists the windows.
constexpr std::chrono::milliseconds PAUSA_GRABANDO{500};
constexpr int POSICION_Y = 40;
constexpr int RECORTE = 3;
const std::string SCENE_NAME{hechos_obs::SCENE_NAME};
const std::string SOURCE_NAME{hechos_obs::SOURCE_NAME};

std::unique_ptr<obs::ClienteWebSocket> crear_cliente(const std::optional<std::string>& password,
                                                     const obs::PuntoAcceso& punto) {
    obs::OpcionesCliente opciones;
    opciones.host = punto.host;
    opciones.puerto = punto.puerto;
    opciones.password = password ? *password : contrasena::leer_contrasena().value_or("");
    return std::make_unique<obs::ClienteWebSocket>(opciones);
}

// ---- Fitting helpers -----------------------------------------------------------------------

// A size field of the video settings as a whole number; OBS may send it as a float.
int numero_entero(const json& valor, const char* campo) {
    if (!valor.is_number()) {
        throw std::runtime_error(std::string("el campo ") + campo + " no es un número");
    }
    const double numero = valor.get<double>();
    if (!(numero > -2147483648.0 && numero < 2147483648.0)) {
        throw std::runtime_error(std::string("el campo ") + campo + " está fuera de rango");
    }
    return valor.is_number_float() ? static_cast<int>(numero) : valor.get<int>();
}

// Describes a failure for a line: a JSON failure by kind and position only, never by its
// own text, which may quote what was read.
std::string describir(const std::exception& e) {
    if (const auto* j = dynamic_cast<const nlohmann::json::exception*>(&e)) {
        return errores_json::describir(*j);
    }
    return e.what();
}

std::optional<Canvas> canvas_de(const json& ajustes, const char* ancho, const char* alto) {
    if (!ajustes.contains(ancho) || !ajustes.contains(alto)) return std::nullopt;
    return Canvas{numero_entero(ajustes[ancho], ancho), numero_entero(ajustes[alto], alto)};
}

std::string texto_canvas(const Canvas& c) {
    return std::to_string(c.ancho) + "x" + std::to_string(c.alto);
}

// The id of the first item named SOURCE_NAME, in list order, or nothing.
std::optional<long long> buscar_item(const json& respuesta) {
    const auto lista = respuesta.find("sceneItems");
    if (lista == respuesta.end() || !lista->is_array()) {
        throw std::runtime_error("la respuesta no trae sceneItems");
    }
    for (const json& item : *lista) {
        const auto nombre = item.is_object() ? item.find("sourceName") : item.end();
        if (!item.is_object() || nombre == item.end()) {
            throw std::runtime_error("un elemento de la escena no trae sourceName");
        }
        if (!nombre->is_string() || nombre->get<std::string>() != SOURCE_NAME) continue;
        const auto id = item.find("sceneItemId");
        if (id == item.end() || !id->is_number_integer()) {
            throw std::runtime_error("el elemento '" + SOURCE_NAME + "' no trae sceneItemId");
        }
        return id->get<long long>();
    }
    return std::nullopt;
}

void transformar(obs::ClienteWebSocket& c, long long id, json transformacion) {
    c.peticion("SetSceneItemTransform", json{{"sceneName", SCENE_NAME},
                                             {"sceneItemId", id},
                                             {"sceneItemTransform", std::move(transformacion)}});
}

void recortar_y_ajustar(obs::ClienteWebSocket& c, const Canvas& canvas) {
    const json respuesta = c.peticion("GetSceneItemList", json{{"sceneName", SCENE_NAME}});
    const auto id = buscar_item(respuesta);
    if (!id) {
        plataforma::escribir_linea(" No se encontró la fuente " + SOURCE_NAME + " en la escena " +
                                   SCENE_NAME);
        return;
    }
    transformar(c, *id,
                json{{"cropTop", RECORTE},
                     {"cropBottom", RECORTE},
                     {"cropLeft", RECORTE},
                     {"cropRight", RECORTE}});
    plataforma::escribir_linea(" Recorte aplicado al ITEM '" + SOURCE_NAME + "' (ID " +
                               std::to_string(*id) + ").");
    transformar(c, *id,
                json{{"boundsType", "OBS_BOUNDS_SCALE_OUTER"},
                     {"boundsAlignment", 0},
                     {"boundsWidth", canvas.ancho},
                     {"boundsHeight", canvas.alto}});
    plataforma::escribir_linea(" Fuente '" + SOURCE_NAME + "' ajustada al canvas OBS " +
                               texto_canvas(canvas) + ".");
}

// ---- Scanning helpers ----------------------------------------------------------------------

// The length of the white-space character at `i` (ASCII and the Unicode spaces a title may
// carry, in UTF-8), or 0 when the character there is not white space.
std::size_t espacio_en(const std::string& t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    static const char* const ESPACIOS[] = {"\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80",
                                           "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                                           "\xe2\x81\x9f", "\xe3\x80\x80"};
    for (const char* e : ESPACIOS) {
        if (t.compare(i, std::char_traits<char>::length(e), e) == 0) {
            return std::char_traits<char>::length(e);
        }
    }
    // U+2000 to U+200A.
    if (t.size() - i >= 3 && c == 0xe2 && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        static_cast<unsigned char>(t[i + 2]) >= 0x80 &&
        static_cast<unsigned char>(t[i + 2]) <= 0x8a) {
        return 3;
    }
    return 0;
}

bool titulo_en_blanco(const std::string& titulo) {
    for (std::size_t i = 0; i < titulo.size();) {
        const std::size_t n = espacio_en(titulo, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The owner's lower-cased executable name. A description without the owner's pid asks the
// window once more, so the failure is the platform's own (the window has gone, it names no
// process).
std::string proceso_de(const plataforma::DescripcionVentana& d) {
    const plataforma::Pid pid = d.pid ? *d.pid : plataforma::pid_de_ventana(d.ventana);
    std::string nombre = plataforma::nombre_ejecutable(pid);
    std::transform(nombre.begin(), nombre.end(), nombre.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return nombre;
}

// Whether the confirmed window still is a PiP window; a window that cannot be read whole, or a
// screen that cannot, says no.
bool sigue_siendo_pip(Ventana v) {
    try {
        const plataforma::DescripcionVentana d = plataforma::describir_ventanas({v}).front();
        return hechos::es_ventana_pip(d, proceso_de(d), plataforma::tamano_pantalla());
    } catch (const plataforma::ErrorPlataforma&) {
        return false;
    }
}

}  // namespace

// ---- Fitting -------------------------------------------------------------------------------

std::optional<Canvas> obtener_canvas_obs(obs::ClienteWebSocket& c) {
    try {
        const json ajustes = c.peticion("GetVideoSettings");
        plataforma::escribir_linea(" get_video_settings() → " +
                                   ajustes.dump(-1, ' ', false, json::error_handler_t::replace));
        if (auto base = canvas_de(ajustes, "baseWidth", "baseHeight")) return base;
        return canvas_de(ajustes, "outputWidth", "outputHeight");
    } catch (const std::exception& e) {
        plataforma::escribir_linea(" Error al obtener canvas OBS: " + describir(e));
        return std::nullopt;
    }
}

void aplicar_recorte_y_canvas_obs(obs::ClienteWebSocket& c) {
    const auto canvas = obtener_canvas_obs(c);
    if (!canvas || canvas->ancho == 0 || canvas->alto == 0) {
        plataforma::escribir_linea(" No se pudo detectar resolución de OBS. No se aplican bounds.");
        return;
    }
    plataforma::escribir_linea(" Canvas OBS detectado → " + texto_canvas(*canvas));
    try {
        recortar_y_ajustar(c, *canvas);
    } catch (const std::exception& e) {
        plataforma::escribir_linea(" Error al aplicar recorte/canvas en OBS: " + describir(e));
    }
}

void apuntar_captura_obs(obs::ClienteWebSocket& c, Ventana ventana, const std::string& titulo,
                         const std::string& proceso) {
    try {
        const std::string valor =
            hechos::valor_captura(ventana, titulo, plataforma::instancia_ventana(ventana), proceso);
        // Overlay: only this key changes; whatever else the user set on the input stays.
        c.peticion("SetInputSettings", json{{"inputName", SOURCE_NAME},
                                            {"inputSettings", {{hechos::CLAVE_CAPTURA, valor}}},
                                            {"overlay", true}});
        plataforma::escribir_linea(" Captura apuntada a la ventana PiP (" + titulo + ").");
    } catch (const std::exception& e) {
        plataforma::escribir_linea(" Error al apuntar la captura: " + describir(e));
    }
}

// ---- Scanning ------------------------------------------------------------------------------

plataforma::Tamano calcular_pip_maximo(int sw, int sh) {
    // Three quarters in whole numbers: the same truncation as 0.75 * n for screen sizes.
    return plataforma::Tamano{sw * 3 / 4, sh * 3 / 4};
}

namespace {

// One MoveWindow to the target and the rectangle read back, with a line for each. A window
// that did not move is not judged by the size it kept: the move's failure is the failure of
// the work on this window.
plataforma::Rectangulo mover_y_leer(Ventana hwnd, int x, int y, const plataforma::Tamano& t) {
    if (!plataforma::mover_ventana(hwnd, x, y, t.ancho, t.alto)) {
        throw plataforma::ErrorPlataforma("no se pudo mover la ventana " + std::to_string(hwnd));
    }
    plataforma::escribir_linea(" MoveWindow result: True");
    const plataforma::Rectangulo r = plataforma::rectangulo_ventana(hwnd);
    plataforma::escribir_linea(" Conversión aplicada → " + std::to_string(r.ancho()) + "x" +
                               std::to_string(r.alto()));
    return r;
}

}  // namespace

Conversion maximizar_pip(Ventana hwnd) {
    // The primary screen, origin included: with a second monitor to its left or above it does
    // not start at (0, 0), and the target belongs on it, not across the whole desktop.
    const plataforma::Rectangulo area = plataforma::rectangulo_pantalla();
    const plataforma::Tamano pantalla{area.ancho(), area.alto()};
    const plataforma::Tamano objetivo = calcular_pip_maximo(pantalla.ancho, pantalla.alto);
    const int nx = area.izquierda + (pantalla.ancho - objetivo.ancho) / 2;
    const int ny = area.arriba + POSICION_Y;
    plataforma::Rectangulo r = mover_y_leer(hwnd, nx, ny, objetivo);
    // Brought onto the primary monitor from one of another scale, Chrome takes the rectangle
    // that the new DPI suggests (WM_DPICHANGED) instead of the one asked for; asked once more,
    // now on the target's own monitor, it takes the target. A window that Chrome holds at its
    // own limit (a video PiP at 80 % of the work area, in its video's aspect ratio) answers
    // the second move as it did the first: that is the size reached, judged and captured.
    if (r.ancho() != objetivo.ancho || r.alto() != objetivo.alto) {
        r = mover_y_leer(hwnd, nx, ny, objetivo);
    }
    return Conversion{r.ancho(), r.alto(), pantalla.ancho, pantalla.alto};
}

bool EscanerPip::convertir_todas_las_ventanas() {
    obs::ClienteWebSocket& c = cliente_cargado();
    const std::vector<Ventana> ventanas = plataforma::enumerar_ventanas();
    plataforma::escribir_linea(" Revisando " + std::to_string(ventanas.size()) + " ventanas...");
    if (ventanas.empty()) return false;
    if (sigue_confirmada()) return true;
    // The whole list described at once; only the window being tried is asked again.
    for (const plataforma::DescripcionVentana& d : plataforma::describir_ventanas(ventanas)) {
        // The program's own windows are never looked at: on Windows naming them or reading
        // their titles would wait on the GUI thread.
        if (!d.visible || d.minimizada || d.propia) continue;
        try {
            if (probar_ventana(d, c)) return true;
        } catch (const std::exception& e) {
            plataforma::escribir_linea(" Error al procesar ventana: " + describir(e));
        }
    }
    return false;
}

void EscanerPip::un_ciclo(const std::atomic<bool>& grabando, std::stop_token parada) {
    bool hecha = false;
    try {
        convertir_todas_las_ventanas();
        hecha = true;
    } catch (const std::exception& e) {
        plataforma::escribir_linea(" Error en escaneo: " + describir(e));
    } catch (...) {
        plataforma::escribir_linea(" Error en escaneo: fallo desconocido");
    }
    const auto periodo = grabando.load() ? PAUSA_GRABANDO : PAUSA;
    // A failed pass is tried again after its period; after one that worked, nothing is new
    // until the window list or the confirmed window changes, which the platform tells where it
    // can (X11) and looks for after the period where it cannot (Windows).
    if (hecha) {
        plataforma::esperar_cambio_ventanas(pip_hwnd.load(), periodo, parada);
    } else {
        plataforma::dormir(periodo);
    }
}

void EscanerPip::escaneo_continuo(std::stop_token parada, const std::atomic<bool>& grabando) {
    while (!parada.stop_requested()) un_ciclo(grabando, parada);
}

// ---- Loading and the PiP state -------------------------------------------------------------

void EscanerPip::cargar() {
    if (cargada_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> bloqueo(cerrojo_carga_);
    if (cargada_.load(std::memory_order_relaxed)) return;
    // Throws: the scanner stays unloaded, and a window it had confirmed before its connection
    // was lost stays confirmed for the panel's close, which closes it even with OBS gone.
    auto nuevo = crear_cliente(password_, punto_);
    olvidar_pip();
    cliente_ = std::move(nuevo);
    cargada_una_vez_.store(true, std::memory_order_relaxed);
    cargada_.store(true, std::memory_order_release);
}

bool EscanerPip::cargada() const { return cargada_.load(std::memory_order_acquire); }

EstadoPip EscanerPip::leer_estado_pip() {
    // Loaded once is enough: the state outlives a lost connection (see cargar).
    if (!cargada_una_vez_.load(std::memory_order_acquire)) cargar();
    EstadoPip estado;
    estado.detectado = pip_detectado.load();
    estado.hwnd = pip_hwnd.load();
    return estado;
}

obs::ClienteWebSocket& EscanerPip::cliente_cargado() {
    // A lost connection (OBS quit, crashed, was restarted) makes the scanner unloaded again,
    // and this use loads it afresh: a new client, and a PiP state forgotten, so that the
    // window is confirmed and fitted again in the OBS that is there now, which has not seen
    // the fitting. A failed load fails this use like any other, and the next use tries again.
    if (cargada() && !cliente_->comprobar_abierto()) {
        std::lock_guard<std::mutex> bloqueo(cerrojo_carga_);
        cargada_.store(false, std::memory_order_relaxed);
    }
    cargar();
    return *cliente_;
}

void EscanerPip::olvidar_pip() {
    pip_detectado.store(false);
    pip_hwnd.store(0);
    std::lock_guard<std::mutex> bloqueo(cerrojo_confirmada_);
    confirmada_.reset();
}

std::optional<PipConfirmada> EscanerPip::pip_confirmada() const {
    std::lock_guard<std::mutex> bloqueo(cerrojo_confirmada_);
    return confirmada_;
}

// The work on one window, from naming its owner process to fitting the capture item: true
// when it is confirmed as the PiP window.
bool EscanerPip::probar_ventana(const plataforma::DescripcionVentana& d, obs::ClienteWebSocket& c) {
    const Ventana v = d.ventana;
    const std::string proceso = proceso_de(d);
    const std::string& titulo = d.titulo;
    if (titulo_en_blanco(titulo) || !hechos::es_navegador(proceso)) return false;
    // Only a browser's PiP window is resized, by what only it is: the main windows are never
    // touched, even when the user pins one on top.
    if (!hechos::es_ventana_pip(d, proceso, plataforma::tamano_pantalla())) return false;
    plataforma::escribir_linea(" Revisando ventana: " + titulo);
    const Conversion r = maximizar_pip(v);
    if (!(r.aw < r.sw && r.ah < r.sh)) return false;  // it keeps the size it took
    plataforma::escribir_linea(" Confirmado PiP (" + titulo + ", " + std::to_string(r.aw) + "x" +
                               std::to_string(r.ah) + "), escaneo detenido hasta que se cierre.");
    pip_detectado.store(true);
    pip_hwnd.store(v);
    {
        std::lock_guard<std::mutex> bloqueo(cerrojo_confirmada_);
        confirmada_ = PipConfirmada{v, titulo, proceso};
    }
    // The confirmation stands whatever OBS says: a capture left on its old window is still
    // fitted, and the next confirmed window is pointed at again.
    if (plataforma::captura_por_portal(v)) {
        // Told before OBS asks the portal, so that the chooser has its answer when the request
        // comes, and the panel knows meanwhile whether the user must pick the window.
        const bool por_programa = plataforma::elegir_en_portal(v);
        {
            std::lock_guard<std::mutex> bloqueo(cerrojo_confirmada_);
            if (confirmada_) confirmada_->elegir_en_dialogo = !por_programa;
        }
        captura_portal::apuntar(c, v, por_programa);
    } else {
        apuntar_captura_obs(c, v, titulo, proceso);
        aplicar_recorte_y_canvas_obs(c);
    }
    return true;
}

// The start of a pass: true when the confirmed window is still there. A confirmed window that
// has gone, is hidden or is no longer a PiP window (which the presence check would not accept
// either) is forgotten, and the search starts again in the same pass.
bool EscanerPip::sigue_confirmada() {
    const EstadoPip estado{pip_detectado.load(), pip_hwnd.load()};
    if (!estado.confirmado()) return false;
    if (plataforma::es_ventana(estado.hwnd) && plataforma::es_visible(estado.hwnd) &&
        sigue_siendo_pip(estado.hwnd)) {
        plataforma::escribir_linea(" PiP sigue activo, no se maximiza de nuevo.");
        return true;
    }
    plataforma::escribir_linea(" PiP cerrado, reiniciando escaneo...");
    olvidar_pip();
    return false;
}

}  // namespace conversor_pip

// Preloaded (LD_PRELOAD) into the OBS Studio of the real-desktop tests and of the
// demonstration, never installed. OBS renders through EGL only, and its window capture
// (xcomposite_input) turns the window's composite pixmap into a texture with
// eglCreateImage(EGL_NATIVE_PIXMAP_KHR), which Mesa offers only through DRI2/DRI3, that is with
// a DRM device. The test machines have none, so without this every capture stays empty (OBS
// logs "Cannot create EGLImage" and reports a source width of 0). This supplies that one call:
// the pixmap is read with GetImage into a GL texture of our own, and OBS gets an EGLImage of
// that texture (EGL_GL_TEXTURE_2D, which Mesa has). OBS binds the image to its own texture,
// which then shares our texture's storage; we read the pixmap again whenever OBS makes its
// context current (at most every 15 ms), and forget a pixmap once OBS frees it. Every other
// target goes to the real call; window lookup, the composite redirect and resizes stay OBS's.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

// The few GL names used here, so that nothing needs GL's headers or a GL library at link time:
// the functions come from eglGetProcAddress, in whatever context OBS made current.
using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
constexpr GLint GL_LINEAR = 0x2601;
constexpr GLenum GL_RGBA8 = 0x8058;
constexpr GLenum GL_BGRA = 0x80E1;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
constexpr GLenum GL_UNPACK_SKIP_ROWS = 0x0CF3;
constexpr GLenum GL_UNPACK_SKIP_PIXELS = 0x0CF4;
constexpr GLenum GL_PIXEL_UNPACK_BUFFER = 0x88EC;
constexpr GLenum GL_PIXEL_UNPACK_BUFFER_BINDING = 0x88EF;

struct Gl {
    void (*GenTextures)(GLsizei, GLuint*) = nullptr;
    void (*DeleteTextures)(GLsizei, const GLuint*) = nullptr;
    void (*BindTexture)(GLenum, GLuint) = nullptr;
    void (*TexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                       const void*) = nullptr;
    void (*TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                          const void*) = nullptr;
    void (*GetIntegerv)(GLenum, GLint*) = nullptr;
    void (*PixelStorei)(GLenum, GLint) = nullptr;
    void (*BindBuffer)(GLenum, GLuint) = nullptr;
    bool listo = false;
};

using CrearImagen = EGLImage (*)(EGLDisplay, EGLContext, EGLenum, EGLClientBuffer,
                                 const EGLAttrib*);
using HacerActual = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
using ContextoActual = EGLContext (*)();
using DireccionDe = void* (*)(const char*);
using LiberarPixmap = int (*)(Display*, Pixmap);

// The next definition of `nombre` after ours; a library that OBS opened with dlopen (its GL
// back end brings libEGL in that way) is not in that chain, so then the library itself.
void* real(const char* nombre, const char* biblioteca) {
    if (void* f = dlsym(RTLD_NEXT, nombre)) return f;
    void* h = dlopen(biblioteca, RTLD_LAZY | RTLD_GLOBAL);
    return h != nullptr ? dlsym(h, nombre) : nullptr;
}

template <typename F>
F egl(const char* nombre) {
    return reinterpret_cast<F>(real(nombre, "libEGL.so.1"));
}

// One pixmap that OBS made an image of: our texture holding its picture, in OBS's context.
struct Copia {
    EGLContext contexto = EGL_NO_CONTEXT;
    GLuint textura = 0;
    int ancho = 0;
    int alto = 0;
    bool opaca = true;     // depth 24: no alpha of its own, so the picture is made opaque
    bool perdida = false;  // GetImage failed: no more readings, until OBS frees it
};

struct Estado {
    std::mutex cerrojo;
    std::map<uint32_t, Copia> copias;
    std::vector<std::pair<EGLContext, GLuint>> por_borrar;  // freed by OBS, ours to delete
    xcb_connection_t* x = nullptr;
    Gl gl;
    std::chrono::steady_clock::time_point ultima{};
    bool avisar = std::getenv("TAMBOREL_EGL_PIXMAP_AVISOS") != nullptr;
};

Estado& estado() {
    static Estado* e = new Estado;  // never destroyed: OBS's threads may still call in at exit
    return *e;
}

void avisar(const char* formato, uint32_t pixmap, int a = 0, int b = 0) {
    if (!estado().avisar) return;
    std::fprintf(stderr, "egl_pixmap: ");
    std::fprintf(stderr, formato, pixmap, a, b);
    std::fputc('\n', stderr);
}

bool cargar_gl(Gl& gl) {
    if (gl.listo) return true;
    auto direccion = egl<DireccionDe>("eglGetProcAddress");
    if (direccion == nullptr) return false;
    auto f = [&](auto& destino, const char* nombre) {
        destino = reinterpret_cast<std::remove_reference_t<decltype(destino)>>(direccion(nombre));
        return destino != nullptr;
    };
    gl.listo = f(gl.GenTextures, "glGenTextures") && f(gl.DeleteTextures, "glDeleteTextures") &&
               f(gl.BindTexture, "glBindTexture") && f(gl.TexParameteri, "glTexParameteri") &&
               f(gl.TexImage2D, "glTexImage2D") && f(gl.TexSubImage2D, "glTexSubImage2D") &&
               f(gl.GetIntegerv, "glGetIntegerv") && f(gl.PixelStorei, "glPixelStorei") &&
               f(gl.BindBuffer, "glBindBuffer");
    return gl.listo;
}

xcb_connection_t* conexion(Estado& e) {
    if (e.x != nullptr && xcb_connection_has_error(e.x) == 0) return e.x;
    if (e.x != nullptr) xcb_disconnect(e.x);
    e.x = xcb_connect(nullptr, nullptr);
    return e.x;
}

// The unpack state a texture upload depends on, set to plain rows and put back afterwards:
// OBS uploads its own textures with pixel buffers bound and rows of other lengths.
class Desempaque {
  public:
    explicit Desempaque(const Gl& gl) : gl_(gl) {
        gl_.GetIntegerv(GL_TEXTURE_BINDING_2D, &textura_);
        gl_.GetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bufer_);
        for (int i = 0; i < 4; ++i) gl_.GetIntegerv(NOMBRES[i], &valores_[i]);
        gl_.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (int i = 1; i < 4; ++i) gl_.PixelStorei(NOMBRES[i], 0);
    }
    ~Desempaque() {
        for (int i = 0; i < 4; ++i) gl_.PixelStorei(NOMBRES[i], valores_[i]);
        gl_.BindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(bufer_));
        gl_.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textura_));
    }
    Desempaque(const Desempaque&) = delete;
    Desempaque& operator=(const Desempaque&) = delete;

  private:
    static constexpr GLenum NOMBRES[4] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,
                                          GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
    const Gl& gl_;
    GLint textura_ = 0;
    GLint bufer_ = 0;
    GLint valores_[4] = {};
};

// Reads the pixmap's picture into the copy's texture (allocating it at the first reading).
// False when the pixmap can no longer be read.
bool leer(Estado& e, uint32_t pixmap, Copia& c, bool primera) {
    xcb_connection_t* x = conexion(e);
    if (x == nullptr) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        x,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, static_cast<uint16_t>(c.ancho),
                      static_cast<uint16_t>(c.alto), ~0u),
        &error);
    std::free(error);
    if (r == nullptr) return false;
    uint8_t* datos = xcb_get_image_data(r);
    const size_t bytes = static_cast<size_t>(c.ancho) * static_cast<size_t>(c.alto) * 4;
    if (static_cast<size_t>(xcb_get_image_data_length(r)) < bytes) {
        std::free(r);
        return false;
    }
    if (c.opaca) {
        for (size_t i = 3; i < bytes; i += 4) datos[i] = 0xff;
    }
    {
        Desempaque d(e.gl);
        e.gl.BindTexture(GL_TEXTURE_2D, c.textura);
        if (primera) {
            e.gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            e.gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            e.gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(GL_RGBA8), c.ancho, c.alto, 0,
                            GL_BGRA, GL_UNSIGNED_BYTE, datos);
        } else {
            e.gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.ancho, c.alto, GL_BGRA, GL_UNSIGNED_BYTE,
                               datos);
        }
    }
    std::free(r);
    return true;
}

// Called with OBS's context current: deletes what OBS freed, reads every pixmap of that
// context again.
void refrescar(Estado& e, EGLContext actual) {
    if (!cargar_gl(e.gl)) return;
    for (auto it = e.por_borrar.begin(); it != e.por_borrar.end();) {
        if (it->first == actual) {
            e.gl.DeleteTextures(1, &it->second);
            it = e.por_borrar.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [pixmap, c] : e.copias) {
        if (c.contexto != actual || c.perdida) continue;
        if (!leer(e, pixmap, c, false)) {
            c.perdida = true;
            avisar("pixmap 0x%x ya no se puede leer", pixmap);
        }
    }
}

EGLImage imagen_de_pixmap(EGLDisplay pantalla, uint32_t pixmap) {
    Estado& e = estado();
    auto contexto_actual = egl<ContextoActual>("eglGetCurrentContext");
    auto crear = egl<CrearImagen>("eglCreateImage");
    const EGLContext contexto = contexto_actual != nullptr ? contexto_actual() : EGL_NO_CONTEXT;
    if (contexto == EGL_NO_CONTEXT || crear == nullptr || !cargar_gl(e.gl)) return EGL_NO_IMAGE;
    xcb_connection_t* x = conexion(e);
    if (x == nullptr) return EGL_NO_IMAGE;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, pixmap), nullptr);
    if (g == nullptr) {
        avisar("pixmap 0x%x desconocido", pixmap);
        return EGL_NO_IMAGE;
    }
    Copia c;
    c.contexto = contexto;
    c.ancho = g->width;
    c.alto = g->height;
    c.opaca = g->depth != 32;
    std::free(g);
    if (c.ancho == 0 || c.alto == 0) return EGL_NO_IMAGE;
    e.gl.GenTextures(1, &c.textura);
    if (!leer(e, pixmap, c, true)) {
        e.gl.DeleteTextures(1, &c.textura);
        avisar("pixmap 0x%x no se puede leer", pixmap);
        return EGL_NO_IMAGE;
    }
    const EGLAttrib atributos[] = {EGL_GL_TEXTURE_LEVEL, 0, EGL_NONE};
    EGLImage imagen =
        crear(pantalla, contexto, EGL_GL_TEXTURE_2D,
              reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(c.textura)), atributos);
    if (imagen == EGL_NO_IMAGE) {
        e.gl.DeleteTextures(1, &c.textura);
        return EGL_NO_IMAGE;
    }
    // A pixmap id OBS makes an image of twice keeps one copy: the older texture goes.
    auto anterior = e.copias.find(pixmap);
    if (anterior != e.copias.end()) {
        e.por_borrar.emplace_back(anterior->second.contexto, anterior->second.textura);
    }
    e.copias[pixmap] = c;
    avisar("pixmap 0x%x: %dx%d", pixmap, c.ancho, c.alto);
    return imagen;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) EGLImage eglCreateImage(EGLDisplay pantalla,
                                                               EGLContext contexto, EGLenum destino,
                                                               EGLClientBuffer bufer,
                                                               const EGLAttrib* atributos) {
    if (destino == EGL_NATIVE_PIXMAP_KHR) {
        Estado& e = estado();
        std::lock_guard<std::mutex> l(e.cerrojo);
        return imagen_de_pixmap(pantalla,
                                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bufer)));
    }
    static const auto crear = egl<CrearImagen>("eglCreateImage");
    return crear != nullptr ? crear(pantalla, contexto, destino, bufer, atributos) : EGL_NO_IMAGE;
}

__attribute__((visibility("default"))) EGLBoolean eglMakeCurrent(EGLDisplay pantalla,
                                                                 EGLSurface dibujo,
                                                                 EGLSurface lectura,
                                                                 EGLContext contexto) {
    static const auto hacer = egl<HacerActual>("eglMakeCurrent");
    if (hacer == nullptr) return EGL_FALSE;
    const EGLBoolean hecho = hacer(pantalla, dibujo, lectura, contexto);
    if (hecho == EGL_TRUE && contexto != EGL_NO_CONTEXT) {
        Estado& e = estado();
        std::lock_guard<std::mutex> l(e.cerrojo);
        const auto ahora = std::chrono::steady_clock::now();
        if ((!e.copias.empty() || !e.por_borrar.empty()) &&
            ahora - e.ultima >= std::chrono::milliseconds(15)) {
            e.ultima = ahora;
            refrescar(e, contexto);
        }
    }
    return hecho;
}

// OBS frees the capture's pixmap with Xlib when the window goes or changes size; the id may
// then be given to another pixmap, so its copy is forgotten here, its texture deleted later
// with its context current.
__attribute__((visibility("default"))) int XFreePixmap(Display* pantalla, Pixmap pixmap) {
    {
        Estado& e = estado();
        std::lock_guard<std::mutex> l(e.cerrojo);
        auto it = e.copias.find(static_cast<uint32_t>(pixmap));
        if (it != e.copias.end()) {
            e.por_borrar.emplace_back(it->second.contexto, it->second.textura);
            e.copias.erase(it);
            avisar("pixmap 0x%x liberado", static_cast<uint32_t>(pixmap));
        }
    }
    static const auto liberar = reinterpret_cast<LiberarPixmap>(real("XFreePixmap", "libX11.so.6"));
    return liberar != nullptr ? liberar(pantalla, pixmap) : 0;
}

}  // extern "C"

#include "panel/panel_grabacion.h"

#include <QCloseEvent>
#include <QColor>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <thread>

#include "config/idioma.h"
#include "config/recursos.h"
#include "obs/archivo_grabacion.h"
#include "obs/control_obs.h"
#include "obs/estado_grabacion.h"
#include "obs/maquina_grabacion.h"
#include "obs/registro_obs.h"
#include "panel/aviso_guardado.h"
#include "panel/caja_centrada.h"
#include "panel/calculos_panel.h"
#include "panel/puente_obs.h"
#include "pip/conversor_pip.h"
#include "pip/presencia_pip.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace panel_grabacion {

namespace mg = maquina_grabacion;

namespace {

// The bar's grey, as HOJA_PANEL paints its container.
constexpr const char* COLOR_PANEL = "#cccccc";

const char* const HOJA_PANEL = R"(
#contenedorPanel {
    background-color: #cccccc;
    border: 2px solid #cccccc;
    border-radius: 12px;
}
QPushButton {
    background-color: #ff3c3c;
    color: white;
    font-weight: bold;
    font-size: 14px;
    border: none;
    padding: 8px 16px;
    border-radius: 8px;
}
QPushButton:hover {
    background-color: #ff5c5c;
}
QPushButton:pressed {
    background-color: #cc2c2c;
}
)";

// The record button's own sheet narrows only its side padding: with the panel-wide 16 px the
// 122 px button leaves 90 px for its icon and text, and "Grabando" and "Recording" in a bold
// 14 px DejaVu Sans (Linux's usual font) take 105 and 108. The label is centred, so the
// button looks the same; its size and the panel's do not change. While OBS has not yet
// confirmed a start or a stop the button takes no clicks, and looks it.
const char* const HOJA_BOTON_GRABAR = R"(
QPushButton {
    padding: 8px 4px;
}
QPushButton:disabled {
    background-color: #9e3a3a;
}
)";

const char* const HOJA_BOTON_PEQUENO = R"(
QPushButton {
    background-color: transparent;
    border: none;
    border-radius: 8px;
}
QPushButton:hover {
    background-color: #eeeeee;
}
QPushButton:pressed {
    background-color: #dddddd;
}
)";

const char* const HOJA_BOTON_CERRAR = R"(
QPushButton {
    background-color: transparent;
    border: none;
}
QPushButton:hover {
    background-color: #dddddd;
    border-radius: 12px;
}
)";

const char* const HOJA_CAMPO = R"(
QLineEdit {
    background-color: white;
    border: 1px solid #aaaaaa;
    border-radius: 6px;
    padding: 4px;
    font-size: 12px;
}
)";

// A limit field whose text starts nothing: marked until the next start reads it right.
const char* const HOJA_CAMPO_MAL = R"(
QLineEdit {
    border: 2px solid #d01010;
    background-color: #fff0f0;
}
)";
constexpr const char* PROPIEDAD_CAMPO_MAL = "campoMal";

const char* const HOJA_RELOJ = R"(
QLabel {
    background-color: #eeeeee;
    border: 1px solid #aaaaaa;
    border-radius: 6px;
    padding: 4px;
    font-size: 12px;
    color: #333333;
}
)";

constexpr int UN_SEGUNDO_MS = 1000;

QString texto(const char* clave) { return QString::fromStdString(idioma::obtener_texto(clave)); }

QString recurso(const char* nombre) {
    return QString::fromStdString(recursos::obtener_ruta_recurso(nombre));
}

void linea(const std::string& texto_linea) { plataforma::escribir_linea(texto_linea); }

// The one place where a failure that escapes a GUI handler (in practice a failed obs-websocket
// request) ends up: the handler stops at the failing step, the panel and the event loop go on.
template <typename Cuerpo>
void atender(const char* manejador, Cuerpo&& cuerpo) {
    try {
        cuerpo();
    } catch (const std::exception& e) {
        plataforma::escribir_error(std::string("Error en ") + manejador + ": " + e.what());
    }
}

// A button that shows only an icon: a screen reader says its name, and its tip as its
// description.
// What a screen reader says for the record button with this text's key: what a press does
// now, and how the recording stands.
const char* nombre_del_boton(const std::string& clave_boton) {
    if (clave_boton == "boton_grabar") return "nombre_grabar";
    if (clave_boton == "boton_iniciando") return "nombre_iniciando";
    if (clave_boton == "boton_grabando") return "nombre_detener";
    if (clave_boton == "boton_pausada") return "nombre_pausada";
    return "nombre_deteniendo";
}

QPushButton* boton_de_icono(const char* nombre, const char* icono, int lado_icono,
                            const char* tooltip, const char* nombre_accesible) {
    auto* b = new QPushButton;
    b->setObjectName(nombre);
    b->setToolTip(texto(tooltip));
    b->setAccessibleName(texto(nombre_accesible));
    b->setIcon(QIcon(recurso(icono)));
    b->setIconSize(QSize(lado_icono, lado_icono));
    b->setFixedSize(40, 40);
    return b;
}

// Its placeholder ("hh") says little to a screen reader: its accessible name says what it holds.
QLineEdit* crear_campo(const char* nombre, const char* marcador, const char* nombre_accesible) {
    auto* campo = new QLineEdit;
    campo->setObjectName(nombre);
    campo->setAccessibleName(texto(nombre_accesible));
    campo->setPlaceholderText(marcador);
    campo->setFixedWidth(40);
    campo->setStyleSheet(HOJA_CAMPO);
    return campo;
}

// A one-shot timer that is a child of the panel, so that it goes with the panel and can be
// found among its children.
template <typename Accion>
void programar(QWidget* panel, int ms, Accion&& accion) {
    auto* t = new QTimer(panel);
    t->setSingleShot(true);
    QObject::connect(t, &QTimer::timeout, panel, std::forward<Accion>(accion));
    QObject::connect(t, &QTimer::timeout, t, &QObject::deleteLater);
    t->start(ms);
}

// A running timer of the panel, under its name among the panel's children.
QTimer* crear_temporizador(QWidget* panel, const char* nombre) {
    auto* t = new QTimer(panel);
    t->setObjectName(nombre);
    t->setTimerType(Qt::PreciseTimer);
    return t;
}

// Its name goes with the member: a stopped timer waiting for its deletion is not found.
void detener_y_limpiar(QTimer*& temporizador) {
    if (!temporizador) return;
    temporizador->stop();
    temporizador->setObjectName(QString());
    temporizador->deleteLater();
    temporizador = nullptr;
}

}  // namespace

PanelGrabacion::PanelGrabacion(Escaneo escaneo, const std::optional<std::string>& password,
                               const obs::PuntoAcceso& punto)
    : QWidget(nullptr), escaner_(password, punto) {
    grabando = false;
    // The bridge before the connection, whose thread calls it from its first event on.
    auto* puente = new puente_obs::PuenteObs(
        this, {.evento = [this](const obs::Evento& e) { al_evento(e); },
               .perdida = [this](const obs::Perdida&) { entrar(mg::Entrada::conexion_perdida); },
               .vuelta = [this] { entrar(mg::Entrada::conexion_vuelta); }});
    try {
        ws = std::make_unique<control_obs::ControlOBS>(punto.host, punto.puerto, password,
                                                       std::chrono::seconds(10), puente->oyente());
    } catch (const obs::ErrorCliente& e) {
        linea(std::string("Error al conectar con OBS desde ControlOBS: ") + e.what());
        ws.reset();
        delete puente;
        return;
    }
    puente_ = puente;
    crear_contenedor();
    aplicar_ajustes_ventana();
    crear_titulo();
    crear_botones();
    crear_fila();
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(contenedor);
    aviso_guardado_ = new aviso_guardado::AvisoGuardado(this);
    timer_espera_ = new QTimer(this);
    timer_espera_->setObjectName(TIMER_ESPERA);
    timer_espera_->setSingleShot(true);
    connect(timer_espera_, &QTimer::timeout, this, [this] {
        entrar(mg::Entrada::plazo);
        // A phase that outlasts its deadline (OBS does not answer) keeps asking, at the same
        // pace.
        const int plazo = mg::vista(fase_).plazo_ms;
        if (plazo > 0 && !timer_espera_->isActive()) timer_espera_->start(plazo);
    });
    timer_vigilancia_ = new QTimer(this);
    timer_vigilancia_->setObjectName(TIMER_VIGILANCIA);
    connect(timer_vigilancia_, &QTimer::timeout, this, [this] {
        comprobar_registro();
        vigilar_pip();
    });
    // A recording that runs already (the program was ended during one and started again)
    // shows as running, with the time OBS has recorded so far, once OBS has said so.
    pedir("GetRecordStatus", "PanelGrabacion");
    // Placed before it is first shown, so that the window manager maps it there rather than
    // where its own placement puts it (a move that reaches it before it manages the window is
    // undone by that placement); placed again once the frame is known.
    posicionar_sobre_panel_tareas();
    programar(this, 100, [this] { posicionar_sobre_panel_tareas(); });
    programar(this, UN_SEGUNDO_MS, [this] { actualizar_icono(); });
    if (escaneo == Escaneo::en_segundo_plano) {
        hilo_escaneo_ = std::jthread([this](std::stop_token parada) { escaneo_continuo(parada); });
    }
}

// The connection's thread goes first: it calls the bridge, a child that the QWidget's own
// destructor deletes after this body.
PanelGrabacion::~PanelGrabacion() {
    // The sound's worker asks OBS through the connection: its jobs end before it goes.
    trabajo_sonido_.esperar();
    ws.reset();
}

void PanelGrabacion::crear_contenedor() {
    contenedor = new QWidget(this);
    contenedor->setObjectName("contenedorPanel");
    layout_contenedor = new QHBoxLayout(contenedor);
    layout_contenedor->setContentsMargins(0, 0, 0, 0);
}

void PanelGrabacion::aplicar_ajustes_ventana() {
    // Without a compositor a window's clear pixels come out black: the bar is then drawn
    // square, whole in its own grey, instead of rounded on black corners.
    if (plataforma::hay_compositor()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setAutoFillBackground(true);
        QPalette fondo = palette();
        fondo.setColor(QPalette::Window, QColor(COLOR_PANEL));
        setPalette(fondo);
    }
    setWindowTitle(texto("titulo_panel"));
    setWindowIcon(QIcon(recurso("tamborel.ico")));
    setFixedSize(600, 85);
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    _posicion_click.reset();
}

void PanelGrabacion::crear_titulo() {
    auto* imagen = new QLabel;
    // No taller than the panel's row leaves it (47 px), so that its tile is never cut off.
    imagen->setPixmap(QPixmap(recurso("tamborel.png"))
                          .scaled(46, 46, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout_titulo = new QHBoxLayout;
    layout_titulo->setContentsMargins(0, 0, 0, 0);
    layout_titulo->setSpacing(4);
    layout_titulo->addStretch();
    layout_titulo->addWidget(imagen, 0, Qt::AlignVCenter);
    layout_titulo->addStretch();
}

void PanelGrabacion::crear_botones() {
    boton = new QPushButton(texto("boton_grabar"));
    boton->setObjectName(BOTON_GRABAR);
    boton->setToolTip(texto("tooltip_grabar"));
    boton->setAccessibleName(texto("nombre_grabar"));
    // Its tip names the window that is recorded, as it is when the user looks.
    boton->installEventFilter(this);
    boton->setIcon(QIcon(recurso("tamborel.png")));
    boton->setIconSize(QSize(24, 24));
    boton->setMinimumWidth(122);
    boton->setMaximumWidth(122);
    boton->setFixedHeight(40);
    boton->setStyleSheet(HOJA_BOTON_GRABAR);
    connect(boton, &QPushButton::clicked, this, [this] { toggle_grabacion(); });

    boton_ayuda = boton_de_icono(BOTON_AYUDA, "ayuda.png", 30, "tooltip_ayuda", "nombre_ayuda");
    boton_ayuda->setStyleSheet(HOJA_BOTON_PEQUENO);
    connect(boton_ayuda, &QPushButton::clicked, this, [this] { abrir_ayuda_pdf(); });

    boton_cerrar = boton_de_icono(BOTON_CERRAR, "cerrar.png", 30, "tooltip_cerrar", "nombre_cerrar");
    boton_cerrar->setStyleSheet(HOJA_BOTON_CERRAR);
    connect(boton_cerrar, &QPushButton::clicked, this, &QWidget::close);

    setStyleSheet(plataforma::hay_compositor()
                      ? QString(HOJA_PANEL)
                      : QString(HOJA_PANEL) + "#contenedorPanel { border-radius: 0px; }");

    boton_minimizar = boton_de_icono(BOTON_MINIMIZAR, "minimizar.png", 23, "tooltip_minimizar",
                                     "nombre_minimizar");
    boton_minimizar->setStyleSheet(HOJA_BOTON_PEQUENO);
    connect(boton_minimizar, &QPushButton::clicked, this, &QWidget::showMinimized);
}

void PanelGrabacion::crear_fila() {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(5);
    layout->addLayout(layout_titulo);
    campo_horas = crear_campo(CAMPO_HORAS, "hh", "nombre_horas");
    campo_minutos = crear_campo(CAMPO_MINUTOS, "mm", "nombre_minutos");
    campo_segundos = crear_campo(CAMPO_SEGUNDOS, "ss", "nombre_segundos");
    // Enter in a field, where the limit has just been typed, presses the record button: a
    // button that waits for OBS takes no press.
    for (QLineEdit* campo : {campo_horas, campo_minutos, campo_segundos}) {
        connect(campo, &QLineEdit::returnPressed, boton, &QPushButton::click);
    }
    reloj_duracion = new QLabel;
    reloj_duracion->setObjectName(RELOJ_DURACION);
    poner_reloj(0);
    reloj_duracion->setAlignment(Qt::AlignCenter);
    reloj_duracion->setFixedSize(80, 28);
    reloj_duracion->setStyleSheet(HOJA_RELOJ);
    for (QWidget* w : std::initializer_list<QWidget*>{campo_horas, campo_minutos, campo_segundos,
                                                      boton, reloj_duracion, boton_ayuda,
                                                      boton_minimizar, boton_cerrar}) {
        layout->addWidget(w);
    }
    layout_contenedor->addLayout(layout);
}

void PanelGrabacion::poner_reloj(std::int64_t segundos) {
    const QString tiempo = QString::fromStdString(calculos_panel::texto_reloj(segundos));
    reloj_duracion->setText(tiempo);
    // A screen reader reads the label by its name: the time goes into it, with what it is.
    reloj_duracion->setAccessibleName(texto("nombre_reloj").replace("{tiempo}", tiempo));
}

void PanelGrabacion::posicionar_sobre_panel_tareas() {
    // Qt's primary screen, origin included: a second monitor to its left or above puts it away
    // from (0, 0) on the desktop.
    const QRect pantalla = QGuiApplication::primaryScreen()->geometry();
    const QRect marco = frameGeometry();
    const auto p = calculos_panel::posicion_sobre_panel_tareas(pantalla.width(), pantalla.height(),
                                                               marco.width(), marco.height());
    move(pantalla.x() + p.x, pantalla.y() + p.y);
}

// The icon follows the phase: the recording's while OBS records, the idle one otherwise.
void PanelGrabacion::actualizar_icono() {
    if (!ws) return;
    boton->setIcon(
        QIcon(recurso(mg::vista(fase_).icono ? mg::vista(fase_).icono : "rec_icon.png")));
}

void PanelGrabacion::programar_icono() {
    programar(this, UN_SEGUNDO_MS, [this] { actualizar_icono(); });
}

// ---- Dragging: the bar has no title bar, so a left-button drag anywhere on it moves it.

void PanelGrabacion::mousePressEvent(QMouseEvent* evento) {
    if (evento->button() != Qt::LeftButton) return;
    _posicion_click = evento->globalPosition().toPoint() - frameGeometry().topLeft();
    evento->accept();
}

void PanelGrabacion::mouseMoveEvent(QMouseEvent* evento) {
    if (evento->buttons() != Qt::LeftButton || !_posicion_click) return;
    move(evento->globalPosition().toPoint() - *_posicion_click);
    evento->accept();
}

void PanelGrabacion::mouseReleaseEvent(QMouseEvent* evento) {
    _posicion_click.reset();
    evento->accept();
}

// ---- Recording control. OBS's output is the truth: the button, the clock and the countdown
// follow what it reports (its events on the panel's connection, its answers), through the
// recording's phase, not what the panel asked of it. Nothing here waits for OBS.

void PanelGrabacion::toggle_grabacion() {
    if (!ws) {
        linea(" WebSocket no disponible. No se puede grabar.");
        return;
    }
    // A press while a start or a stop is in flight means nothing: the phase says so.
    if (mg::transicion(fase_, mg::Entrada::pulsar).acciones.vacia()) return;
    if (fase_ == Fase::inactiva) {
        if (!leer_limite_pedido()) return;
        if (!pip_activo()) {
            mostrar_aviso_pip();
            return;
        }
    }
    entrar(mg::Entrada::pulsar);
}

void PanelGrabacion::detener_grabacion_por_tiempo() {
    if (!ws) return;
    entrar(mg::Entrada::limite);
}

void PanelGrabacion::entrar(mg::Entrada entrada) { entrar(entrada, Contexto{}); }

void PanelGrabacion::entrar(mg::Entrada entrada, const Contexto& contexto) {
    const Fase antes = fase_;
    if (entrada == mg::Entrada::obs_deteniendo && (antes == Fase::grabando || antes == Fase::pausada)) {
        parada_en_obs_ = true;
    }
    const mg::Paso paso = mg::transicion(antes, entrada);
    poner_fase(paso.fase);
    ejecutar(paso, entrada, antes, contexto);
}

// Everything the panel shows of a phase, in one place.
void PanelGrabacion::poner_fase(Fase fase) {
    const bool cambia = fase != fase_;
    fase_ = fase;
    const mg::Vista v = mg::vista(fase);
    grabando = v.grabando;
    if (!cambia) return;
    ++generacion_;
    if (fase == Fase::inactiva || fase == Fase::cerrada) restaurar_sonido();
    boton->setText(texto(v.boton));
    boton->setAccessibleName(texto(nombre_del_boton(v.boton)));
    boton->setEnabled(!v.ocupado);
    if (v.plazo_ms > 0) {
        timer_espera_->start(v.plazo_ms);
    } else {
        timer_espera_->stop();
    }
    // OBS's log is read while a start is awaited (OBS 29 refuses a start it cannot write
    // without any event), the PiP window watched while OBS records.
    const bool vigilar = fase == Fase::iniciando || fase == Fase::grabando || fase == Fase::pausada;
    if (vigilar && !timer_vigilancia_->isActive()) timer_vigilancia_->start(VIGILANCIA_MS);
    if (!vigilar) timer_vigilancia_->stop();
    if (fase != Fase::grabando && fase != Fase::pausada) {
        pip_grabado_ = 0;
        pip_perdido_ = false;
    }
}

void PanelGrabacion::ejecutar(const mg::Paso& paso, mg::Entrada entrada, Fase antes,
                              const Contexto& c) {
    using mg::Accion;
    const mg::Acciones& a = paso.acciones;
    if (a.tiene(Accion::linea_error)) {
        plataforma::escribir_error(std::string("Error en ") + c.manejador + ": " + c.error);
    }
    if (a.tiene(Accion::quitar_nota)) aviso_guardado_->ocultar();
    if (a.tiene(Accion::pedir_inicio)) {
        marca_registro_ = registro_obs::marcar();
        ruta_grabacion_.clear();
        ruta_parada_.clear();
        preparar_sonido_y_pedir_inicio();
        // Timers left from a recording that ended in OBS itself would tick on beside the new ones.
        detener_temporizadores();
    }
    if (a.tiene(Accion::pedir_parada)) {
        pedir("StopRecord", paso.fase == Fase::deteniendo_limite ? "detener_grabacion_por_tiempo"
                                                                 : "toggle_grabacion");
    }
    if (a.tiene(Accion::pedir_estado)) pedir("GetRecordStatus", "atender_obs");
    if (a.tiene(Accion::parar_reloj)) detener_temporizadores();
    if (a.tiene(Accion::linea_parada_usuario)) {
        linea("Grabación detenida por el usuario.");
        for (QLineEdit* campo : {campo_horas, campo_minutos, campo_segundos}) campo->show();
        for (QLineEdit* campo : {campo_horas, campo_minutos, campo_segundos}) campo->setText("");
    }
    if (a.tiene(Accion::linea_parada_limite))
        linea(" Grabación detenida automáticamente por tiempo.");
    if (a.tiene(Accion::linea_guardado) && !ruta_parada_.empty()) {
        linea(" Grabación guardada en " + ruta_parada_);
    }
    if (a.tiene(Accion::sigue_grabando)) {
        linea(" OBS no confirmó que detuvo la grabación: sigue grabando.");
        aviso_guardado_->mostrar_nota(texto("nota_parada_sin_confirmar"));
    }
    if (a.tiene(Accion::adoptar)) {
        limite_pedido_ = 0;
        if (!a.tiene(Accion::sigue_grabando)) {
            linea(" OBS ya estaba grabando (" +
                  calculos_panel::texto_reloj(c.duracion_ms / UN_SEGUNDO_MS) + ").");
        }
    }
    if (a.tiene(Accion::empezar_reloj)) {
        empezar_reloj(c.duracion_ms);
        if (!c.ruta.empty()) ruta_grabacion_ = c.ruta;
    }
    if (a.tiene(Accion::pausar_reloj)) pausar_reloj();
    if (a.tiene(Accion::reanudar_reloj)) reanudar_reloj();
    if (a.tiene(Accion::nota_pausa)) {
        linea(" OBS pausó la grabación.");
        aviso_guardado_->mostrar_nota(texto("nota_pausada"));
    }
    if (a.tiene(Accion::reanudar_reloj)) linea(" OBS reanudó la grabación.");
    if (a.tiene(Accion::linea_archivo) && !c.ruta.empty()) {
        ruta_grabacion_ = c.ruta;
        linea(" OBS sigue la grabación en " + c.ruta);
    }
    if (a.tiene(Accion::nota_pip_perdida)) {
        linea(" La ventana PiP se cerró durante la grabación.");
        aviso_guardado_->mostrar_nota(texto("nota_pip_cerrado"));
    }
    if (a.tiene(Accion::nota_pip_nueva)) {
        linea(" Nueva ventana PiP capturada durante la grabación.");
        aviso_guardado_->ocultar();
    }
    if (a.tiene(Accion::nota_sin_respuesta)) {
        aviso_guardado_->mostrar_nota(
            texto(paso.fase == Fase::inactiva ? "nota_obs_no_responde" : "nota_obs_no_contesta"));
    }
    if (paso.final) terminar(*paso.final, entrada, antes, c);
    if (a.tiene(Accion::linea_cierre_tarde))
        linea(" OBS no terminó de detener la grabación a tiempo.");
    if (a.tiene(Accion::cerrar_panel)) cerrar_al_fin();
}

// The start the panel asks for, said as it is sent: the panel's own word, whether OBS takes it
// at once, late (busy, hung) or never.
void PanelGrabacion::anunciar_inicio() {
    linea("Grabación iniciada manualmente desde el panel (PiP confirmado).");
    if (const auto pip = escaner_.pip_confirmada()) {
        linea(" Ventana PiP grabada: " + pip->titulo + " (" + pip->proceso + ")");
    }
}

void PanelGrabacion::pedir(const std::string& tipo, const char* manejador) {
    const std::uint64_t generacion = generacion_;
    ++en_curso_;
    ws->enviar(
        tipo, obs::json::object(),
        puente_->en_gui([this, tipo, manejador, generacion](const control_obs::Respuesta& r) {
            --en_curso_;
            al_responder(tipo, manejador, generacion, r);
        }));
}

void PanelGrabacion::preparar_sonido_y_pedir_inicio() {
    const auto pip = escaner_.pip_confirmada();
    if (!pip) {
        pedir("StartRecord", "toggle_grabacion");
        anunciar_inicio();
        return;
    }
    plataforma::Pid navegador = 0;
    std::string valor;
    try {
        navegador = plataforma::pid_de_ventana(pip->ventana);
        valor = hechos::valor_captura(pip->ventana, pip->titulo,
                                      plataforma::instancia_ventana(pip->ventana), pip->proceso);
    } catch (const std::exception& e) {
        linea(std::string(" Sonido de la grabación: el propio de OBS (") + e.what() + ").");
        aviso_guardado_->mostrar_nota(texto("nota_sonido_fallo"));
        pedir("StartRecord", "toggle_grabacion");
        anunciar_inicio();
        return;
    }
    const std::uint64_t generacion = generacion_;
    ++en_curso_;
    sonido_tomado_ = true;
    inicio_en_espera_ = true;
    // The start's deadline counts from StartRecord, once the sound is ready (below).
    timer_espera_->stop();
    trabajo_sonido_.encolar([this, ventana = pip->ventana, navegador, valor, generacion] {
        const auto inicio = sonido_.preparar(ventana, navegador, valor);
        puente_->a_la_cola([this, nota = inicio.nota, generacion] {
            --en_curso_;
            inicio_en_espera_ = false;
            // The start was given up meanwhile (the close): nothing to start; the put-back
            // that the phase queued follows this preparation.
            if (generacion != generacion_) return;
            if (!nota.empty()) aviso_guardado_->mostrar_nota(texto(nota.c_str()));
            // OBS's word on the start is awaited from now: the preparation's time (a busy OBS
            // answers its requests late too) is not the start's.
            timer_espera_->start(mg::vista(fase_).plazo_ms);
            pedir("StartRecord", "toggle_grabacion");
            anunciar_inicio();
        });
    });
}

void PanelGrabacion::restaurar_sonido() {
    if (!sonido_tomado_) return;
    sonido_tomado_ = false;
    trabajo_sonido_.encolar([this] { sonido_.restaurar(); });
}

void PanelGrabacion::terminar_sonido() {
    trabajo_sonido_.esperar();
    sonido_.restaurar();
}

// An answer counts for the phase it was asked in: once OBS's word has moved the phase on, a
// late one says nothing new.
void PanelGrabacion::al_responder(const std::string& tipo, const char* manejador,
                                  std::uint64_t generacion, const control_obs::Respuesta& r) {
    if (generacion != generacion_) return;
    Contexto c;
    c.manejador = manejador;
    if (r.error) {
        using Tipo = obs::ErrorPeticion::Tipo;
        c.error = r.error->what();
        if (tipo == "StopRecord" && r.error->tipo() == Tipo::rechazada &&
            r.error->codigo() == 501) {
            entrar(mg::Entrada::no_grababa, c);
        } else {
            entrar(r.error->tipo() == Tipo::rechazada        ? mg::Entrada::rechazada
                   : r.error->tipo() == Tipo::tiempo_agotado ? mg::Entrada::sin_respuesta
                                                             : mg::Entrada::sin_conexion,
                   c);
        }
        return;
    }
    if (tipo == "StartRecord") {
        programar_icono();
    } else if (tipo == "GetRecordStatus") {
        const auto estado = estado_grabacion::leer_estado(r.datos);
        // Asked while the start still waits for the sound (the connection came back in
        // between): OBS not recording yet says nothing of a start it has not been sent.
        if (!estado.activa && inicio_en_espera_) return;
        c.duracion_ms = estado.duracion_ms;
        entrar(estado.activa ? mg::Entrada::obs_graba : mg::Entrada::obs_no_graba, c);
    } else if (tipo == "StopRecord") {
        ruta_parada_ = ruta_de(r.datos);
        entrar(mg::Entrada::parada_aceptada, c);
    }
}

// ---- OBS's word.

void PanelGrabacion::atender_obs() {
    if (!ws) return;
    QCoreApplication::sendPostedEvents(puente_, QEvent::MetaCall);
    comprobar_registro();
    vigilar_pip();
}

void PanelGrabacion::al_evento(const obs::Evento& evento) {
    using estado_grabacion::Salida;
    Contexto c;
    if (const auto archivo = estado_grabacion::leer_archivo_nuevo(evento)) {
        c.ruta = *archivo;
        entrar(mg::Entrada::obs_archivo, c);
        return;
    }
    const auto cambio = estado_grabacion::leer_evento(evento);
    if (!cambio) return;
    c.ruta = cambio->ruta;
    switch (cambio->salida) {
        case Salida::iniciando:
            entrar(mg::Entrada::obs_iniciando, c);
            break;
        case Salida::iniciada:
            if (!cambio->ruta.empty()) ruta_grabacion_ = cambio->ruta;
            entrar(mg::Entrada::obs_iniciada, c);
            break;
        case Salida::deteniendo:
            entrar(mg::Entrada::obs_deteniendo, c);
            break;
        case Salida::detenida:
            entrar(mg::Entrada::obs_detenida, c);
            break;
        case Salida::pausada:
            entrar(mg::Entrada::obs_pausada, c);
            break;
        case Salida::reanudada:
            entrar(mg::Entrada::obs_reanudada, c);
            break;
        case Salida::otra:
            break;
    }
}

void PanelGrabacion::comprobar_registro() {
    if (fase_ != Fase::iniciando) return;
    Contexto c;
    c.motivo = motivo_registro(c.linea_motivo);
    if (!c.motivo.isEmpty()) entrar(mg::Entrada::motivo_en_registro, c);
}

// ---- The four ends of a recording: one row each of the machine's table of ends, and the
// line each writes.

void PanelGrabacion::terminar(mg::Final final, mg::Entrada entrada, Fase antes, const Contexto& c) {
    const mg::DatosFinal& fila = mg::datos_final(final);
    detener_temporizadores();
    // Whatever ended this recording, the next one starts without OBS's stop press.
    struct Olvidar {
        bool& parada;
        ~Olvidar() { parada = false; }
    } olvidar{parada_en_obs_};
    std::string ruta = c.ruta;
    QString nota;
    bool sin_disco = false;
    switch (final) {
        case mg::Final::fallo_inicio: {
            std::string linea_motivo = c.linea_motivo;
            QString motivo = c.motivo;
            if (motivo.isEmpty()) {
                motivo =
                    entrada == mg::Entrada::obs_no_graba
                        ? motivo_o("motivo_sin_confirmar", "sin confirmación de OBS", linea_motivo)
                        : motivo_o("motivo_desconocido", "sin motivo", linea_motivo);
            }
            linea(" OBS no inició la grabación: " + linea_motivo);
            nota = texto(fila.nota).replace("{motivo}", motivo);
            ruta.clear();
            break;
        }
        case mg::Final::parada: {
            if (ruta.empty()) ruta = ruta_parada_;
            if (archivo_utilizable(ruta)) {
                linea(" Grabación guardada en " + ruta);
            } else {
                linea(" OBS no escribió ningún archivo utilizable" +
                      (ruta.empty() ? "" : " en " + ruta) + ".");
                nota = texto(fila.nota);
                ruta.clear();
            }
            break;
        }
        case mg::Final::detenida_por_obs: {
            if (ruta.empty()) ruta = ruta_grabacion_;
            std::string linea_motivo;
            const QString motivo = motivo_o("motivo_desconocido", "", linea_motivo);
            sin_disco = motivo == texto("motivo_disco");
            const bool en_obs = parada_en_obs_ && linea_motivo.empty();
            if (en_obs) {
                linea(" La grabación se detuvo desde OBS.");
            } else {
                linea(" OBS detuvo la grabación por su cuenta" +
                      (linea_motivo.empty() ? std::string(".") : ": " + linea_motivo));
            }
            if (archivo_utilizable(ruta)) {
                linea(" Grabación guardada en " + ruta);
            } else {
                ruta.clear();
            }
            nota = en_obs ? texto("nota_detenida_en_obs")
                          : texto(fila.nota).replace("{motivo}", motivo);
            break;
        }
        case mg::Final::conexion_perdida: {
            const std::string tiempo = calculos_panel::texto_reloj(segundos_duracion);
            linea(" Se perdió la conexión con OBS durante la grabación (" + tiempo + ")" +
                  (ruta_grabacion_.empty() ? std::string(".") : ": " + ruta_grabacion_));
            nota = texto(ruta_grabacion_.empty() ? fila.nota : "nota_conexion_perdida_archivo");
            nota.replace("{tiempo}", QString::fromStdString(tiempo));
            nota.replace("{nombre}", QFileInfo(QString::fromStdString(ruta_grabacion_)).fileName());
            ruta.clear();
            boton->setIcon(QIcon(recurso("rec_icon.png")));
            break;
        }
    }
    // The limit's beep says the recording is over: once OBS has said so.
    if (fila.pitido_del_limite && antes == Fase::deteniendo_limite) {
        try {
            plataforma::pitido();
        } catch (const plataforma::ErrorPlataforma& e) {
            linea(std::string(" Error al reproducir sonido: ") + e.what());
        }
    }
    if (fila.barrido) cerrar_ventanas_pip();
    const auto incompleto = ruta.empty() ? std::nullopt : guardado_incompleto(ruta, sin_disco);
    if (incompleto) {
        aviso_guardado_->mostrar_nota_incompleta(nota, ruta, *incompleto);
    } else if (nota.isEmpty()) {
        aviso_guardado_->mostrar(ruta);
    } else {
        aviso_guardado_->mostrar_nota(nota, ruta);
    }
    if (fila.refresco_icono) programar_icono();
}

// A file that holds less than OBS recorded, by what the file itself holds: OBS stopped for a
// full disk, or the file is more than two seconds shorter than the clock, which counts what OBS
// recorded. Its length, with a line; nothing for a whole file or one whose length cannot be
// read (not Matroska).
std::optional<std::int64_t> PanelGrabacion::guardado_incompleto(const std::string& ruta,
                                                                bool sin_disco) {
    const auto ms = archivo_grabacion::duracion_mkv_ms(ruta);
    const std::int64_t grabado_ms = segundos_duracion * UN_SEGUNDO_MS;
    if (!ms || (!sin_disco && *ms + 2 * UN_SEGUNDO_MS >= grabado_ms)) return std::nullopt;
    linea(" La grabación está incompleta: el archivo guarda " + std::to_string(*ms) + " ms de " +
          calculos_panel::texto_reloj(segundos_duracion) + " grabados.");
    return ms;
}

// The PiP window of a recording is the one the scanner confirmed; it may close (the user, the
// browser) while OBS goes on recording, and another may come, which the scanner confirms and
// points the capture at.
void PanelGrabacion::vigilar_pip() {
    if (fase_ != Fase::grabando && fase_ != Fase::pausada) return;
    const plataforma::Ventana confirmada =
        escaner_.pip_detectado.load() ? escaner_.pip_hwnd.load() : plataforma::Ventana{0};
    if (pip_grabado_ != 0 && !pip_perdido_ &&
        (!plataforma::es_ventana(pip_grabado_) || !plataforma::es_visible(pip_grabado_))) {
        pip_perdido_ = true;
        entrar(mg::Entrada::pip_perdida);
    }
    if (confirmada != 0 && confirmada != pip_grabado_ && plataforma::es_ventana(confirmada) &&
        plataforma::es_visible(confirmada)) {
        const bool reemplazo = pip_perdido_;
        pip_grabado_ = confirmada;
        pip_perdido_ = false;
        entrar(reemplazo ? mg::Entrada::pip_reemplazada : mg::Entrada::pip_confirmada);
    }
}

void PanelGrabacion::detener_temporizadores() {
    detener_y_limpiar(temporizador_grabacion);
    detener_y_limpiar(timer_visual);
    detener_y_limpiar(timer_duracion);
}

void PanelGrabacion::empezar_reloj(std::int64_t transcurridos_ms) {
    detener_temporizadores();
    iniciar_temporizadores(limite_pedido_, transcurridos_ms / UN_SEGUNDO_MS);
    boton->setIcon(QIcon(recurso("rec_icon_grabando.png")));
}

// While OBS is paused it records nothing: the clock, the countdown and the limit wait.
void PanelGrabacion::pausar_reloj() {
    if (timer_duracion) timer_duracion->stop();
    if (timer_visual) timer_visual->stop();
    if (temporizador_grabacion) {
        restante_limite_ms_ = std::max(0, temporizador_grabacion->remainingTime());
        temporizador_grabacion->stop();
    }
}

void PanelGrabacion::reanudar_reloj() {
    if (timer_duracion) timer_duracion->start(UN_SEGUNDO_MS);
    if (timer_visual) timer_visual->start(UN_SEGUNDO_MS);
    if (temporizador_grabacion)
        temporizador_grabacion->start(static_cast<int>(restante_limite_ms_));
}

std::string PanelGrabacion::ruta_de(const obs::json& respuesta) {
    const auto ruta = respuesta.find("outputPath");
    if (ruta == respuesta.end() || !ruta->is_string()) return {};
    return ruta->get<std::string>();
}

bool PanelGrabacion::archivo_utilizable(const std::string& ruta) {
    if (ruta.empty()) return false;
    const QFileInfo archivo(QString::fromStdString(ruta));
    return archivo.isFile() && archivo.size() > 0;
}

bool PanelGrabacion::leer_limite_pedido() {
    using calculos_panel::Lectura;
    const auto limite = calculos_panel::leer_limite(campo_horas->text().toStdString(),
                                                    campo_minutos->text().toStdString(),
                                                    campo_segundos->text().toStdString());
    if (limite.lectura == Lectura::invalida || limite.lectura == Lectura::negativa) {
        linea(" Ingresa valores numéricos válidos en hh, mm y ss.");
        QString campos;
        const char* nombres[] = {"hh", "mm", "ss"};
        for (int i = 0; i < 3; ++i) {
            if (limite.campos[i] != limite.lectura) continue;
            campos += (campos.isEmpty() ? "" : ", ") + QString(nombres[i]);
        }
        const char* motivo =
            limite.lectura == Lectura::negativa ? "campo_negativo" : "campo_no_numero";
        marcar_campos(limite.campos, texto(motivo).replace("{campo}", campos));
        return false;
    }
    if (limite.lectura == Lectura::demasiado_grande) {
        const std::string maximo =
            calculos_panel::texto_reloj(calculos_panel::LIMITE_MAXIMO_SEGUNDOS);
        linea(" Límite demasiado grande (como mucho " + maximo + "): no se inicia la grabación.");
        marcar_campos(
            limite.campos,
            texto("limite_demasiado_grande").replace("{maximo}", QString::fromStdString(maximo)));
        return false;
    }
    marcar_campos({Lectura::valida, Lectura::valida, Lectura::valida}, {});
    limite_pedido_ = limite.total;
    return true;
}

void PanelGrabacion::marcar_campos(const std::array<calculos_panel::Lectura, 3>& lecturas,
                                   const QString& motivo) {
    QLineEdit* campos[] = {campo_horas, campo_minutos, campo_segundos};
    for (int i = 0; i < 3; ++i) {
        const bool mal = lecturas[i] != calculos_panel::Lectura::valida;
        campos[i]->setProperty(PROPIEDAD_CAMPO_MAL, mal);
        campos[i]->setStyleSheet(mal ? QString(HOJA_CAMPO) + HOJA_CAMPO_MAL : QString(HOJA_CAMPO));
        campos[i]->setToolTip(mal ? motivo : QString());
    }
    if (!motivo.isEmpty()) aviso_guardado_->mostrar_nota(motivo);
}

void PanelGrabacion::iniciar_temporizadores(std::int64_t total, std::int64_t transcurridos) {
    if (total > 0) {
        // Qt's default coarse timers may fire up to 5% early: on a one-hour limit that is
        // three minutes of recording lost. The limit and its two tickers keep to the clock.
        temporizador_grabacion = crear_temporizador(this, TEMPORIZADOR_GRABACION);
        temporizador_grabacion->setSingleShot(true);
        connect(temporizador_grabacion, &QTimer::timeout, this,
                [this] { detener_grabacion_por_tiempo(); });
        temporizador_grabacion->start(static_cast<int>((total + 1) * UN_SEGUNDO_MS));
        segundos_restantes = total;
        timer_visual = crear_temporizador(this, TIMER_VISUAL);
        connect(timer_visual, &QTimer::timeout, this, [this] { actualizar_campo_temporizador(); });
        timer_visual->start(UN_SEGUNDO_MS);
    }
    segundos_duracion = transcurridos;
    if (transcurridos > 0) {
        poner_reloj(transcurridos);
    }
    timer_duracion = crear_temporizador(this, TIMER_DURACION);
    connect(timer_duracion, &QTimer::timeout, this, [this] { actualizar_reloj_duracion(); });
    timer_duracion->start(UN_SEGUNDO_MS);
}

QString PanelGrabacion::motivo_registro(std::string& linea_motivo) const {
    const auto motivo = registro_obs::motivo_desde(marca_registro_);
    if (!motivo) return {};
    linea_motivo = motivo->linea;
    switch (motivo->causa) {
        case registro_obs::Causa::carpeta:
            return texto("motivo_carpeta");
        case registro_obs::Causa::disco:
            return texto("motivo_disco");
        case registro_obs::Causa::otra:
            break;
    }
    return texto("motivo_obs").replace("{linea}", QString::fromStdString(motivo->linea));
}

QString PanelGrabacion::motivo_o(const char* clave, const char* linea_defecto,
                                 std::string& linea_motivo) const {
    const QString motivo = motivo_registro(linea_motivo);
    if (!motivo.isEmpty()) return motivo;
    linea_motivo = linea_defecto;
    return texto(clave);
}

void PanelGrabacion::mostrar_aviso_pip() {
    caja_centrada::CajaCentrada caja(screen()->geometry());
    caja.setWindowTitle(texto("pip_no_detectado_titulo"));
    // On a Wayland desktop the likeliest cause is a browser running as a native Wayland client,
    // whose windows neither this program nor OBS can see: the box says how to run it instead.
    caja.setText(texto(plataforma::sesion_wayland() ? "pip_no_detectado_wayland"
                                                    : "pip_no_detectado_mensaje"));
    caja.setIcon(QMessageBox::Warning);
    caja.exec();
}

void PanelGrabacion::actualizar_campo_temporizador() {
    --segundos_restantes;
    if (segundos_restantes <= 0) {
        detener_y_limpiar(timer_visual);
        for (QLineEdit* campo : {campo_horas, campo_minutos, campo_segundos}) campo->setText("");
        for (QLineEdit* campo : {campo_horas, campo_minutos, campo_segundos}) campo->show();
        return;
    }
    const auto p = calculos_panel::partes(segundos_restantes);
    campo_horas->setText(QString::fromStdString(calculos_panel::dos_digitos(p.horas)));
    campo_minutos->setText(QString::fromStdString(calculos_panel::dos_digitos(p.minutos)));
    campo_segundos->setText(QString::fromStdString(calculos_panel::dos_digitos(p.segundos)));
}

void PanelGrabacion::actualizar_reloj_duracion() {
    ++segundos_duracion;
    poner_reloj(segundos_duracion);
}

bool PanelGrabacion::pip_activo() { return presencia_pip::pip_activo(); }

// The record button's clicks, and its tip: two browsers may each show a PiP window; the
// scanner fitted one of them and the capture follows that one. The tip says which, read when
// it is about to show.
bool PanelGrabacion::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == boton && evento->type() == QEvent::ToolTip) {
        QString tip = texto("tooltip_grabar");
        if (const auto pip = escaner_.pip_confirmada()) {
            tip += "\n" + texto("tooltip_ventana_pip")
                              .replace("{ventana}", QString::fromStdString(pip->titulo + " (" +
                                                                           pip->proceso + ")"));
        }
        boton->setToolTip(tip);
    }
    return QWidget::eventFilter(objeto, evento);
}

void PanelGrabacion::cerrar_ventanas_pip() { presencia_pip::cerrar_ventanas_pip(); }

void PanelGrabacion::escaneo_continuo(std::stop_token parada) {
    escaner_.escaneo_continuo(parada, grabando);
}

// ---- Closing and help.

// Closing is a phase: during a recording the close asks OBS to stop and the window stays,
// busy, until OBS's STOPPED or the phase's deadline; then the closing sweep, and the window
// closes. Nothing here waits for OBS.
void PanelGrabacion::closeEvent(QCloseEvent* evento) {
    if (!ws) {
        barrido_de_cierre();
        evento->accept();
        return;
    }
    if (fase_ != Fase::cerrada) {
        en_cierre_ = true;
        entrar(mg::Entrada::cerrar);
        en_cierre_ = false;
    }
    if (fase_ == Fase::cerrada) {
        evento->accept();
    } else {
        evento->ignore();
    }
}

void PanelGrabacion::cerrar_al_fin() {
    barrido_de_cierre();
    if (!en_cierre_) close();  // its closeEvent finds the phase over and accepts
}

void PanelGrabacion::barrido_de_cierre() {
    try {
        const auto estado = escaner_.leer_estado_pip();
        if (estado.confirmado() && plataforma::es_ventana(estado.hwnd)) {
            linea(" Cerrando ventana PiP porque se cerró el programa...");
            if (!plataforma::cerrar_ventana(estado.hwnd)) {
                throw plataforma::ErrorPlataforma("la petición de cierre a la ventana " +
                                                  std::to_string(estado.hwnd) + " falló");
            }
        }
    } catch (const std::exception& e) {
        linea(std::string(" No se pudo cerrar PiP: ") + e.what());
    }
}

void PanelGrabacion::abrir_ayuda_pdf() {
    atender("abrir_ayuda_pdf", [] {
        const std::string nombre =
            idioma::obtener_idioma_actual() == "es" ? "ayuda_es.pdf" : "ayuda_en.pdf";
        const std::string ruta = recursos::obtener_ruta_recurso(nombre);
        if (plataforma::existe_ruta(ruta)) {
            plataforma::abrir_documento(ruta);
            linea("Ayuda abierta correctamente: " + nombre);
        } else {
            linea(" No se encontró " + nombre + " en: " + ruta);
        }
    });
}

}  // namespace panel_grabacion

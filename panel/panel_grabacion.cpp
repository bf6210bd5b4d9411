#include "panel/panel_grabacion.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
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
#include "obs/control_obs.h"
#include "obs/estado_grabacion.h"
#include "obs/registro_obs.h"
#include "panel/aviso_guardado.h"
#include "panel/calculos_panel.h"
#include "pip/conversor_pip.h"
#include "pip/presencia_pip.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace panel_grabacion {

namespace {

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
// After the close's one-second wait, OBS is asked again every quarter second, five seconds at
// most, until its recording is over.
constexpr int ESPERAS_FIN_GRABACION = 20;
constexpr int PAUSA_FIN_GRABACION_MS = 250;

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

QPushButton* boton_de_icono(const char* nombre, const char* icono, int lado_icono,
                            const char* tooltip) {
    auto* b = new QPushButton;
    b->setObjectName(nombre);
    b->setToolTip(texto(tooltip));
    b->setIcon(QIcon(recurso(icono)));
    b->setIconSize(QSize(lado_icono, lado_icono));
    b->setFixedSize(40, 40);
    return b;
}

QLineEdit* crear_campo(const char* nombre, const char* marcador) {
    auto* campo = new QLineEdit;
    campo->setObjectName(nombre);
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
    try {
        ws = std::make_unique<control_obs::ControlOBS>(punto.host, punto.puerto, password);
    } catch (const obs::ErrorCliente& e) {
        linea(std::string("Error al conectar con OBS desde ControlOBS: ") + e.what());
        ws.reset();
        return;
    }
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
    connect(timer_espera_, &QTimer::timeout, this, [this] { vencer_espera(); });
    timer_atencion_ = new QTimer(this);
    timer_atencion_->setObjectName(TIMER_ATENCION);
    connect(timer_atencion_, &QTimer::timeout, this,
            [this] { atender("atender_obs", [this] { atender_obs(); }); });
    timer_atencion_->start(ATENCION_MS);
    // A recording that runs already (the program was ended during one and started again)
    // shows as running, with the time OBS has recorded so far.
    atender("PanelGrabacion", [this] {
        const auto estado = estado_obs();
        if (estado.activa) adoptar_grabacion(estado.duracion_ms);
    });
    programar(this, 100, [this] { posicionar_sobre_panel_tareas(); });
    programar(this, UN_SEGUNDO_MS, [this] { actualizar_icono(); });
    if (escaneo == Escaneo::en_segundo_plano) {
        hilo_escaneo_ = std::jthread([this](std::stop_token parada) { escaneo_continuo(parada); });
    }
}

PanelGrabacion::~PanelGrabacion() = default;

void PanelGrabacion::crear_contenedor() {
    contenedor = new QWidget(this);
    contenedor->setObjectName("contenedorPanel");
    layout_contenedor = new QHBoxLayout(contenedor);
    layout_contenedor->setContentsMargins(0, 0, 0, 0);
}

void PanelGrabacion::aplicar_ajustes_ventana() {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle("Grabación OBS");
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
    // Its tip names the window that is recorded, as it is when the user looks.
    boton->installEventFilter(this);
    boton->setIcon(QIcon(recurso("tamborel.png")));
    boton->setIconSize(QSize(24, 24));
    boton->setMinimumWidth(122);
    boton->setMaximumWidth(122);
    boton->setFixedHeight(40);
    boton->setStyleSheet(HOJA_BOTON_GRABAR);
    connect(boton, &QPushButton::clicked, this, [this] { pulsar_boton(); });

    boton_ayuda = boton_de_icono(BOTON_AYUDA, "ayuda.png", 30, "tooltip_ayuda");
    boton_ayuda->setStyleSheet(HOJA_BOTON_PEQUENO);
    connect(boton_ayuda, &QPushButton::clicked, this, [this] { abrir_ayuda_pdf(); });

    boton_cerrar = boton_de_icono(BOTON_CERRAR, "cerrar.png", 30, "tooltip_cerrar");
    boton_cerrar->setStyleSheet(HOJA_BOTON_CERRAR);
    connect(boton_cerrar, &QPushButton::clicked, this, &QWidget::close);

    setStyleSheet(HOJA_PANEL);

    boton_minimizar = boton_de_icono(BOTON_MINIMIZAR, "minimizar.png", 23, "tooltip_minimizar");
    boton_minimizar->setStyleSheet(HOJA_BOTON_PEQUENO);
    connect(boton_minimizar, &QPushButton::clicked, this, &QWidget::showMinimized);
}

void PanelGrabacion::crear_fila() {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(5);
    layout->addLayout(layout_titulo);
    campo_horas = crear_campo(CAMPO_HORAS, "hh");
    campo_minutos = crear_campo(CAMPO_MINUTOS, "mm");
    campo_segundos = crear_campo(CAMPO_SEGUNDOS, "ss");
    reloj_duracion = new QLabel("00:00:00");
    reloj_duracion->setObjectName(RELOJ_DURACION);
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

void PanelGrabacion::posicionar_sobre_panel_tareas() {
    // Qt's primary screen, origin included: a second monitor to its left or above puts it away
    // from (0, 0) on the desktop.
    const QRect pantalla = QGuiApplication::primaryScreen()->geometry();
    const QRect marco = frameGeometry();
    const auto p = calculos_panel::posicion_sobre_panel_tareas(pantalla.width(), pantalla.height(),
                                                               marco.width(), marco.height());
    move(pantalla.x() + p.x, pantalla.y() + p.y);
}

bool PanelGrabacion::grabacion_activa() {
    return ws->peticion("GetRecordStatus").value("outputActive", false);
}

void PanelGrabacion::actualizar_icono() {
    atender("actualizar_icono", [this] {
        if (!ws) return;
        const char* icono = grabacion_activa() ? "rec_icon_grabando.png" : "rec_icon.png";
        boton->setIcon(QIcon(recurso(icono)));
    });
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
// follow what it reports (its events on the panel's connection, its record status when the
// panel asks), not what the panel asked of it.

void PanelGrabacion::pulsar_boton() {
    const auto ahora = plataforma::ahora();
    const bool seguido =
        ultimo_clic_ && ahora - *ultimo_clic_ < std::chrono::milliseconds{CLICS_SEGUIDOS_MS};
    ultimo_clic_ = ahora;
    if (!seguido) toggle_grabacion();
}

void PanelGrabacion::toggle_grabacion() {
    atender("toggle_grabacion", [this] {
        if (!ws) {
            linea(" WebSocket no disponible. No se puede grabar.");
            return;
        }
        // One toggle at a time: a start or a stop in flight ends with OBS's word or its time-out.
        if (fase_ == Fase::iniciando || fase_ == Fase::deteniendo) return;
        try {
            atender_obs();
            const auto estado = estado_obs();
            // The click does what the button says, or nothing: when OBS's state is not the
            // one the button shows (OBS stopped, or started, while the panel did not hear it),
            // the panel first shows OBS's state.
            if (fase_ == Fase::grabando && !estado.activa) {
                detenida_por_obs(ruta_grabacion_);
            } else if (fase_ == Fase::inactiva && estado.activa) {
                adoptar_grabacion(estado.duracion_ms);
            } else if (estado.activa) {
                detener_por_usuario();
            } else {
                iniciar_grabacion();
            }
        } catch (const std::exception&) {
            tras_fallo_de_obs();
            throw;
        }
    });
}

void PanelGrabacion::tras_fallo_de_obs() {
    if (ws && ws->abierta()) return;  // refused or unanswered: OBS is there, the line says it
    if (fase_ != Fase::inactiva) {
        conexion_perdida();
    } else {
        aviso_guardado_->mostrar_nota(texto("nota_obs_no_responde"));
    }
}

estado_grabacion::Estado PanelGrabacion::estado_obs() {
    return estado_grabacion::leer_estado(ws->peticion("GetRecordStatus"));
}

void PanelGrabacion::poner_fase(Fase fase) {
    fase_ = fase;
    // The button's text for each phase, in the order of Fase.
    constexpr const char* TEXTOS[] = {"boton_grabar", "boton_iniciando", "boton_grabando",
                                      "boton_deteniendo"};
    boton->setText(texto(TEXTOS[static_cast<int>(fase)]));
    const bool en_vuelo = fase == Fase::iniciando || fase == Fase::deteniendo;
    boton->setEnabled(!en_vuelo);
    if (en_vuelo) {
        timer_espera_->start(fase == Fase::iniciando ? ESPERA_INICIO_MS : ESPERA_PARADA_MS);
    } else {
        timer_espera_->stop();
    }
    if (fase != Fase::grabando) {
        pip_grabado_ = 0;
        pip_perdido_ = false;
    }
    if (fase == Fase::inactiva) sonido_.restaurar();
}

void PanelGrabacion::detener_por_usuario() {
    const auto fin = ws->peticion("StopRecord");
    ruta_parada_ = ruta_de(fin);
    parada_por_tiempo_ = false;
    poner_fase(Fase::deteniendo);
    linea("Grabación detenida por el usuario.");
    grabando = false;
    detener_temporizadores();
    for (QLineEdit* campo : {campo_horas, campo_minutos, campo_segundos}) campo->show();
    for (QLineEdit* campo : {campo_horas, campo_minutos, campo_segundos}) campo->setText("");
}

std::string PanelGrabacion::ruta_de(const obs::json& respuesta) {
    const auto ruta = respuesta.find("outputPath");
    if (ruta == respuesta.end() || !ruta->is_string()) return {};
    return ruta->get<std::string>();
}

std::string PanelGrabacion::anunciar_guardado(const obs::json& respuesta) {
    const std::string texto_ruta = ruta_de(respuesta);
    if (!texto_ruta.empty()) linea(" Grabación guardada en " + texto_ruta);
    return texto_ruta;
}

bool PanelGrabacion::archivo_utilizable(const std::string& ruta) {
    if (ruta.empty()) return false;
    const QFileInfo archivo(QString::fromStdString(ruta));
    return archivo.isFile() && archivo.size() > 0;
}

void PanelGrabacion::detener_temporizadores() {
    detener_y_limpiar(temporizador_grabacion);
    detener_y_limpiar(timer_visual);
    detener_y_limpiar(timer_duracion);
}

void PanelGrabacion::iniciar_grabacion() {
    if (!leer_limite_pedido()) return;
    if (!pip_activo()) {
        mostrar_aviso_pip();
        return;
    }
    marca_registro_ = registro_obs::marcar();
    const std::string nota_sonido = preparar_sonido();
    try {
        ws->peticion("StartRecord");
    } catch (...) {
        sonido_.restaurar();
        throw;
    }
    aviso_guardado_->ocultar();
    if (!nota_sonido.empty()) aviso_guardado_->mostrar_nota(texto(nota_sonido.c_str()));
    ruta_grabacion_.clear();
    ruta_parada_.clear();
    poner_fase(Fase::iniciando);
    linea("Grabación iniciada manualmente desde el panel (PiP confirmado).");
    if (const auto pip = escaner_.pip_confirmada()) {
        linea(" Ventana PiP grabada: " + pip->titulo + " (" + pip->proceso + ")");
    }
    grabando = true;
    // Timers left from a recording that ended in OBS itself would tick on beside the new ones.
    detener_temporizadores();
    programar_icono();
}

std::string PanelGrabacion::preparar_sonido() {
    const auto pip = escaner_.pip_confirmada();
    if (!pip) return {};
    try {
        const plataforma::Pid navegador = plataforma::pid_de_ventana(pip->ventana);
        const std::string valor = hechos::valor_captura(
            pip->ventana, pip->titulo, plataforma::instancia_ventana(pip->ventana), pip->proceso);
        return sonido_.preparar(pip->ventana, navegador, valor).nota;
    } catch (const std::exception& e) {
        linea(std::string(" Sonido de la grabación: el propio de OBS (") + e.what() + ").");
        return "nota_sonido_fallo";
    }
}

bool PanelGrabacion::leer_limite_pedido() {
    using calculos_panel::Lectura;
    const auto limite = calculos_panel::leer_limite(campo_horas->text().toStdString(),
                                                    campo_minutos->text().toStdString(),
                                                    campo_segundos->text().toStdString());
    if (limite.lectura == Lectura::invalida) {
        linea(" Ingresa valores numéricos válidos en hh, mm y ss.");
        QString campos;
        const char* nombres[] = {"hh", "mm", "ss"};
        for (int i = 0; i < 3; ++i) {
            if (limite.campos[i] != Lectura::invalida) continue;
            campos += (campos.isEmpty() ? "" : ", ") + QString(nombres[i]);
        }
        marcar_campos(limite.campos, texto("campo_no_numero").replace("{campo}", campos));
        return false;
    }
    if (limite.lectura == Lectura::demasiado_grande) {
        const std::string maximo = calculos_panel::texto_reloj(calculos_panel::LIMITE_MAXIMO_SEGUNDOS);
        linea(" Límite demasiado grande (como mucho " + maximo + "): no se inicia la grabación.");
        marcar_campos(limite.campos, texto("limite_demasiado_grande")
                                         .replace("{maximo}", QString::fromStdString(maximo)));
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
        reloj_duracion->setText(QString::fromStdString(calculos_panel::texto_reloj(transcurridos)));
    }
    timer_duracion = crear_temporizador(this, TIMER_DURACION);
    connect(timer_duracion, &QTimer::timeout, this, [this] { actualizar_reloj_duracion(); });
    timer_duracion->start(UN_SEGUNDO_MS);
}

// ---- OBS's word.

void PanelGrabacion::atender_obs() {
    if (!ws) return;
    for (const obs::Evento& evento : ws->recoger_eventos()) {
        if (const auto cambio = estado_grabacion::leer_evento(evento)) al_cambiar(*cambio);
    }
    if (fase_ != Fase::inactiva && !ws->abierta()) conexion_perdida();
    // OBS 29 refuses a start it cannot write without any event: its log says so at once.
    if (fase_ == Fase::iniciando) {
        std::string linea_motivo;
        const QString motivo = motivo_registro(linea_motivo);
        if (!motivo.isEmpty()) fallo_inicio(motivo, linea_motivo);
    }
    vigilar_pip();
}

void PanelGrabacion::al_cambiar(const estado_grabacion::Cambio& cambio) {
    using estado_grabacion::Salida;
    if (cambio.salida == Salida::iniciada) {
        if (!cambio.ruta.empty()) ruta_grabacion_ = cambio.ruta;
        // A recording started in OBS itself (its button, a hotkey) shows as well, without limit.
        if (fase_ == Fase::inactiva) adoptar_grabacion(0);
        if (fase_ == Fase::iniciando) empezar_a_grabar(0);
    } else if (cambio.salida == Salida::detenida) {
        switch (fase_) {
            case Fase::iniciando: {
                std::string linea_motivo;
                const QString motivo = motivo_o("motivo_desconocido", "sin motivo", linea_motivo);
                fallo_inicio(motivo, linea_motivo);
                break;
            }
            case Fase::deteniendo:
                terminar_parada(cambio.ruta.empty() ? ruta_parada_ : cambio.ruta);
                break;
            case Fase::grabando:
                detenida_por_obs(cambio.ruta.empty() ? ruta_grabacion_ : cambio.ruta);
                break;
            case Fase::inactiva:
                break;
        }
    }
}

void PanelGrabacion::empezar_a_grabar(std::int64_t transcurridos_ms) {
    poner_fase(Fase::grabando);
    grabando = true;
    detener_temporizadores();
    iniciar_temporizadores(limite_pedido_, transcurridos_ms / UN_SEGUNDO_MS);
    boton->setIcon(QIcon(recurso("rec_icon_grabando.png")));
}

void PanelGrabacion::adoptar_grabacion(std::int64_t transcurridos_ms) {
    limite_pedido_ = 0;
    linea(" OBS ya estaba grabando (" +
          calculos_panel::texto_reloj(transcurridos_ms / UN_SEGUNDO_MS) + ").");
    empezar_a_grabar(transcurridos_ms);
}

void PanelGrabacion::vencer_espera() {
    atender("vencer_espera", [this] {
        if (fase_ != Fase::iniciando && fase_ != Fase::deteniendo) return;
        try {
            atender_obs();  // the confirmation may be waiting there
            if (fase_ != Fase::iniciando && fase_ != Fase::deteniendo) return;
            const auto estado = estado_obs();
            if (fase_ == Fase::iniciando) {
                if (estado.activa) {
                    empezar_a_grabar(estado.duracion_ms);
                    return;
                }
                std::string linea_motivo;
                const QString motivo =
                    motivo_o("motivo_sin_confirmar", "sin confirmación de OBS", linea_motivo);
                fallo_inicio(motivo, linea_motivo);
            } else if (estado.activa) {
                // OBS goes on recording: the button stops it again.
                limite_pedido_ = 0;
                empezar_a_grabar(estado.duracion_ms);
                linea(" OBS no confirmó que detuvo la grabación: sigue grabando.");
                aviso_guardado_->mostrar_nota(texto("nota_parada_sin_confirmar"));
            } else {
                terminar_parada(ruta_parada_);
            }
        } catch (const std::exception&) {
            tras_fallo_de_obs();
            throw;
        }
    });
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

void PanelGrabacion::fallo_inicio(const QString& motivo, const std::string& linea_motivo) {
    poner_fase(Fase::inactiva);
    grabando = false;
    detener_temporizadores();
    linea(" OBS no inició la grabación: " + linea_motivo);
    aviso_guardado_->mostrar_nota(texto("nota_no_inicio").replace("{motivo}", motivo));
    programar_icono();
}

void PanelGrabacion::terminar_parada(const std::string& ruta) {
    poner_fase(Fase::inactiva);
    const bool utilizable = archivo_utilizable(ruta);
    if (utilizable) {
        linea(" Grabación guardada en " + ruta);
    } else {
        linea(" OBS no escribió ningún archivo utilizable" + (ruta.empty() ? "" : " en " + ruta) +
              ".");
    }
    // The limit's beep says the recording is over: once OBS has said so.
    if (parada_por_tiempo_) {
        parada_por_tiempo_ = false;
        try {
            plataforma::pitido();
        } catch (const plataforma::ErrorPlataforma& e) {
            linea(std::string(" Error al reproducir sonido: ") + e.what());
        }
    }
    cerrar_ventanas_pip();
    if (utilizable) {
        aviso_guardado_->mostrar(ruta);
    } else {
        aviso_guardado_->mostrar_nota(texto("nota_sin_archivo"));
    }
    programar_icono();
}

void PanelGrabacion::detenida_por_obs(const std::string& ruta) {
    poner_fase(Fase::inactiva);
    grabando = false;
    detener_temporizadores();
    std::string linea_motivo;
    const QString motivo = motivo_o("motivo_desconocido", "", linea_motivo);
    linea(" OBS detuvo la grabación por su cuenta" +
          (linea_motivo.empty() ? std::string(".") : ": " + linea_motivo));
    const bool utilizable = archivo_utilizable(ruta);
    if (utilizable) linea(" Grabación guardada en " + ruta);
    aviso_guardado_->mostrar_nota(texto("nota_detenida_por_obs").replace("{motivo}", motivo),
                                 utilizable ? ruta : std::string());
    programar_icono();
}

void PanelGrabacion::conexion_perdida() {
    poner_fase(Fase::inactiva);
    grabando = false;
    detener_temporizadores();
    const std::string tiempo = calculos_panel::texto_reloj(segundos_duracion);
    linea(" Se perdió la conexión con OBS durante la grabación (" + tiempo + ")" +
          (ruta_grabacion_.empty() ? std::string(".") : ": " + ruta_grabacion_));
    QString nota = texto(ruta_grabacion_.empty() ? "nota_conexion_perdida"
                                                : "nota_conexion_perdida_archivo");
    nota.replace("{tiempo}", QString::fromStdString(tiempo));
    nota.replace("{nombre}", QFileInfo(QString::fromStdString(ruta_grabacion_)).fileName());
    aviso_guardado_->mostrar_nota(nota);
    boton->setIcon(QIcon(recurso("rec_icon.png")));
}

// The PiP window of a recording is the one the scanner confirmed; it may close (the user, the
// browser) while OBS goes on recording, and another may come, which the scanner confirms and
// points the capture at.
void PanelGrabacion::vigilar_pip() {
    if (fase_ != Fase::grabando) return;
    const plataforma::Ventana confirmada =
        escaner_.pip_detectado.load() ? escaner_.pip_hwnd.load() : plataforma::Ventana{0};
    if (pip_grabado_ != 0 && !pip_perdido_ &&
        (!plataforma::es_ventana(pip_grabado_) || !plataforma::es_visible(pip_grabado_))) {
        pip_perdido_ = true;
        linea(" La ventana PiP se cerró durante la grabación.");
        aviso_guardado_->mostrar_nota(texto("nota_pip_cerrado"));
    }
    if (confirmada != 0 && confirmada != pip_grabado_ && plataforma::es_ventana(confirmada) &&
        plataforma::es_visible(confirmada)) {
        if (pip_perdido_) {
            linea(" Nueva ventana PiP capturada durante la grabación.");
            aviso_guardado_->ocultar();
        }
        pip_grabado_ = confirmada;
        pip_perdido_ = false;
    }
}

void PanelGrabacion::mostrar_aviso_pip() {
    QMessageBox caja(this);
    caja.setWindowTitle(texto("pip_no_detectado_titulo"));
    // On a Wayland desktop the likeliest cause is a browser running as a native Wayland client,
    // whose windows neither this program nor OBS can see: the box says how to run it instead.
    caja.setText(texto(plataforma::sesion_wayland() ? "pip_no_detectado_wayland"
                                                    : "pip_no_detectado_mensaje"));
    caja.setIcon(QMessageBox::Warning);
    const QRect pantalla = QGuiApplication::primaryScreen()->geometry();
    const QSize sugerido = caja.sizeHint();
    const auto p = calculos_panel::posicion_centrada(pantalla.width(), pantalla.height(),
                                                     sugerido.width(), sugerido.height());
    caja.move(pantalla.x() + p.x, pantalla.y() + p.y);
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
    reloj_duracion->setText(QString::fromStdString(calculos_panel::texto_reloj(segundos_duracion)));
}

void PanelGrabacion::detener_grabacion_por_tiempo() {
    atender("detener_grabacion_por_tiempo", [this] {
        if (!ws || fase_ != Fase::grabando) return;
        if (!grabacion_activa()) {
            // OBS stopped before the limit, and the panel did not hear it: it shows so now.
            detenida_por_obs(ruta_grabacion_);
            return;
        }
        const auto fin = ws->peticion("StopRecord");
        ruta_parada_ = ruta_de(fin);
        parada_por_tiempo_ = true;
        poner_fase(Fase::deteniendo);
        linea(" Grabación detenida automáticamente por tiempo.");
        grabando = false;
        detener_y_limpiar(timer_duracion);
    });
}

bool PanelGrabacion::pip_activo() { return presencia_pip::pip_activo(); }

// The record button's clicks, and its tip: two browsers may each show a PiP window; the
// scanner fitted one of them and the capture follows that one. The tip says which, read when
// it is about to show.
bool PanelGrabacion::eventFilter(QObject* objeto, QEvent* evento) {
    // A click on the busy button is a click of the burst all the same (the button takes
    // none, so Qt gives no clicked() for it): the burst goes on past OBS's confirmation,
    // however long that took, and its next clicks do not undo the start or the stop.
    if (objeto == boton && !boton->isEnabled() &&
        (evento->type() == QEvent::MouseButtonPress ||
         evento->type() == QEvent::MouseButtonRelease)) {
        ultimo_clic_ = plataforma::ahora();
    }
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

// OBS answers StopRecord before its output has stopped (OBS 29 takes over a second), and an
// OBS asked to close while it still records asks the user first and stays open. So the close
// waits, a bounded time, until OBS reports the recording over.
void PanelGrabacion::esperar_fin_de_grabacion() {
    for (int intento = 0; grabacion_activa(); ++intento) {
        if (intento == ESPERAS_FIN_GRABACION) {
            linea(" OBS no terminó de detener la grabación a tiempo.");
            return;
        }
        plataforma::dormir(std::chrono::milliseconds{PAUSA_FIN_GRABACION_MS});
    }
}

void PanelGrabacion::closeEvent(QCloseEvent* evento) {
    if (ws) {
        try {
            if (grabacion_activa()) {
                anunciar_guardado(ws->peticion("StopRecord"));
                plataforma::dormir(std::chrono::milliseconds{UN_SEGUNDO_MS});
                esperar_fin_de_grabacion();
            }
        } catch (const std::exception& e) {
            linea(std::string("No se pudo detener grabación: ") + e.what());
        }
    }
    // Before OBS closes with the run: its sources and the audio server as the user had them.
    sonido_.restaurar();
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
    evento->accept();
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

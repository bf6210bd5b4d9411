/*
 * Builds, sizes and places a small note beside the panel, and hides it on a timer, on a click or
 * when the panel goes away. The three public show methods first set incompleto_ms_, which selects
 * the wording, and then call presentar, which fits the text to the panel's width, places the note
 * and sets the timer. An event filter on the panel keeps the note beside it. A click opens
 * carpeta_, which presentar stores for the note it is showing.
 */
#include "panel/aviso_guardado.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include "config/idioma.h"
#include "panel/calculos_panel.h"
#include "plataforma/plataforma.h"

namespace aviso_guardado {

namespace {

// Opaque: without a compositing window manager a translucent window shows black corners.
const char* const HOJA_AVISO = R"(
QLabel {
    background-color: #333333;
    color: white;
    border: 1px solid #cccccc;
    padding: 6px 12px;
    font-size: 12px;
}
)";

// Between the note and the panel's edge.
constexpr int SEPARACION = 6;

}  // namespace

AvisoGuardado::AvisoGuardado(QWidget* panel)
    : QWidget(panel, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus),
      panel_(panel) {
    setObjectName(NOMBRE);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Up or not, the note never keeps the program running once the panel has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);

    texto_ = new QLabel(this);
    texto_->setObjectName(NOMBRE_TEXTO);
    texto_->setStyleSheet(HOJA_AVISO);
    texto_->setAttribute(Qt::WA_TransparentForMouseEvents);  // the click is the note's
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(texto_);

    temporizador_ = new QTimer(this);
    temporizador_->setObjectName(NOMBRE_TEMPORIZADOR);
    temporizador_->setSingleShot(true);
    connect(temporizador_, &QTimer::timeout, this, &AvisoGuardado::ocultar);

    // Lets eventFilter see the panel's moves, resizes, hiding and minimising without the panel
    // knowing about the note.
    panel_->installEventFilter(this);
}

void AvisoGuardado::mostrar(const std::string& ruta) {
    if (ruta.empty()) return;
    incompleto_ms_.reset();
    presentar({}, ruta, {}, DURACION_MS);
}

void AvisoGuardado::mostrar_nota(const QString& texto, const std::string& ruta) {
    incompleto_ms_.reset();
    presentar(texto, ruta, ruta.empty() ? QString() : QStringLiteral("\n"), 0);
}

void AvisoGuardado::mostrar_nota_incompleta(const QString& texto, const std::string& ruta,
                                            std::int64_t ms_guardados) {
    // Must be set before presentar, because texto_guardado reads it to choose the template and
    // fill in the duration.
    incompleto_ms_ = ms_guardados;
    presentar(texto, ruta, texto.isEmpty() || ruta.empty() ? QString() : QStringLiteral("\n"),
              0);
}

QString AvisoGuardado::texto_guardado(const std::string& ruta, int sobra) const {
    const QString nombre = QFileInfo(QString::fromStdString(ruta)).fileName();
    QString plantilla = QString::fromStdString(
        idioma::obtener_texto(incompleto_ms_ ? "aviso_incompleto" : "aviso_guardado"));
    if (incompleto_ms_) {
        const char coma = idioma::obtener_idioma_actual() == "es" ? ',' : '.';
        // The duration goes in before the name, so a file name that happens to contain
        // "{duracion}" is left as it is.
        plantilla.replace("{duracion}", QString::fromStdString(calculos_panel::texto_duracion(
                                            *incompleto_ms_, coma)));
    }
    if (sobra <= 0) return QString(plantilla).replace("{nombre}", nombre);
    // No wider than the panel: a long name loses its middle.
    const QFontMetrics medidas(texto_->font());
    // Only the name is shortened: if it measures 250 pixels and sobra is 120, it is elided to fit
    // 130, and the words around it stay whole.
    const QString corto =
        medidas.elidedText(nombre, Qt::ElideMiddle, medidas.horizontalAdvance(nombre) - sobra);
    return QString(plantilla).replace("{nombre}", corto);
}

// `texto` first, then (after `union_`) the saved note for `ruta` when there is one; up for
// `ms`, or until hidden when 0.
void AvisoGuardado::presentar(const QString& texto, const std::string& ruta,
                              const QString& union_, int ms) {
    // Nothing to stand above while the panel is minimised or not shown.
    if (!panel_->isVisible() || panel_->isMinimized()) return;
    const QFileInfo archivo(QString::fromStdString(ruta));
    carpeta_ = ruta.empty() ? QString() : QDir::toNativeSeparators(archivo.path());
    // Undoes the wrapping and fixed width that an earlier note may have left; otherwise the size
    // hint below would measure the old limits rather than this text.
    texto_->setWordWrap(false);
    texto_->setMinimumWidth(0);
    texto_->setMaximumWidth(QWIDGETSIZE_MAX);
    texto_->setText(texto + union_ + (ruta.empty() ? QString() : texto_guardado(ruta, 0)));
    // Applies the style sheet first, so that the hint and the font metrics in texto_guardado use
    // its font size and padding.
    texto_->ensurePolished();
    // A hint of 420 pixels above a panel of 300 leaves 120 too many. A file note on its own loses
    // them from the name; a note with a sentence wraps.
    const int sobra = texto_->sizeHint().width() - panel_->width();
    if (sobra > 0) {
        if (!ruta.empty() && texto.isEmpty()) {
            texto_->setText(texto_guardado(ruta, sobra));
        } else {
            // A sentence wraps within the panel's width instead.
            texto_->setWordWrap(true);
            texto_->setFixedWidth(panel_->width());
        }
    }
    setToolTip(ruta.empty() ? QString() : QDir::toNativeSeparators(archivo.filePath()));
    // The size must be settled before colocar, which centres the note by its own width and height.
    adjustSize();
    colocar();
    show();
    raise();
    if (ms > 0) {
        temporizador_->start(ms);
    } else {
        // Stops the countdown of an earlier timed note, which would otherwise hide this lasting
        // one.
        temporizador_->stop();
    }
}

void AvisoGuardado::ocultar() {
    temporizador_->stop();
    hide();
}

void AvisoGuardado::colocar() {
    const QRect marco = panel_->frameGeometry();
    const int x = marco.x() + (marco.width() - width()) / 2;
    int y = marco.y() - SEPARACION - height();
    const QScreen* pantalla = panel_->screen();
    // QRect's bottom() is the last row inside the frame, hence the 1. For a note 30 high on a
    // screen starting at 0, a panel at y 100 puts it at 64; a panel 40 high at y 10 would give
    // -26, so it goes below, at 56.
    if (pantalla && y < pantalla->geometry().top()) y = marco.bottom() + 1 + SEPARACION;
    move(x, y);
}

void AvisoGuardado::mouseReleaseEvent(QMouseEvent* evento) {
    // Releasing the button outside the note cancels the click, as with a button.
    if (evento->button() != Qt::LeftButton || !rect().contains(evento->position().toPoint())) {
        return;
    }
    evento->accept();
    ocultar();
    if (carpeta_.isEmpty()) return;  // a note without a file: the click only hides it
    if (!plataforma::abrir_documento(carpeta_.toStdString())) {
        plataforma::escribir_linea(" No se pudo abrir la carpeta de la grabación: " +
                                   carpeta_.toStdString());
    }
}

bool AvisoGuardado::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == panel_) {
        switch (evento->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                if (isVisible()) colocar();
                break;
            case QEvent::Hide:
                ocultar();
                break;
            case QEvent::WindowStateChange:
                if (panel_->isMinimized()) ocultar();
                break;
            default:
                break;
        }
    }
    // The filter only watches: the event is not consumed and still reaches the panel.
    return QWidget::eventFilter(objeto, evento);
}

}  // namespace aviso_guardado

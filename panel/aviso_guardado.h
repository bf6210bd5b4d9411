// The small note that shows, just above the panel and for a few seconds after a recording has
// stopped, the name of the file that OBS saved; a click on it opens the file's folder. The
// user never sees OBS, so without it nothing would say where the recording went.
//
// It is a tool window of the panel's own: always on top like the panel, without focus, never
// activated when shown, so typing in the panel's fields and clicks on its buttons go on as
// before while it is up. It follows the panel wherever the panel is placed or dragged, and
// goes when the panel is hidden, minimised or closed.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QEvent;
class QLabel;
class QMouseEvent;
class QTimer;

namespace aviso_guardado {

class AvisoGuardado : public QWidget {
  public:
    // How long the note stays up.
    static constexpr int DURACION_MS = 8000;
    // The object names by which tests find the note, its text and its timer.
    static constexpr const char* NOMBRE = "avisoGuardado";
    static constexpr const char* NOMBRE_TEXTO = "textoAvisoGuardado";
    static constexpr const char* NOMBRE_TEMPORIZADOR = "temporizadorAvisoGuardado";

    // A child of `panel`, hidden until mostrar().
    explicit AvisoGuardado(QWidget* panel);

    // Shows the note for the file at `ruta` (as OBS reports it: its own separators) for
    // DURACION_MS, in the current language, replacing a note already up. An empty path
    // shows nothing.
    void mostrar(const std::string& ruta);
    // Shows `texto` (one line, in the current language) until it is hidden or clicked: what
    // went wrong with a recording stays up until the user has seen it. With `ruta`, the
    // saved note for that file follows on a second line, and a click opens its folder.
    void mostrar_nota(const QString& texto, const std::string& ruta = {});
    // The same, for a file that holds less than was recorded: its second line says so, and
    // how long the file is (`ms_guardados`), instead of "Saved".
    void mostrar_nota_incompleta(const QString& texto, const std::string& ruta,
                                 std::int64_t ms_guardados);
    // Hides the note and stops its timer.
    void ocultar();
    // The folder that a click opens (native separators), empty before the first note.
    const QString& carpeta() const { return carpeta_; }

  protected:
    void mouseReleaseEvent(QMouseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    // Just above the panel, centred on it; below it when there is no room above.
    void colocar();
    // The saved note's text for `ruta`, its name shortened to leave `sobra` pixels less.
    QString texto_guardado(const std::string& ruta, int sobra) const;
    void presentar(const QString& texto, const std::string& ruta, const QString& union_, int ms);

    QWidget* panel_;
    QLabel* texto_ = nullptr;
    QTimer* temporizador_ = nullptr;
    QString carpeta_;
    std::optional<std::int64_t> incompleto_ms_;  // the shown file's length, when incomplete
};

}  // namespace aviso_guardado

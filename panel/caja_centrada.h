// The program's message boxes: the system's own look, not the panel's style sheet (a box
// that is the panel's child takes its red, rounded buttons), above the always-on-top panel,
// and centred on one screen by the size the box really has once it is laid out and shown. A
// box's size before it is shown is only a hint: QMessageBox sizes itself as it is shown, and
// at 125-150 % the hint is off by tens of pixels.
#pragma once

#include <QMessageBox>
#include <QRect>

namespace caja_centrada {

class CajaCentrada : public QMessageBox {
  public:
    // Centred on `pantalla`, a screen's geometry on the desktop.
    explicit CajaCentrada(const QRect& pantalla);

    // Names this run's log file under the message (the log file of config/registro.h), for
    // a failure box: the user has the file to read or to send. Nothing when there is none.
    void nombrar_registro();

  protected:
    void showEvent(QShowEvent* evento) override;

  private:
    QRect pantalla_;
};

}  // namespace caja_centrada

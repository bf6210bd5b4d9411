// The product mark as every window's icon: the boxes shown before the panel (the splash's
// questions, "OBS not installed") have no window of their own to take it from, and Windows
// shows a window's icon in its title bar, its taskbar button and Alt+Tab.
#pragma once

#include <QApplication>

namespace icono_aplicacion {

// Sets tamborel.ico (found through the resource lookup) as the application's window icon.
// An unreadable file leaves Qt's default icon: the program goes on, as without any icon.
void poner(QApplication& app);

}  // namespace icono_aplicacion

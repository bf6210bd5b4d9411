// The instance that already runs, as a second start finds it: its panel is brought back to
// the user, who started the program again because they could not find it.
#pragma once

namespace instancia_en_marcha {

// Shows the panel of the other running instance of this program (restored if minimised,
// raised, focused); its main window is the one window of another process of our executable
// that has no owner and is on screen or minimised. False when none is found or it could not
// be shown.
bool mostrar_su_panel();

}  // namespace instancia_en_marcha

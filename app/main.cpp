#include "app/panel_grabacion_obs.h"

int main(int argc, char** argv) { return panel_grabacion_obs::ejecutar(argc, argv); }

#!/usr/bin/env bash
# Runs ORDEN on a display of its own: the two-monitor desktop of tests/real/pantalla.sh, whose
# primary monitor lies away from (0, 0) (PANTALLA_PRINCIPAL exported: its x, y, width and
# height). The display is stopped when ORDEN ends; the exit status is ORDEN's.
#
#   dos_monitores.sh ORDEN...
set -u
# shellcheck source=../pantalla.sh
source "$(dirname "$0")/../pantalla.sh"
unset DISPLAY
pantalla_iniciar_dos_monitores || exit 1
"$@"
estado=$?
pantalla_detener
exit $estado

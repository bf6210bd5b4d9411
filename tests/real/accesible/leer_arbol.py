#!/usr/bin/python3
# Prints what a screen reader reads of the program named on the command line, from the
# accessibility bus: one line per control with a name ("role: name"), in the tree's order.
# Waits until the program is on the bus, with its panel and its controls.
#   leer_arbol.py NOMBRE SEGUNDOS
import sys
import time

import pyatspi


def controles(nodo, salida):
    try:
        rol = nodo.getRoleName()
        nombre = nodo.name
    except Exception:
        return
    if nombre and rol in ("push button", "text", "label", "filler"):
        salida.append(f"{rol}: {nombre}")
    for i in range(nodo.childCount):
        hijo = nodo.getChildAtIndex(i)
        if hijo is not None:
            controles(hijo, salida)


def leer(programa):
    escritorio = pyatspi.Registry.getDesktop(0)
    for i in range(escritorio.childCount):
        app = escritorio.getChildAtIndex(i)
        if app is not None and app.name == programa:
            salida = []
            controles(app, salida)
            return salida
    return []


def main():
    programa, segundos = sys.argv[1], float(sys.argv[2])
    fin = time.monotonic() + segundos
    lineas = []
    while time.monotonic() < fin:
        lineas = leer(programa)
        if sum(1 for l in lineas if l.startswith("push button: ")) >= 4:
            break
        time.sleep(0.25)
    print("\n".join(lineas))
    return 0 if lineas else 1


sys.exit(main())

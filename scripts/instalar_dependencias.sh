#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/paquetes/*.txt that are not there yet: every
# list, or only the lists named (without .txt), as the run command names what it needs.
#   scripts/instalar_dependencias.sh [LISTA...]
set -euo pipefail
cd "$(dirname "$0")/.."
listas=()
if [ $# -eq 0 ]; then
    listas=(scripts/paquetes/*.txt)
else
    for lista in "$@"; do
        [ -f "scripts/paquetes/$lista.txt" ] ||
            { echo "instalar_dependencias.sh: no hay lista scripts/paquetes/$lista.txt" >&2; exit 2; }
        listas+=("scripts/paquetes/$lista.txt")
    done
fi
mapfile -t paquetes < <(cat "${listas[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
faltan=()
for p in "${paquetes[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltan+=("$p")
done
[ ${#faltan[@]} -eq 0 ] && exit 0
echo "Instalando: ${faltan[*]}"
sudo_=""
[ "$(id -u)" -ne 0 ] && sudo_="sudo"
$sudo_ apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null

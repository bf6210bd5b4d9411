#!/usr/bin/env bash
# Debian roots for running another suite's programs (a newer OBS, say) on this machine, made
# once and kept in a machine-wide cache, so that a second run, from any clone, pays seconds.
#
#   scripts/raiz_debian.sh SUITE LISTA [NOMBRE]
#       Makes (or finds cached) a Debian root of SUITE (trixie, sid, ...) holding the packages of
#       the list file LISTA (one or more a line, `#` comments, as scripts/paquetes/*.txt), and
#       prints, as its last line of standard output, the path of that root unpacked under the
#       build folder: build/raices/NOMBRE-HASH. NOMBRE defaults to LISTA's name without `.txt`;
#       HASH is taken over SUITE, the machine's architecture and LISTA's packages (sorted, comments
#       left out), so a changed list is a new root and the old one stays until removed by hand.
#       The root is packed as a zstd tarball in the cache,
#           ${TAMBOREL_CACHE:-/var/cache/tamborel}/raices/NOMBRE-HASH.tar.zst
#       made with debootstrap (variant minbase) when missing, from the Debian mirror that this
#       machine's own apt sources name (/etc/apt/sources.list.d/*.sources, else
#       /etc/apt/sources.list; TAMBOREL_ESPEJO, when set, takes their place). Unpacking is
#       skipped when the folder already holds that tarball's root. Runs side by side are safe:
#       the build and the unpacking of one root take a lock (flock) next to it. Needs root.
#       Progress goes to standard error, with the build's and the unpacking's times and sizes.
#       TAMBOREL_RAICES names another folder to unpack into; TAMBOREL_NUCLEOS caps zstd's threads.
#
#   scripts/raiz_debian.sh ejecutar RAIZ ORDEN [ARG...]
#       Runs ORDEN (a path inside the root, or a name found on the root's PATH) inside RAIZ, with
#       the caller's environment, in the caller's PID and network namespaces (so the caller's
#       bed, its display's socket and its port reach it), as the same process: the pid the
#       caller started is ORDEN's pid. It gets a mount namespace of its own in which RAIZ sees
#       the host's /proc, /sys, /dev (with /dev/pts and /dev/shm) and /tmp (X's socket folder),
#       and, at the same paths, HOME, XDG_RUNTIME_DIR (the PulseAudio socket is there) and every
#       folder of TAMBOREL_RAIZ_MONTAR (colon-separated), and the folder of each LD_PRELOAD
#       library and the current folder where the root has no such folder (the system's
#       folders, /usr, /etc, /var and the like, are always the root's own). Nothing it mounts
#       outlives it.
#
#   scripts/raiz_debian.sh envolver RAIZ PROGRAMA
#       Inside a mount namespace of the caller's own (the test beds have one): bind-mounts over
#       the host's PROGRAMA (an absolute path, /usr/bin/obs say) a small script that runs the
#       root's PROGRAMA through `ejecutar`, so that whatever starts PROGRAMA there (the program
#       under test, a test helper) starts the root's. Never call it in the machine's own mount
#       namespace: the bind would cover the host's program for everyone.
set -euo pipefail

RAIZ_DEBIAN_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
RAIZ_DEBIAN_REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Bumped when the way a root is made changes, so that cached roots made the old way are rebuilt.
RAIZ_DEBIAN_FORMATO=1

_raiz_aviso() { echo "raiz_debian.sh: $*" >&2; }

# The packages of a list file, one a line, sorted, without comments or blanks.
_raiz_paquetes() {
    sed 's/#.*//' "$1" | tr -s ' \t' '\n' | sed '/^$/d' | LC_ALL=C sort -u
}

# The first Debian mirror of this machine's apt sources: the URI of a `deb` entry whose suite
# is a release's own (not -security, -updates or -backports).
_raiz_espejo() {
    if [ -n "${TAMBOREL_ESPEJO:-}" ]; then
        echo "$TAMBOREL_ESPEJO"
        return 0
    fi
    local f espejo=""
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        espejo=$(awk '
            function fin() {
                if (!hecho && tipos ~ /(^| )deb( |$)/ && uri != "" && suites != "") {
                    n = split(suites, s, " ")
                    for (i = 1; i <= n; i++)
                        if (s[i] !~ /-/) { print uri; hecho = 1; exit }
                }
                tipos = ""; uri = ""; suites = ""
            }
            /^[ \t]*$/ { fin(); next }
            /^[ \t]*#/ { next }
            tolower($1) == "types:"  { tipos = $0; sub(/^[^:]*:[ \t]*/, "", tipos) }
            tolower($1) == "uris:"   { uri = $2 }
            tolower($1) == "suites:" { suites = $0; sub(/^[^:]*:[ \t]*/, "", suites) }
            END { fin() }' "$f")
        [ -n "$espejo" ] && break
    done
    if [ -z "$espejo" ] && [ -f /etc/apt/sources.list ]; then
        espejo=$(awk '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                if ($(i + 1) !~ /-/) { print $i; exit }
            }' /etc/apt/sources.list)
    fi
    if [ -z "$espejo" ]; then
        _raiz_aviso "las fuentes de apt de esta máquina no nombran ningún espejo de Debian" \
            "(ponga TAMBOREL_ESPEJO)"
        return 1
    fi
    echo "$espejo"
}

_raiz_instalar_herramientas() {
    local faltan=()
    command -v debootstrap >/dev/null || faltan+=(debootstrap)
    command -v zstd >/dev/null || faltan+=(zstd)
    [ -f /usr/share/keyrings/debian-archive-keyring.gpg ] || faltan+=(debian-archive-keyring)
    [ ${#faltan[@]} -eq 0 ] && return 0
    _raiz_aviso "instalando ${faltan[*]}"
    apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
            --no-install-recommends "${faltan[@]}" >/dev/null
}

_raiz_tamano() { du -sh --apparent-size "$1" 2>/dev/null | cut -f1; }

# Builds the tarball $2 of suite $1 with the packages $3 (comma-separated).
_raiz_construir() {
    local suite="$1" paquete="$2" lista="$3" espejo obra inicio estado=0
    espejo=$(_raiz_espejo) || return 1
    obra=$(mktemp -d "$(dirname "$paquete")/.obra.XXXXXX")
    inicio=$(date +%s)
    _raiz_aviso "construyendo la raíz $suite ($(basename "$paquete")) con debootstrap"
    if ! debootstrap --variant=minbase --components=main --include="$lista" \
        --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
        "$suite" "$obra/raiz" "$espejo" >"$obra/debootstrap.txt" 2>&1; then
        _raiz_aviso "debootstrap falló; su final:"
        tail -n 20 "$obra/debootstrap.txt" >&2
        [ -f "$obra/raiz/debootstrap/debootstrap.log" ] &&
            tail -n 20 "$obra/raiz/debootstrap/debootstrap.log" >&2
        # Left mounted by a failed second stage, they would keep the folder from going.
        umount -R "$obra/raiz/proc" "$obra/raiz/sys" 2>/dev/null || true
        rm -rf --one-file-system "$obra"
        return 1
    fi
    # What apt downloaded and its lists are of no use to a root that is never updated.
    rm -rf "$obra/raiz/var/cache/apt/archives/"*.deb "$obra/raiz/var/lib/apt/lists/"* \
        "$obra/raiz/var/log/"*.log
    printf '%s\n' "$suite" >"$obra/raiz/.tamborel-suite"
    tar -C "$obra/raiz" --numeric-owner -cf - . |
        zstd -q -T"${TAMBOREL_NUCLEOS:-0}" -9 -o "$obra/raiz.tar.zst" || estado=1
    if [ $estado = 0 ]; then
        mv "$obra/raiz.tar.zst" "$paquete"
        _raiz_aviso "raíz construida en $(($(date +%s) - inicio)) s:" \
            "$(_raiz_tamano "$obra/raiz") en disco, $(_raiz_tamano "$paquete") empaquetada"
    fi
    rm -rf --one-file-system "$obra"
    return $estado
}

raiz_preparar() {
    local suite="$1" lista="$2" nombre="${3:-}" cache arq clave paquete destino
    [ -f "$lista" ] || { _raiz_aviso "no existe la lista de paquetes $lista"; return 2; }
    [[ "$suite" =~ ^[a-z][a-z0-9-]*$ ]] || { _raiz_aviso "suite mal escrita: $suite"; return 2; }
    [ -n "$nombre" ] || nombre=$(basename "$lista" .txt)
    [[ "$nombre" =~ ^[A-Za-z0-9_.-]+$ ]] || { _raiz_aviso "nombre mal escrito: $nombre"; return 2; }
    [ "$(id -u)" -eq 0 ] || { _raiz_aviso "hace falta ser root"; return 1; }
    _raiz_instalar_herramientas || return 1
    arq=$(dpkg --print-architecture)
    clave=$( {
        echo "formato=$RAIZ_DEBIAN_FORMATO suite=$suite arquitectura=$arq"
        _raiz_paquetes "$lista"
    } | sha256sum | cut -c1-16)
    cache="${TAMBOREL_CACHE:-/var/cache/tamborel}/raices"
    mkdir -p "$cache"
    paquete="$cache/$nombre-$clave.tar.zst"
    destino="${TAMBOREL_RAICES:-$RAIZ_DEBIAN_REPO/build/raices}/$nombre-$clave"
    (
        flock 9
        [ -f "$paquete" ] || _raiz_construir "$suite" "$paquete" \
            "$(_raiz_paquetes "$lista" | paste -sd,)"
    ) 9>"$paquete.lock" || return 1
    mkdir -p "$(dirname "$destino")"
    (
        flock 9
        if [ ! -f "$destino/.tamborel-raiz" ] ||
            [ "$(cat "$destino/.tamborel-raiz")" != "$(basename "$paquete")" ]; then
            local inicio obra
            inicio=$(date +%s.%N)
            obra=$(mktemp -d "$destino.obra.XXXXXX")
            zstd -q -d -T"${TAMBOREL_NUCLEOS:-0}" -c "$paquete" |
                tar -C "$obra" --numeric-owner -xf - || { rm -rf "$obra"; exit 1; }
            basename "$paquete" >"$obra/.tamborel-raiz"
            rm -rf --one-file-system "$destino"
            mv "$obra" "$destino"
            _raiz_aviso "raíz desempaquetada en" \
                "$(printf '%.1f' "$(echo "$(date +%s.%N) - $inicio" | bc)") s: $destino"
        fi
    ) 9>"$destino.lock" || return 1
    echo "$destino"
}

raiz_ejecutar() {
    local raiz
    raiz=$(readlink -f "$1")
    shift
    [ -f "$raiz/.tamborel-raiz" ] || { _raiz_aviso "$raiz no es una raíz desempaquetada"; return 2; }
    [ $# -gt 0 ] || { _raiz_aviso "falta la orden"; return 2; }
    # Two kinds of folders: those the program must see at their own path even where the root
    # has one (the home folder, the runtime folder, those asked for), and those lent only when
    # the root has no such folder (the current one, the preloaded libraries' ones), so that a
    # caller standing in /usr/bin does not cover the root's own programs.
    local siempre=() si_falta=() d biblioteca
    [ -n "${HOME:-}" ] && siempre+=("$HOME")
    [ -n "${XDG_RUNTIME_DIR:-}" ] && siempre+=("$XDG_RUNTIME_DIR")
    IFS=: read -r -a d <<<"${TAMBOREL_RAIZ_MONTAR:-}"
    siempre+=("${d[@]}")
    for biblioteca in ${LD_PRELOAD:-}; do si_falta+=("$(dirname "$biblioteca")"); done
    si_falta+=("$PWD")
    # unshare without --fork and chroot both exec: the caller's child becomes ORDEN itself.
    # shellcheck disable=SC2016
    exec unshare --mount --propagation private -- /bin/bash -c '
        raiz=$1 n=$2 m=$3
        shift 3
        for d in /proc /sys /dev /tmp; do
            mount --rbind "$d" "$raiz$d" || exit 126
        done
        for ((i = 0; i < n + m; i++)); do
            d=$(readlink -f "$1")
            shift
            # The system folders are the root'"'"'s own; /proc, /sys, /dev and /tmp are lent above.
            case "$d" in
                "" | / | /usr | /usr/* | /etc | /etc/* | /bin | /bin/* | /sbin | /sbin/* | \
                    /lib | /lib/* | /lib32* | /lib64* | /libx32* | /var | /var/* | /opt | /opt/* | \
                    /boot | /boot/* | /run | /proc | /proc/* | /sys | /sys/* | /dev | /dev/* | \
                    /tmp | /tmp/*) continue ;;
            esac
            [ -d "$d" ] || continue
            # An empty folder there is a mount point left by an earlier run, not the root'"'"'s.
            if [ "$i" -ge "$n" ] && [ -e "$raiz$d" ] &&
                { [ ! -d "$raiz$d" ] || [ -n "$(ls -A "$raiz$d")" ]; }; then
                continue
            fi
            mkdir -p "$raiz$d" && mount --bind "$d" "$raiz$d" || exit 126
        done
        exec chroot "$raiz" /bin/sh -c "cd \"\$1\" 2>/dev/null || cd /; shift; exec \"\$@\"" \
            sh "$PWD" "$@"' raiz_ejecutar "$raiz" "${#siempre[@]}" "${#si_falta[@]}" \
        "${siempre[@]}" "${si_falta[@]}" "$@"
}

raiz_envolver() {
    local raiz programa="$2" envoltorio
    raiz=$(readlink -f "$1")
    [ -f "$raiz/.tamborel-raiz" ] || { _raiz_aviso "$raiz no es una raíz desempaquetada"; return 2; }
    case "$programa" in /*) ;; *) _raiz_aviso "PROGRAMA ha de ser una ruta absoluta"; return 2 ;; esac
    [ -e "$raiz$programa" ] || { _raiz_aviso "la raíz no tiene $programa"; return 1; }
    [ -e "$programa" ] || { _raiz_aviso "$programa no existe en esta máquina"; return 1; }
    # Beside the root, one per program, written whole before it is renamed into place: beds that
    # start side by side share it.
    envoltorio="$raiz.envoltorios/$(echo "$programa" | tr / _)"
    mkdir -p "$raiz.envoltorios"
    if [ ! -x "$envoltorio" ]; then
        local nuevo
        nuevo=$(mktemp "$envoltorio.XXXXXX")
        printf '#!/bin/sh\nexec %q ejecutar %q %q "$@"\n' \
            "$RAIZ_DEBIAN_SCRIPT" "$raiz" "$programa" >"$nuevo"
        chmod 755 "$nuevo"
        mv "$nuevo" "$envoltorio"
    fi
    mount --bind "$envoltorio" "$programa"
}

case "${1:-}" in
    ejecutar)
        shift
        [ $# -ge 2 ] || { _raiz_aviso "uso: $0 ejecutar RAIZ ORDEN [ARG...]"; exit 2; }
        raiz_ejecutar "$@"
        ;;
    envolver)
        shift
        [ $# -eq 2 ] || { _raiz_aviso "uso: $0 envolver RAIZ PROGRAMA"; exit 2; }
        raiz_envolver "$@"
        ;;
    "" | -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
        exit 2
        ;;
    *)
        if [ $# -lt 2 ] || [ $# -gt 3 ]; then _raiz_aviso "uso: $0 SUITE LISTA [NOMBRE]"; exit 2; fi
        raiz_preparar "$@"
        ;;
esac

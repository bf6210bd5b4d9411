#!/usr/bin/env bash
# Signs Windows executables (Authenticode, with osslsigncode) when a certificate is given, and
# signs nothing, saying so, when none is. The certificate and its password come from the
# environment, never from the tree or a command line:
#   TAMBOREL_CERTIFICADO        a PKCS#12 file (.pfx, .p12): the key and its certificate chain
#   TAMBOREL_CERTIFICADO_CLAVE  its password (handed to osslsigncode on its standard input)
#   TAMBOREL_SELLO_TIEMPO       optional: an RFC 3161 time-stamping server, so that the
#                               signature outlives the certificate
#   scripts/firmar_windows.sh DESCRIPCION URL ARCHIVO...
# cpack calls it (cmake/firmar_paquete.cmake) for tamborel.exe before packaging and for the
# installer after.
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "uso: $0 DESCRIPCION URL ARCHIVO..." >&2
    exit 2
fi
descripcion=$1 url=$2
shift 2
if [ -z "${TAMBOREL_CERTIFICADO:-}" ]; then
    echo "Sin certificado (TAMBOREL_CERTIFICADO): no se firma $*"
    exit 0
fi
if ! command -v osslsigncode >/dev/null; then
    echo "Firmar necesita osslsigncode: instale el paquete de Debian 'osslsigncode'." >&2
    exit 1
fi
if [ ! -r "$TAMBOREL_CERTIFICADO" ]; then
    echo "No se puede leer el certificado $TAMBOREL_CERTIFICADO" >&2
    exit 1
fi
sello=()
[ -n "${TAMBOREL_SELLO_TIEMPO:-}" ] && sello=(-ts "$TAMBOREL_SELLO_TIEMPO")
for archivo in "$@"; do
    firmado="$archivo.firmado"
    rm -f "$firmado"
    if ! printf '%s' "${TAMBOREL_CERTIFICADO_CLAVE:-}" |
        osslsigncode sign -pkcs12 "$TAMBOREL_CERTIFICADO" -readpass - -h sha256 \
            -n "$descripcion" -i "$url" "${sello[@]}" -in "$archivo" -out "$firmado" >/dev/null; then
        rm -f "$firmado"
        echo "No se pudo firmar $archivo" >&2
        exit 1
    fi
    mv -f "$firmado" "$archivo"
    echo "Firmado: $archivo"
done

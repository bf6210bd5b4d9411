#!/usr/bin/env bash
# Signing the Windows package: with a throw-away self-signed certificate (made here with
# openssl, never kept), cpack signs tamborel.exe before packaging and the installer after, and
# osslsigncode verifies both signatures (the program's in the zip and inside the installer's
# staged files), and the signed installer installs under Wine; the certificate's password
# appears in none of cpack's output. Without a
# certificate (the package the stage made), neither file carries a signature.
#   tests/windows/programa/prueba_firma.sh CARPETA_CONSTRUCCION PAQUETE_SIN_FIRMA
# CARPETA_CONSTRUCCION is the mingw-qt build (build/mingw-qt); PAQUETE_SIN_FIRMA the folder of
# the package made without a certificate (build/paquete-windows).
set -uo pipefail
DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../comun/informe.sh
source "$DIR/../../comun/informe.sh"
if [ $# -ne 2 ]; then
    echo "uso: $0 CARPETA_CONSTRUCCION PAQUETE_SIN_FIRMA" >&2
    exit 2
fi
construccion=$(readlink -f "$1")
sin_firma=$(readlink -f "$2")
trabajo=$(mktemp -d /tmp/tamborel-firma.XXXXXX)
trap 'rm -rf "$trabajo"' EXIT

firmado() { osslsigncode verify -CAfile "$trabajo/certificado.pem" -in "$1" >"$trabajo/verificar.txt" 2>&1; }

# Without a certificate: no signature at all.
for archivo in "$sin_firma"/tamborel-*-win64.exe; do
    osslsigncode extract-signature -in "$archivo" -out "$trabajo/firma.der" >/dev/null 2>&1 &&
        fallo "sin certificado, $(basename "$archivo") lleva firma"
done
unzip -q -o "$sin_firma"/tamborel-*-win64.zip -d "$trabajo/zip_sin_firma"
osslsigncode extract-signature -in "$trabajo"/zip_sin_firma/*/tamborel.exe -out "$trabajo/firma.der" \
    >/dev/null 2>&1 && fallo "sin certificado, tamborel.exe lleva firma"
rm -f "$trabajo/firma.der"

# The throw-away certificate: a code-signing one, self-signed, in a PKCS#12 file.
clave="clave-de-prueba-$RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Tamborel prueba" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$trabajo/clave.pem" \
    -out "$trabajo/certificado.pem" >/dev/null 2>&1 || fallo "openssl no hizo el certificado"
openssl pkcs12 -export -inkey "$trabajo/clave.pem" -in "$trabajo/certificado.pem" \
    -passout "pass:$clave" -out "$trabajo/certificado.p12" >/dev/null 2>&1 ||
    fallo "openssl no hizo el PKCS#12"

TAMBOREL_CERTIFICADO="$trabajo/certificado.p12" TAMBOREL_CERTIFICADO_CLAVE="$clave" \
    cpack --config "$construccion/CPackConfig.cmake" -B "$trabajo/paquete" >"$trabajo/cpack.txt" 2>&1 ||
    { cat "$trabajo/cpack.txt"; fallo "cpack con certificado falló"; }
grep -qF -- "$clave" "$trabajo/cpack.txt" && fallo "la contraseña del certificado salió en la salida de cpack"

instalador=$(ls "$trabajo"/paquete/tamborel-*-win64.exe 2>/dev/null)
if [ -n "$instalador" ] && firmado "$instalador"; then
    visto "instalador firmado: $(grep -m1 'Subject:' "$trabajo/verificar.txt" | tr -s ' ')"
else
    fallo "la firma del instalador no se verifica: $(tail -3 "$trabajo/verificar.txt" | tr '\n' ' ')"
fi
for programa in "$trabajo"/paquete/_CPack_Packages/win64/NSIS/*/tamborel.exe; do
    firmado "$programa" || fallo "tamborel.exe del instalador no está firmado"
done
unzip -q -o "$trabajo"/paquete/tamborel-*-win64.zip -d "$trabajo/zip"
if firmado "$trabajo"/zip/*/tamborel.exe; then
    visto "tamborel.exe del zip firmado"
else
    fallo "tamborel.exe del zip no está firmado"
fi

# A signed installer still runs: NSIS's own check of its data leaves the signature out.
if [ -n "$instalador" ]; then
    export WINEPREFIX="$trabajo/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winex11.drv=" wine "$instalador" /S >/dev/null 2>&1 ||
        fallo "el instalador firmado no se instala"
    ls "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Tamborel/tamborel.exe >/dev/null 2>&1 ||
        fallo "el instalador firmado no dejó tamborel.exe"
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
fi

if [ "$FALLOS" -gt 0 ]; then
    echo "$FALLOS fallos en la firma"
    exit 1
fi
echo "Con certificado, tamborel.exe y el instalador van firmados y se verifican; sin él, nada se firma."

# The packages, made by cpack from the install rules. On Linux the Debian package: `cpack -G DEB`
# in a build folder makes tamborel_<version>_<arch>.deb (program in bin/, resources in
# share/tamborel/, desktop entry and icon). For Windows a zip and an NSIS installer of the one
# program folder (tamborel.exe, its resources, Qt's DLLs and plugins, the MinGW runtime):
# `cpack -G "ZIP;NSIS"` makes tamborel-<version>-win64.zip and tamborel-<version>-win64.exe,
# with Debian's makensis on Linux.
set(CPACK_PACKAGE_NAME tamborel)
set(CPACK_PACKAGE_VENDOR "Tamborel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Records the browser's Picture-in-Picture window with OBS Studio")
set(CPACK_PACKAGE_DESCRIPTION
    "A small always-on-top panel that drives OBS Studio over obs-websocket 5: it switches on\n\
OBS's WebSocket server, keeps a scene with a window capture, finds and sizes the browser's\n\
Picture-in-Picture window, and starts and stops the recording, with an optional time limit.")
set(CPACK_PACKAGE_CONTACT "Tamborel <${CORREO_SOPORTE}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${SITIO_WEB}")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# The licence and the notices of what the packages carry: beside the program on Windows, in
# the package's documentation folder on Linux.
if(WIN32)
    set(_avisos ${TAMBOREL_DESTINO_PROGRAMA})
else()
    set(_avisos share/doc/tamborel)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/licencias/THIRD-PARTY-NOTICES.txt
              ${PROJECT_SOURCE_DIR}/licencias/LGPL-3.txt ${PROJECT_SOURCE_DIR}/licencias/GPL-3.txt
        DESTINATION ${_avisos})

if(WIN32)
    set(CPACK_GENERATOR "ZIP;NSIS")
    set(CPACK_PACKAGE_FILE_NAME tamborel-${PROJECT_VERSION}-win64)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY Tamborel)
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tamborel)
    # The installer is our own script, cmake/NSIS.template.in (CPack looks for it on the module
    # path): per user by default, the previous version removed first, a running program
    # closed first, a complete uninstall entry. These are the values it reads.
    list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
    set(CPACK_NSIS_PACKAGE_NAME ${TAMBOREL_PRODUCTO})
    set(CPACK_NSIS_DISPLAY_NAME ${TAMBOREL_PRODUCTO})
    set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/app/tamborel.ico)
    set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/app/tamborel.ico)
    set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${TAMBOREL_IMAGENES_INSTALADOR}/bienvenida.bmp)
    set(CPACK_NSIS_MUI_UNWELCOMEFINISHPAGE_BITMAP ${TAMBOREL_IMAGENES_INSTALADOR}/bienvenida.bmp)
    set(CPACK_NSIS_MUI_HEADERIMAGE ${TAMBOREL_IMAGENES_INSTALADOR}/cabecera.bmp)
    set(CPACK_NSIS_URL_INFO_ABOUT "${SITIO_WEB}")
    set(CPACK_NSIS_CONTACT "${CORREO_SOPORTE}")
    set(CPACK_NSIS_TAMBOREL_EMPRESA "${TAMBOREL_EMPRESA}")
    set(CPACK_NSIS_TAMBOREL_COPYRIGHT "${TAMBOREL_COPYRIGHT}")
    set(CPACK_NSIS_TAMBOREL_VERSION_CUATRO "${TAMBOREL_VERSION_CUATRO}")
    # The mutex a running program holds, as hechos::NOMBRE_INSTANCIA names it, in the
    # session-wide namespace (the script writes "Global\": a backslash here would be an
    # escape in CPack's own configuration file).
    file(STRINGS ${PROJECT_SOURCE_DIR}/plataforma/windows_comun/hechos.cpp _linea_instancia
         REGEX "NOMBRE_INSTANCIA = \"Global")
    string(REGEX MATCH "Global[\\]+([A-Za-z0-9_]+)" _instancia "${_linea_instancia}")
    set(CPACK_NSIS_TAMBOREL_MUTEX "${CMAKE_MATCH_1}")
    if(NOT CPACK_NSIS_TAMBOREL_MUTEX)
        message(FATAL_ERROR "No Global\\ mutex name in plataforma/windows_comun/hechos.cpp")
    endif()
    # Signing, when the environment names a certificate (scripts/firmar_windows.sh).
    set(CPACK_TAMBOREL_FIRMAR ${PROJECT_SOURCE_DIR}/scripts/firmar_windows.sh)
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/firmar_paquete.cmake)
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/firmar_paquete.cmake)
    include(CPack)
    return()
endif()

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, named for a system where dpkg-shlibdeps cannot work them out;
# where it can, its list is added to these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), \
libxcb1, libxcb-icccm4, libxcb-ewmh2, libssl3")
find_program(TAMBOREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TAMBOREL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# What the program works with but does not link: OBS Studio, a browser, Qt's translations of
# its standard buttons, pactl (the recording takes the browser's sound from the audio server
# through it), a PDF viewer for help.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "obs-studio, chromium | google-chrome-stable | microsoft-edge-stable, qt6-translations-l10n, \
pulseaudio-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pdf-viewer")

include(CPack)

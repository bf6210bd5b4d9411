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

if(WIN32)
    set(CPACK_GENERATOR "ZIP;NSIS")
    set(CPACK_PACKAGE_FILE_NAME tamborel-${PROJECT_VERSION}-win64)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY Tamborel)
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tamborel)
    # The program is 64-bit: into "C:\Program Files", not the 32-bit programs' folder.
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_PACKAGE_NAME Tamborel)
    set(CPACK_NSIS_DISPLAY_NAME Tamborel)
    # The Start-menu entry, "Tamborel", starts the program in the installation folder itself.
    set(CPACK_PACKAGE_EXECUTABLES tamborel Tamborel)
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
    set(CPACK_NSIS_INSTALLED_ICON_NAME tamborel.exe)
    set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/app/tamborel.ico)
    set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/app/tamborel.ico)
    set(CPACK_NSIS_URL_INFO_ABOUT "${SITIO_WEB}")
    set(CPACK_NSIS_CONTACT "${CORREO_SOPORTE}")
    set(CPACK_NSIS_MODIFY_PATH OFF)
    # A 64-bit installer (Debian's nsis has the amd64 stubs and plugins): a 64-bit Windows
    # runs it as it is, and so does a 64-bit Wine without its 32-bit half. Its registry view
    # is the 64-bit one, where the uninstall entry of a 64-bit program belongs.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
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

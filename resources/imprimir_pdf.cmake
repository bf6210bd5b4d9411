# Prints one help document to PDF with headless Chromium.
#   cmake -DCHROMIUM=... -DENTRADA=ayuda_xx.html -DSALIDA=ayuda_xx.pdf -DTRABAJO=<folder>
#         -DCON_LA_PAGINA=<style sheet>,<picture>,... -DCORREO_SOPORTE=.. -DSITIO_WEB=..
#         -P imprimir_pdf.cmake
# The page, its style sheet and its pictures (comma-separated paths) are gathered in a folder
# of their own, so that the relative addresses in the HTML find the icons just built.
cmake_minimum_required(VERSION 3.25)

get_filename_component(_nombre ${ENTRADA} NAME_WE)
set(_pagina ${TRABAJO}/${_nombre})
file(REMOVE_RECURSE ${_pagina})
file(MAKE_DIRECTORY ${_pagina})
string(REPLACE "," ";" _con_la_pagina "${CON_LA_PAGINA}")
file(COPY ${ENTRADA} ${_con_la_pagina} DESTINATION ${_pagina})

# The support address and web site are the build's own, as the program's texts have them.
file(READ ${_pagina}/${_nombre}.html _html)
string(CONFIGURE "${_html}" _html @ONLY)
file(WRITE ${_pagina}/${_nombre}.html "${_html}")

# Chromium prints a missing picture as an empty box without a word: refuse instead.
string(REGEX MATCHALL "src=\"[^\"]+\"" _imagenes "${_html}")
foreach(_src ${_imagenes})
    string(REGEX REPLACE "src=\"([^\"]+)\"" "\\1" _archivo "${_src}")
    if(NOT EXISTS ${_pagina}/${_archivo})
        message(FATAL_ERROR "${_nombre}.html shows ${_archivo}, which is not among the "
                            "files the page takes along (resources/CMakeLists.txt lists them)")
    endif()
endforeach()

# A profile of its own each time: no state from an earlier print, and two documents can be
# printed at once. The sandbox cannot start as root, and only then is it switched off.
set(_perfil ${_pagina}/perfil)
set(_banderas --headless --disable-gpu --no-first-run --disable-background-networking
              --disable-component-update --disable-sync --disable-quic --disable-extensions
              --disable-dev-shm-usage --noerrdialogs --user-data-dir=${_perfil})
execute_process(COMMAND id -u OUTPUT_VARIABLE _uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(_uid STREQUAL "0")
    list(APPEND _banderas --no-sandbox)
endif()

set(_provisional ${_pagina}/${_nombre}.pdf)
execute_process(
    COMMAND ${CHROMIUM} ${_banderas} --no-pdf-header-footer --print-to-pdf=${_provisional}
            file://${_pagina}/${_nombre}.html
    RESULT_VARIABLE _estado
    OUTPUT_VARIABLE _salida
    ERROR_VARIABLE _salida
    TIMEOUT 180)
file(REMOVE_RECURSE ${_perfil})

set(_cabecera "")
if(EXISTS ${_provisional})
    file(READ ${_provisional} _cabecera LIMIT 5 HEX)
endif()
if(NOT _estado EQUAL 0 OR NOT _cabecera STREQUAL "255044462d")
    message(FATAL_ERROR "Chromium did not print ${_nombre}.pdf (status ${_estado}):\n${_salida}")
endif()
# Moved into place only once whole, so an interrupted print leaves no half document.
file(RENAME ${_provisional} ${SALIDA})

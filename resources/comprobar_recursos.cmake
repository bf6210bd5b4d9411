# Checks that every resource file is beside the program and is what its name says: a PNG of
# the drawn size with an alpha channel (the glyphs lie on the grey panel and the red button),
# an icon holding every size, and help documents that open, render on every page and speak
# their own language.
#   cmake -DCARPETA=<folder of the program> [-DPDFINFO=..] [-DPDFTOTEXT=..] [-DPDFTOPPM=..]
#         -P comprobar_recursos.cmake
cmake_minimum_required(VERSION 3.25)

# Every fault found is noted, so that one run names them all.
function(anotar texto)
    set_property(GLOBAL APPEND_STRING PROPERTY TAMBOREL_FALLOS "  ${texto}\n")
endfunction()
function(terminar_si_fallos)
    get_property(_fallos GLOBAL PROPERTY TAMBOREL_FALLOS)
    if(NOT "${_fallos}" STREQUAL "")
        message(FATAL_ERROR "Resource files:\n${_fallos}")
    endif()
endfunction()

function(numero_hex hex variable)
    math(EXPR _n "0x${hex}")
    set(${variable} ${_n} PARENT_SCOPE)
endfunction()

# PNG: signature, IHDR size and colour type 6 (RGBA) or 4 (grey and alpha).
function(comprobar_png nombre lado)
    set(_ruta ${CARPETA}/${nombre})
    file(READ ${_ruta} _h LIMIT 26 HEX)
    string(SUBSTRING "${_h}" 0 16 _firma)
    if(NOT _firma STREQUAL "89504e470d0a1a0a")
        anotar("${nombre}: not a PNG")
        return()
    endif()
    string(SUBSTRING "${_h}" 32 8 _ancho)
    string(SUBSTRING "${_h}" 40 8 _alto)
    string(SUBSTRING "${_h}" 50 2 _color)
    numero_hex(${_ancho} _ancho)
    numero_hex(${_alto} _alto)
    if(NOT _ancho EQUAL lado OR NOT _alto EQUAL lado)
        anotar("${nombre}: ${_ancho}x${_alto}, expected ${lado}x${lado}")
    elseif(NOT _color STREQUAL "06" AND NOT _color STREQUAL "04")
        anotar("${nombre}: no alpha channel (colour type ${_color})")
    endif()
endfunction()

# ICO: reserved 0, type 1, and one image of each size (a width byte of 0 means 256).
function(comprobar_ico nombre)
    set(_ruta ${CARPETA}/${nombre})
    file(READ ${_ruta} _h LIMIT 102 HEX)
    string(SUBSTRING "${_h}" 0 8 _tipo)
    if(NOT _tipo STREQUAL "00000100")
        anotar("${nombre}: not an icon file")
        return()
    endif()
    string(SUBSTRING "${_h}" 8 2 _cuenta)
    numero_hex(${_cuenta} _cuenta)
    set(_lados)
    if(_cuenta GREATER 0)
        math(EXPR _ultimo "${_cuenta} - 1")
        foreach(_i RANGE ${_ultimo})
            math(EXPR _pos "12 + ${_i} * 32")
            string(SUBSTRING "${_h}" ${_pos} 2 _w)
            numero_hex(${_w} _w)
            if(_w EQUAL 0)
                set(_w 256)
            endif()
            list(APPEND _lados ${_w})
        endforeach()
    endif()
    list(SORT _lados COMPARE NATURAL)
    if(NOT "${_lados}" STREQUAL "16;24;32;48;64;256")
        anotar("${nombre}: sizes '${_lados}', expected 16;24;32;48;64;256")
    endif()
endfunction()

# PDF: signature; with poppler's tools, two pages or more, every page rendering, and the
# sections of the help in the document's own language.
function(comprobar_pdf nombre)
    set(_ruta ${CARPETA}/${nombre})
    file(READ ${_ruta} _h LIMIT 5 HEX)
    if(NOT _h STREQUAL "255044462d")
        anotar("${nombre}: not a PDF")
        return()
    endif()
    set(_paginas 0)
    if(PDFINFO)
        execute_process(COMMAND ${PDFINFO} ${_ruta} RESULT_VARIABLE _e OUTPUT_VARIABLE _info
                        ERROR_VARIABLE _info)
        if(_info MATCHES "Pages: +([0-9]+)")
            set(_paginas ${CMAKE_MATCH_1})
        endif()
        if(NOT _e EQUAL 0 OR _paginas LESS 2)
            anotar("${nombre}: pdfinfo status ${_e}, ${_paginas} pages")
            return()
        endif()
    endif()
    if(PDFTOPPM AND _paginas GREATER 0)
        set(_dir ${CMAKE_CURRENT_BINARY_DIR}/paginas_${nombre})
        file(REMOVE_RECURSE ${_dir})
        file(MAKE_DIRECTORY ${_dir})
        execute_process(COMMAND ${PDFTOPPM} -r 12 -png ${_ruta} ${_dir}/p RESULT_VARIABLE _e
                        ERROR_VARIABLE _errores)
        file(GLOB _pngs ${_dir}/p*.png)
        list(LENGTH _pngs _hechas)
        file(REMOVE_RECURSE ${_dir})
        if(NOT _e EQUAL 0 OR NOT _hechas EQUAL _paginas OR NOT _errores STREQUAL "")
            anotar("${nombre}: ${_hechas} of ${_paginas} pages rendered ${_errores}")
            return()
        endif()
    endif()
    if(PDFTOTEXT)
        execute_process(COMMAND ${PDFTOTEXT} -enc UTF-8 ${_ruta} -
                        RESULT_VARIABLE _e OUTPUT_VARIABLE _texto)
        string(ASCII 12 _salto_pagina)
        string(REGEX REPLACE "[ \t\r\n${_salto_pagina}]+" " " _texto "${_texto}")
        foreach(_frase ${ARGN})
            string(FIND "${_texto}" "${_frase}" _en)
            if(_en EQUAL -1)
                anotar("${nombre}: lacks \"${_frase}\"")
            endif()
        endforeach()
    endif()
endfunction()

foreach(_nombre tamborel.png tamborel.ico ayuda.png cerrar.png minimizar.png rec_icon.png
                rec_icon_grabando.png ayuda_es.pdf ayuda_en.pdf)
    if(NOT EXISTS ${CARPETA}/${_nombre})
        anotar("${_nombre}: missing from ${CARPETA}")
    endif()
endforeach()
terminar_si_fallos()

comprobar_png(tamborel.png 256)
foreach(_glifo ayuda cerrar minimizar rec_icon rec_icon_grabando)
    comprobar_png(${_glifo}.png 96)
endforeach()
comprobar_ico(tamborel.ico)
comprobar_pdf(ayuda_es.pdf "Qué necesita" "Escena_tamborel" "Captura de ventana tamborel"
              "Sin límite de tiempo" "Con límite de tiempo" "tres cuartos"
              "más pequeñas que la pantalla" "OBS Studio no instalado" "PiP no detectado"
              "OBS no responde" "Segunda instancia" "X11")
comprobar_pdf(ayuda_en.pdf "What you need" "Escena_tamborel" "Captura de ventana tamborel"
              "Without a time limit" "With a time limit" "three quarters"
              "smaller than the screen" "OBS Studio not installed" "PiP not detected"
              "OBS does not answer" "A second instance" "X11")

terminar_si_fallos()
message(STATUS "Every resource file is in ${CARPETA} and is sound.")

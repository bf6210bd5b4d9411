# The build-time values of ours must be safe where they end up. The video address goes between
# double quotes on a cmd.exe line on Windows, so no value may hold a double quote, %, ^, `, $
# or a control character; nor a backslash, which would break the generated C++ literal.
#
# Also runs alone, for its test: cmake -DNOMBRE=X -DVALOR=... -P comprobar_valores.cmake
function(tamborel_comprobar_valor nombre valor)
    if(valor STREQUAL "")
        message(FATAL_ERROR "${nombre} está vacío")
    endif()
    foreach(_prohibido "\"" "%" "^" "`" "$" "\\")
        string(FIND "${valor}" "${_prohibido}" _pos)
        if(NOT _pos EQUAL -1)
            message(FATAL_ERROR "${nombre} contiene el carácter prohibido ${_prohibido}")
        endif()
    endforeach()
    foreach(_codigo RANGE 1 31)
        string(ASCII ${_codigo} _control)
        string(FIND "${valor}" "${_control}" _pos)
        if(NOT _pos EQUAL -1)
            message(FATAL_ERROR "${nombre} contiene un carácter de control (código ${_codigo})")
        endif()
    endforeach()
    string(ASCII 127 _del)
    string(FIND "${valor}" "${_del}" _pos)
    if(NOT _pos EQUAL -1)
        message(FATAL_ERROR "${nombre} contiene un carácter de control (código 127)")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED NOMBRE)
    tamborel_comprobar_valor("${NOMBRE}" "${VALOR}")
endif()

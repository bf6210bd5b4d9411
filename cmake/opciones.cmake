# Reuse earlier compilations where ccache is there; nothing depends on it.
find_program(TAMBOREL_CCACHE ccache)
if(TAMBOREL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TAMBOREL_CCACHE})
endif()

# One target that carries the project's common compile settings; every target links it.
add_library(tamborel_opciones INTERFACE)
target_include_directories(tamborel_opciones INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_features(tamborel_opciones INTERFACE cxx_std_20)
if(MSVC)
    target_compile_options(tamborel_opciones INTERFACE /W4 /utf-8)
    if(TAMBOREL_WERROR)
        target_compile_options(tamborel_opciones INTERFACE /WX)
    endif()
else()
    target_compile_options(tamborel_opciones INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                       -Wnon-virtual-dtor)
    if(TAMBOREL_WERROR)
        target_compile_options(tamborel_opciones INTERFACE -Werror)
    endif()
endif()

if(TAMBOREL_SANITIZAR STREQUAL "asan")
    set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
elseif(TAMBOREL_SANITIZAR STREQUAL "tsan")
    set(_san -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(_san)
    add_compile_options(${_san})
    add_link_options(${_san})
endif()

# Sources of a folder, one unit a .h/.cpp pair: new units join their target by being there.
function(tamborel_fuentes variable carpeta)
    file(GLOB _f CONFIGURE_DEPENDS ${carpeta}/*.cpp)
    set(${variable} ${_f} PARENT_SCOPE)
endfunction()

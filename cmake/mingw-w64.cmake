# Cross build for 64-bit Windows with Debian's MinGW-w64 (the -posix variant: the -win32
# one lacks std::thread and std::mutex). Programs are linked statically, so they run under
# Wine or on Windows without MinGW's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 API level; -mbig-obj because Beast's compiled bodies exceed COFF's section limit.
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -Wa,-mbig-obj")
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests (and anything else CMake runs) go through Wine.
find_program(_wine wine)
if(_wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${_wine})
endif()

# Boost and nlohmann_json are header-only and the same for every target, so the host's copies
# serve; but only through a folder holding links to their own include folders: adding the
# host's /usr/include itself would pull glibc's headers into a Windows build.
set(_anfitrion ${CMAKE_BINARY_DIR}/anfitrion)
if(NOT EXISTS ${_anfitrion}/incluir/boost)
    file(MAKE_DIRECTORY ${_anfitrion}/incluir)
    file(CREATE_LINK /usr/include/boost ${_anfitrion}/incluir/boost SYMBOLIC)
    file(CREATE_LINK /usr/include/nlohmann ${_anfitrion}/incluir/nlohmann SYMBOLIC)
endif()
# Package files that find_package(Boost) and find_package(nlohmann_json) take, each naming
# an imported target on that folder (imported folders are passed with -isystem).
foreach(_paquete IN ITEMS "Boost;Boost::headers;1.74.0" "nlohmann_json;nlohmann_json::nlohmann_json;3.11.2")
    list(GET _paquete 0 _nombre)
    list(GET _paquete 1 _destino)
    list(GET _paquete 2 _version)
    file(CONFIGURE OUTPUT ${_anfitrion}/${_nombre}/${_nombre}Config.cmake CONTENT
"if(NOT TARGET ${_destino})
    add_library(${_destino} INTERFACE IMPORTED)
    set_target_properties(${_destino} PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES ${_anfitrion}/incluir)
endif()
set(${_nombre}_VERSION ${_version})
set(${_nombre}_INCLUDE_DIRS ${_anfitrion}/incluir)
")
    file(CONFIGURE OUTPUT ${_anfitrion}/${_nombre}/${_nombre}ConfigVersion.cmake CONTENT
"set(PACKAGE_VERSION ${_version})
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
    set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
")
    set(${_nombre}_DIR ${_anfitrion}/${_nombre} CACHE PATH "" FORCE)
endforeach()

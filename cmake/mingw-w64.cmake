# Cross build for 64-bit Windows with Debian's MinGW-w64 (the -posix variant: the -win32
# one lacks std::thread and std::mutex). Without Qt, programs are linked statically, so they
# run under Wine or on Windows without MinGW's DLLs beside them.
#
# With Qt (the whole program), TAMBOREL_QT_MINGW names a Qt 6 built for this target with this
# same compiler (scripts/construir_qt6_mingw.sh makes one): its CMake packages are found there,
# and its build tools (moc, rcc, uic) are the host's Qt of the same version. Qt's DLLs use
# MinGW's runtime DLLs, so the program uses them too (one C++ runtime in the process, not a
# second copy linked into the program); the Windows package carries them beside it.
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
if(NOT TAMBOREL_QT_MINGW AND DEFINED ENV{TAMBOREL_QT_MINGW})
    set(TAMBOREL_QT_MINGW "$ENV{TAMBOREL_QT_MINGW}")
endif()
# try_compile projects run this file again: they get the same Qt.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMBOREL_QT_MINGW)
# A fresh clone has no Qt there yet: the machine's prebuilt one, packed, is unpacked into
# that folder (the archive TAMBOREL_QT_MINGW_ARCHIVO names, by default the shared one beside
# the clone, ../shared/qt6-mingw/); without one, the configure step says how to build it.
if(TAMBOREL_QT_MINGW AND NOT EXISTS ${TAMBOREL_QT_MINGW}/lib/cmake/Qt6/Qt6Config.cmake)
    if(NOT TAMBOREL_QT_MINGW_ARCHIVO AND DEFINED ENV{TAMBOREL_QT_MINGW_ARCHIVO})
        set(TAMBOREL_QT_MINGW_ARCHIVO "$ENV{TAMBOREL_QT_MINGW_ARCHIVO}")
    endif()
    if(NOT TAMBOREL_QT_MINGW_ARCHIVO)
        get_filename_component(TAMBOREL_QT_MINGW_ARCHIVO
                               ${CMAKE_CURRENT_LIST_DIR}/../../shared/qt6-mingw/qt6-mingw-6.4.2.tar.xz
                               ABSOLUTE)
    endif()
    if(NOT EXISTS ${TAMBOREL_QT_MINGW_ARCHIVO})
        message(FATAL_ERROR "No Qt for Windows in ${TAMBOREL_QT_MINGW}, and no packed one at "
                            "${TAMBOREL_QT_MINGW_ARCHIVO}: build it with "
                            "scripts/construir_qt6_mingw.sh (about 6 minutes on 12 cores), or "
                            "name a packed one with -DTAMBOREL_QT_MINGW_ARCHIVO=<file>.")
    endif()
    # Unpacked beside its place first, then moved there whole: an unpacking cut short never
    # passes for a Qt.
    set(_desempaque ${TAMBOREL_QT_MINGW}.desempaquetando)
    file(REMOVE_RECURSE ${_desempaque})
    message(STATUS "Unpacking ${TAMBOREL_QT_MINGW_ARCHIVO} into ${TAMBOREL_QT_MINGW}")
    file(ARCHIVE_EXTRACT INPUT ${TAMBOREL_QT_MINGW_ARCHIVO} DESTINATION ${_desempaque})
    file(GLOB _raiz LIST_DIRECTORIES true ${_desempaque}/*)
    list(LENGTH _raiz _cuantas)
    if(NOT _cuantas EQUAL 1 OR NOT EXISTS ${_raiz}/lib/cmake/Qt6/Qt6Config.cmake)
        message(FATAL_ERROR "${TAMBOREL_QT_MINGW_ARCHIVO} holds no Qt 6 tree (lib/cmake/Qt6)")
    endif()
    file(REMOVE_RECURSE ${TAMBOREL_QT_MINGW})
    file(RENAME ${_raiz} ${TAMBOREL_QT_MINGW})
    file(REMOVE_RECURSE ${_desempaque})
endif()
if(TAMBOREL_QT_MINGW)
    list(APPEND CMAKE_FIND_ROOT_PATH ${TAMBOREL_QT_MINGW})
    set(QT_HOST_PATH /usr CACHE PATH "The host's Qt (moc, rcc, uic) of the target Qt's version")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
        "The host Qt's CMake packages")
else()
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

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

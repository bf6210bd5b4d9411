# Real-OBS tests: one program per prueba_*.cpp of a folder, run by CTest through the bed
# (tests/real/banco_obs.sh), which gives it a throw-away OBS configuration and, in MODO obs,
# a running OBS, everything in a PID namespace of its own. Label real, desktop lock.
#
#   include(${PROJECT_SOURCE_DIR}/tests/real/banco_obs.cmake)
#   tamborel_pruebas_obs(${CMAKE_CURRENT_SOURCE_DIR} MODO obs PLATAFORMA simulada
#                        BIBLIOTECAS tamborel_obs [TIEMPO 300] [ENTORNO VAR=valor ...])
#
# MODO: obs | sembrar | sembrar-encendido (see banco_obs.sh).
function(tamborel_pruebas_obs carpeta)
    cmake_parse_arguments(A "" "MODO;PLATAFORMA;TIEMPO" "BIBLIOTECAS;ENTORNO" ${ARGN})
    if(NOT A_TIEMPO)
        set(A_TIEMPO 300)
    endif()
    file(GLOB _pruebas CONFIGURE_DEPENDS ${carpeta}/prueba_*.cpp)
    foreach(_fuente ${_pruebas})
        get_filename_component(_nombre ${_fuente} NAME_WE)
        set(_exe real_${_nombre})
        add_executable(${_exe} ${_fuente})
        target_link_libraries(${_exe} PRIVATE ${A_BIBLIOTECAS} tamborel_pruebas_comun
                              GTest::gtest GTest::gmock GTest::gtest_main)
        tamborel_enlazar_plataforma(${_exe} ${A_PLATAFORMA})
        add_test(NAME ${_exe}
                 COMMAND bash ${PROJECT_SOURCE_DIR}/tests/real/banco_obs.sh ${A_MODO}
                         $<TARGET_FILE:${_exe}>)
        set_tests_properties(${_exe} PROPERTIES LABELS real RESOURCE_LOCK escritorio
                                                TIMEOUT ${A_TIEMPO})
        if(A_ENTORNO)
            set_tests_properties(${_exe} PROPERTIES ENVIRONMENT "${A_ENTORNO}")
        endif()
    endforeach()
endfunction()

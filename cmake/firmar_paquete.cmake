# Run by cpack for the Windows packages (CPACK_PRE_BUILD_SCRIPTS, CPACK_POST_BUILD_SCRIPTS):
# before a package is made, the staged tamborel.exe is signed, so the zip and the installer
# carry the signed program; after, the installer itself. scripts/firmar_windows.sh signs only
# when the environment names a certificate (TAMBOREL_CERTIFICADO), and nothing otherwise.
if(CPACK_PACKAGE_FILES)
    set(_firmar)
    foreach(_archivo ${CPACK_PACKAGE_FILES})
        if(_archivo MATCHES "\\.exe$")
            list(APPEND _firmar ${_archivo})
        endif()
    endforeach()
    set(_descripcion "${CPACK_NSIS_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION} Setup")
else()
    set(_firmar ${CPACK_TEMPORARY_DIRECTORY}/tamborel.exe)
    set(_descripcion "${CPACK_NSIS_PACKAGE_NAME}")
endif()
if(NOT _firmar)
    return()
endif()
execute_process(COMMAND bash ${CPACK_TAMBOREL_FIRMAR} ${_descripcion} ${CPACK_NSIS_URL_INFO_ABOUT}
                        ${_firmar}
                RESULT_VARIABLE _estado)
if(NOT _estado EQUAL 0)
    message(FATAL_ERROR "Signing failed: ${_firmar}")
endif()

# The Windows packages of the cross build: `cpack` in the build directory makes
# fourbars-<version>-win64.exe, a 64-bit installer made with NSIS (nsis.template.in below), and
# fourbars-<version>-win64.zip, the portable program. Both hold what is installed here: the
# program and its licence.

# The licence as Windows' own editors and the installer's licence page read it, with CRLF line
# ends; the one file serves both.
configure_file(resources/LICENCE.txt LICENCE.txt @ONLY NEWLINE_STYLE CRLF)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENCE.txt)
install(FILES ${CPACK_RESOURCE_FILE_LICENSE} DESTINATION .)

set(CPACK_GENERATOR NSIS64 ZIP)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Fourbars)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Fourbars)
set(CPACK_NSIS_DISPLAY_NAME Fourbars)
set(CPACK_NSIS_PACKAGE_NAME Fourbars)
# The installed program: its icon is the uninstall entry's and the Start-menu shortcut's.
set(CPACK_NSIS_INSTALLED_ICON_NAME fourbars.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/MAINICON.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/MAINICON.ico)
set(CPACK_NSIS_URL_INFO_ABOUT ${CPACK_PACKAGE_HOMEPAGE_URL})
# The finish page starts the program through the desktop's shell, as the desktop's user.
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/installer ${PROJECT_BINARY_DIR}/tools/installer)
set(CPACK_FOURBARS_RUN_AS_DESKTOP_USER
    ${PROJECT_BINARY_DIR}/tools/installer/run_as_desktop_user${CMAKE_EXECUTABLE_SUFFIX})
# The script CPack fills in, found as CPack's own template is: by its name in the module path.
list(APPEND CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)

# What a Linux desktop installs beside the program, and its Debian package: `cpack -G DEB` in the
# build directory makes fourbars_<version>_<architecture>.deb of everything installed here.

set(FOURBARS_RELEASE_DATE 2026-12-22)

install(FILES resources/${FOURBARS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES resources/icons/fourbars-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME fourbars.png)
endforeach()
configure_file(resources/${FOURBARS_APP_ID}.metainfo.xml.in
               ${FOURBARS_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${FOURBARS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window goes to an X server wherever there is one, in a Wayland session too (through
# Xwayland); Qt's Wayland platform serves only a session without any X server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Directories as a package has them, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page, and the package's own documents: the copyright, and the changelog, named as
# a package without a Debian revision names it. Compressed as Debian wants them, at the highest
# level and without a timestamp.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES resources/copyright DESTINATION ${doc})
execute_process(COMMAND date -u -R -d "${FOURBARS_RELEASE_DATE}"
                OUTPUT_VARIABLE FOURBARS_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(resources/changelog.in changelog @ONLY)
configure_file(resources/fourbars.1.in fourbars.1 @ONLY)
find_program(FOURBARS_GZIP gzip REQUIRED)
foreach(file changelog fourbars.1)
  add_custom_command(OUTPUT ${file}.gz COMMAND ${FOURBARS_GZIP} -9nkf ${file}
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file})
endforeach()
# Made with the program, so that any build that has the program can install it.
add_custom_target(fourbars_documents ALL DEPENDS changelog.gz fourbars.1.gz)
add_dependencies(fourbars fourbars_documents)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fourbars.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)


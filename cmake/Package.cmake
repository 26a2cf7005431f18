# The program's packages, made by CPack from what the build installs: on Linux the Debian package,
# for Windows the installer and the portable zip. What they say about the program is said here once.

set(CPACK_PACKAGE_NAME fourbars)
set(CPACK_PACKAGE_CONTACT "The Fourbars developers <developers@fourbars.org>")
set(CPACK_PACKAGE_VENDOR "The Fourbars developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animation of four-bar figures")
set(CPACK_PACKAGE_DESCRIPTION
    "Fourbars opens one window with a paint area and a button. A press starts\n"
    "an endless animation: a lattice of figures of four bars each, whose bars\n"
    "glide together into rings, pause, change colour, glide apart, pause and\n"
    "change colour again.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_HOMEPAGE_URL https://fourbars.org/)
# Users get the program without its debugging information.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
endif()

include(CPack)

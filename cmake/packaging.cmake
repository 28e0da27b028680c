# The installed layout and the Debian package.
#
# On Linux the programs live together in libexec/vantrosa: the client finds
# its IPP-to-PPD helper and the dialog icon beside its own executable. The
# launcher in bin/ and the desktop entry start the three steps. On macOS the
# installer outside this project runs the programs, so they keep the build
# layout: the client with its icon beside it, and the picker's bundle.
#
#   cmake --install build --prefix /some/prefix
#   (cd build && cpack -G DEB)

# The package's own prefix is the default: the polkit action names the
# root-side program by its full path, and polkit reads actions only from
# /usr/share.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install path prefix" FORCE)
endif()
include(GNUInstallDirs)
set(VANTROSA_PROGRAMS_SUBDIR vantrosa)
# The folder of the package's configuration files, decided when installing:
# /etc for the package's own prefix /usr, as Debian's packages have them,
# inside any other prefix. An install(CODE) that installs one starts with
# this and names the folder ${configuration}.
set(VANTROSA_CONFIGURATION_AT_INSTALL [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(configuration /etc)
  else()
    set(configuration "${CMAKE_INSTALL_PREFIX}/etc")
  endif()
]])

if(APPLE)
  install(TARGETS print-setup-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/client/notif-icon.png DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS queue_picker BUNDLE DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  set(programs_dir ${CMAKE_INSTALL_LIBEXECDIR}/${VANTROSA_PROGRAMS_SUBDIR})
  install(TARGETS print-setup-client queue_picker RUNTIME DESTINATION ${programs_dir})
  # Linux's IPP-to-PPD helper (the macOS selection built off a Mac has none).
  if(TARGET ipp2ppd)
    install(TARGETS ipp2ppd RUNTIME DESTINATION ${programs_dir})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/client/notif-icon.png DESTINATION ${programs_dir})

  # The launcher finds the compiled catalogs through the path from its own
  # folder to theirs (bin/ to share/locale/ when installed). The build puts
  # the launcher and the catalogs at that same path from each other, so that
  # the launcher the tests run speaks the user's language too.
  file(RELATIVE_PATH VANTROSA_LAUNCHER_TO_CATALOGS "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LOCALEDIR}")
  set(VANTROSA_LAUNCHER_BUILD_DIR ${CMAKE_BINARY_DIR}/launcher)
  cmake_path(ABSOLUTE_PATH VANTROSA_LAUNCHER_TO_CATALOGS BASE_DIRECTORY ${VANTROSA_LAUNCHER_BUILD_DIR}
    NORMALIZE OUTPUT_VARIABLE VANTROSA_LOCALE_DIR)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${VANTROSA_LOCALE_DIR}" NORMALIZE catalogs_in_build)
  if(NOT catalogs_in_build)
    message(FATAL_ERROR "The catalogs' folder ${CMAKE_INSTALL_LOCALEDIR} is at ${VANTROSA_LAUNCHER_TO_CATALOGS} "
      "from the launcher's ${CMAKE_INSTALL_BINDIR}, which from the build's launcher/ leads out of the build folder: "
      "choose a CMAKE_INSTALL_BINDIR one folder deep and a CMAKE_INSTALL_LOCALEDIR inside the prefix")
  endif()
endif()

set(CPACK_PACKAGE_NAME vantrosa-print-setup)
set(CPACK_PACKAGE_VENDOR "Brindlex")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}.${BUILD_NUMBER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sets up CUPS queues for the printers of a Vantrosa print service")
# The first line stays the summary; CPack indents the others for the control file.
set(CPACK_PACKAGE_DESCRIPTION [=[Asks a Vantrosa print server for the printers it offers, lets the
user choose some in a small window and creates a CUPS queue for each,
described by a PPD that the printer itself provides over IPP. Start it
from the application menu, or as: vantrosa-print-setup [host_port]]=])
set(VANTROSA_PACKAGE_MAINTAINER "Brindlex Vantrosa packaging <packaging@brindlex.invalid>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VANTROSA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The package is dated by the sources' commit (cmake/package_date.cmake).
find_package(Git QUIET)
set(CPACK_VANTROSA_GIT "${GIT_EXECUTABLE}")
set(CPACK_VANTROSA_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/package_date.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# Libraries (libcurl, Qt 6) come from the executables' own links; libnotify,
# which the client loads only when it first shows a notice, and the programs
# that the client and the launcher run are named here: lpadmin, lpstat and
# lpoptions (cups-client), driverless (cups-filters). bash and losetup
# (util-linux) are essential packages, on every Debian system: policy forbids
# naming them without a version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser makes the PPD step's own system user in the postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "adduser, coreutils (>= 9.1), cups-client, cups-filters-core-drivers | cups-filters, libnotify4")
# The dialogs need zenity on a desktop; pkexec asks for administrator rights
# when the user may not change CUPS queues. Qt's X platform comes with Qt's
# own recommendations; on a Wayland desktop the picker needs Qt's Wayland
# platform, or else an X server beside the compositor.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity, pkexec | policykit-1, cups, qt6-wayland")
# The administrator's list of allowed print servers is a conffile: an
# upgrade keeps the administrator's edits. The postinst creates the system
# user vantrosa-ppd, as which a root install run has the printer describe
# itself (client/ppd_step_user.hpp).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

if(NOT APPLE)
  add_subdirectory(${PROJECT_SOURCE_DIR}/packaging/debian ${CMAKE_BINARY_DIR}/packaging/debian)
endif()
include(CPack)

if(BUILD_TESTING AND NOT APPLE AND NOT SANITIZE AND VANTROSA_OS STREQUAL "linux")
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/package ${CMAKE_BINARY_DIR}/tests/package)
endif()

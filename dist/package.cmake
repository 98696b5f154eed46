# `make package`: a Debian package of what `make install` installs, made
# by CPack's DEB generator under /usr. CPack installs the build tree with
# the very rules of dist/install.cmake, so the package cannot list other
# files than an install does; a debian/ directory would keep a second
# description of the same files and of the build in step by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voxtrellan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "voting-booth door for bulletin-board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"A door that a bulletin-board system starts for one caller at a time.
Callers pick one of up to 20 questions, vote once on each (or write in
their own answer), see the tally and add questions; the sysop watches
the call on the local screen. It reads the common drop files (DOOR.SYS,
DORINFO1.DEF, CHAIN.TXT, SFDOORS.DAT, CALLINFO.BBS, EXITINFO.BBS,
DOOR32.SYS) and reaches the caller on standard I/O, an inherited
socket, a socket it connects to, or a serial port.")
set(VOX_PACKAGE_MAINTAINER "Voxtrellan maintainers <voxtrellan@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${VOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The installed door carries no debugging information.
set(CPACK_STRIP_FILES ON)
# The run-time dependencies as dpkg-shlibdeps reads them off the binary
# (libc6 with its version; the C++ run-time is linked into the door),
# and ncursesw, which the sysop console loads when it starts, so that no
# binary names it; without dpkg-shlibdeps, libc6 by hand as well.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6 (>= 6), libtinfo6 (>= 6)")
find_program(VOX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VOX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(PREPEND CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), ")
endif()
include(CPack)

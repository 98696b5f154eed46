# What `make install` puts under the prefix (and the Debian package under
# /usr): the door, its manual page, the example welcome screens and the
# documentation. `make uninstall` removes exactly the files listed in the
# manifest this writes (dist/uninstall.sh).
include(GNUInstallDirs)

install(TARGETS voxtrellan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/voxtrellan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY door/welcome/ DESTINATION ${CMAKE_INSTALL_DATADIR}/voxtrellan/welcome)
file(GLOB VOX_DOCS CONFIGURE_DEPENDS docs/*.md)
install(FILES README.md ${VOX_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything an install copies. Installing (and packaging, which installs)
# builds nothing itself: `make install` and `make package` build these
# first, and never the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(installables)
add_dependencies(installables voxtrellan)

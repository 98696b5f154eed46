# What `make install` puts under the prefix (and the Debian package under
# /usr): the door, its manual page, the example welcome screens, the
# documentation and the kit's example door. `make uninstall` removes exactly the files listed in the
# manifest this writes (dist/uninstall.sh).
include(GNUInstallDirs)

install(TARGETS voxtrellan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/voxtrellan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY door/welcome/ DESTINATION ${CMAKE_INSTALL_DATADIR}/voxtrellan/welcome)
file(GLOB VOX_DOCS CONFIGURE_DEPENDS docs/*.md)
install(FILES README.md ${VOX_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The door author's guide (docs/kit.md) walks through the example door:
# it goes beside the guide, with its build file and welcome screens.
install(FILES examples/guestbook.c examples/CMakeLists.txt examples/guestbk.ans
              examples/guestbk.asc
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Everything an install copies. Installing (and packaging, which installs)
# builds nothing itself: `make install` and `make package` build these
# first, and never the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(installables)
add_dependencies(installables voxtrellan)

# The kit for door authors: its static library, the node socket's and the
# platform's under lib/, the public header as include/voxtrellan/od_kit.h, a pkg-config
# file and a CMake package (find_package(voxtrellan-kit), target
# voxtrellan::kit). A door links the three libraries (the console loads
# ncursesw when it starts); from C it needs the C++ run-time library as
# well, which both files name.
set_target_properties(vox_kit PROPERTIES OUTPUT_NAME voxtrellan-kit EXPORT_NAME kit)
set_target_properties(vox_platform PROPERTIES OUTPUT_NAME voxtrellan-platform
                      EXPORT_NAME platform)
set_target_properties(vox_attach PROPERTIES OUTPUT_NAME voxtrellan-attach EXPORT_NAME attach)
target_include_directories(vox_kit INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(vox_kit INTERFACE $<INSTALL_INTERFACE:stdc++>)
install(TARGETS vox_kit vox_attach vox_platform EXPORT voxtrellan-kit
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES kit/od_kit.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/voxtrellan)

set(VOX_KIT_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/voxtrellan-kit)
install(EXPORT voxtrellan-kit NAMESPACE voxtrellan:: DESTINATION ${VOX_KIT_CMAKEDIR}
        FILE voxtrellan-kit-targets.cmake)
include(CMakePackageConfigHelpers)
configure_package_config_file(dist/voxtrellan-kit-config.cmake.in
                              ${CMAKE_BINARY_DIR}/generated/voxtrellan-kit-config.cmake
                              INSTALL_DESTINATION ${VOX_KIT_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/voxtrellan-kit-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/voxtrellan-kit-config.cmake
              ${CMAKE_BINARY_DIR}/generated/voxtrellan-kit-config-version.cmake
        DESTINATION ${VOX_KIT_CMAKEDIR})

# The pkg-config file finds its prefix from where it lies, so it holds
# under any PREFIX given to make install, and inside a DESTDIR.
file(RELATIVE_PATH VOX_PC_TO_PREFIX
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VOX_PC_TO_PREFIX "${VOX_PC_TO_PREFIX}")
configure_file(dist/voxtrellan-kit.pc.in ${CMAKE_BINARY_DIR}/generated/voxtrellan-kit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/voxtrellan-kit.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
add_dependencies(installables vox_kit vox_platform)

# The door server (docs/boards.md): the systemd units, installed
# disabled; the inetd line, the xinetd file and the example server file
# beside the other examples. Nothing is written to /etc.
set(VOX_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(dist/rlogin/voxtrellan-rlogin@.service.in
               ${CMAKE_BINARY_DIR}/generated/voxtrellan-rlogin@.service @ONLY)
configure_file(dist/rlogin/voxtrellan-rlogin.inetd.in
               ${CMAKE_BINARY_DIR}/generated/voxtrellan-rlogin.inetd @ONLY)
configure_file(dist/rlogin/voxtrellan-rlogin.xinetd.in
               ${CMAKE_BINARY_DIR}/generated/voxtrellan-rlogin.xinetd @ONLY)
install(FILES dist/rlogin/voxtrellan-rlogin.socket
              ${CMAKE_BINARY_DIR}/generated/voxtrellan-rlogin@.service
        DESTINATION lib/systemd/system)
install(FILES dist/rlogin/server.conf.example
              ${CMAKE_BINARY_DIR}/generated/voxtrellan-rlogin.inetd
              ${CMAKE_BINARY_DIR}/generated/voxtrellan-rlogin.xinetd
        DESTINATION ${CMAKE_INSTALL_DATADIR}/voxtrellan/rlogin)

# `cpack -G DEB` (in the build folder): one Debian package, vestrolank, with
# lander-sim, both plug-ins in their private folder, the interface header,
# the CMake package config, the man pages and the change log, every binary
# stripped. tests/package installs it into a scratch root and flies it.
set(CPACK_PACKAGE_NAME vestrolank)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lander autopilot plug-in and its simulator")
set(CPACK_PACKAGE_DESCRIPTION
    "An autopilot plug-in for a 2-D lander game, loaded by the game at run time,\n"
    "in two builds: the default one and an opt-in one with extra landing rules.\n"
    "lander-sim flies a plug-in over built-in, generated or given scenarios,\n"
    "shows, compares and measures the flights.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "vestrolank maintainers <vestrolank@localhost.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# lander-sim links the C and C++ runtimes; the plug-ins only the C library.
# dpkg-shlibdeps (dpkg-dev) works the versions out where it is installed;
# otherwise the newest symbol versions a bookworm build needs (GLIBC_2.35,
# GLIBCXX_3.4.29 of GCC 11, GCC_3.0).
find_program(LANDER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LANDER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.35), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
endif()

# The package's own change log, in the form Debian reads it: one entry per
# release, pointing at CHANGELOG.md (installed beside it) for the changes.
# The date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP LANDER_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(debian_changelog ${PROJECT_BINARY_DIR}/package/changelog)
file(WRITE ${debian_changelog}
  "vestrolank (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}: the user-visible changes and the versions\n"
  "    of the file formats are in /usr/share/doc/vestrolank/CHANGELOG.md.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${LANDER_PACKAGE_DATE}\n")
find_program(LANDER_GZIP gzip)
if(LANDER_GZIP AND NOT WIN32)
  execute_process(COMMAND ${LANDER_GZIP} -9nf ${debian_changelog})
  install(FILES ${debian_changelog}.gz DESTINATION ${LANDER_DOC_INSTALL_DIR}
    COMPONENT lander_sim)
endif()

include(CPack)

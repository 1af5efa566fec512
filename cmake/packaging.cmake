# Packaging: the version that packages carry, the third-party notices that the
# executable owes, install rules and CPack's Debian package.
#
# The version is the project's (project() in CMakeLists.txt). Built with
# changes that are not released yet (anything under "## Unreleased" in
# CHANGELOG.md), the packages are no release: they carry it with "+dev"
# after it, which Debian orders after the release and before the next one.
# It is read from the sources alone, so the same commit gives the same
# packages. The package version is written to version.txt in the build
# folder for windows/build.sh, which names the zip after it. The program's
# banner does not show it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog)
set(BRINDLECAST_PACKAGE_VERSION ${PROJECT_VERSION})
string(FIND "${changelog}" "\n## Unreleased\n" unreleased_at)
if(NOT unreleased_at EQUAL -1)
  math(EXPR unreleased_at "${unreleased_at} + 15")
  string(SUBSTRING "${changelog}" ${unreleased_at} -1 unreleased)
  string(FIND "${unreleased}" "\n## " next_heading)
  string(SUBSTRING "${unreleased}" 0 ${next_heading} unreleased)
  string(STRIP "${unreleased}" unreleased)
  if(NOT unreleased STREQUAL "")
    set(BRINDLECAST_PACKAGE_VERSION ${PROJECT_VERSION}+dev)
  endif()
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version.txt CONTENT "${BRINDLECAST_PACKAGE_VERSION}\n")

# The copyright line, from LICENSE, for the packages' own statements of it.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE BRINDLECAST_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT BRINDLECAST_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line starting with \"Copyright \"")
endif()

# The notices: the linker map records everything that went into the
# executable; tools/notices.py adds the licence of whatever came from outside
# this build. Code built from source elsewhere (Tcl/Tk for Windows) has no
# Debian package to take the licence from: BRINDLECAST_NOTICE_SOURCES lists it
# as "WHAT|TITLE|FILE" entries (see tools/notices.py).
set(BRINDLECAST_NOTICE_SOURCES "" CACHE STRING
  "Licences of statically linked code built from source: WHAT|TITLE|FILE;...")
find_package(Python3 COMPONENTS Interpreter)
set(BRINDLECAST_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
if(Python3_Interpreter_FOUND AND NOT BRINDLECAST_FUZZ)
  set(link_map ${CMAKE_BINARY_DIR}/brindlecast.map)
  target_link_options(brindlecast PRIVATE "LINKER:-Map=${link_map}")
  set(source_args)
  foreach(entry IN LISTS BRINDLECAST_NOTICE_SOURCES)
    string(REPLACE "|" ";" fields "${entry}")
    list(LENGTH fields count)
    if(NOT count EQUAL 3)
      message(FATAL_ERROR "BRINDLECAST_NOTICE_SOURCES: not WHAT|TITLE|FILE: ${entry}")
    endif()
    list(APPEND source_args --source ${fields})
  endforeach()
  add_custom_command(OUTPUT ${BRINDLECAST_NOTICES}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/notices.py
      --map ${link_map} --own ${CMAKE_BINARY_DIR} ${source_args}
      --program ${PROJECT_NAME} --out ${BRINDLECAST_NOTICES}
    DEPENDS brindlecast ${PROJECT_SOURCE_DIR}/tools/notices.py
    COMMENT "Gathering the third-party notices of ${PROJECT_NAME}"
    VERBATIM)
  add_custom_target(notices ALL DEPENDS ${BRINDLECAST_NOTICES})
endif()

if(WIN32)
  # The version resource of brindlecast.exe (windows/brindlecast.rc).
  configure_file(${PROJECT_SOURCE_DIR}/windows/version.h.in ${CMAKE_BINARY_DIR}/windows/version.h
    @ONLY)
  return()  # windows/build.sh lays out the Windows folder and its zip
endif()

# Installation: the executable and its documentation (Debian keeps the
# licence of a package in /usr/share/doc/<package>/copyright).
include(GNUInstallDirs)
install(TARGETS brindlecast RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n" "\n " licence " ${licence}")
string(REPLACE "\n \n" "\n .\n" licence "${licence}")
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" copyright_holders "${BRINDLECAST_COPYRIGHT}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/copyright @ONLY CONTENT [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@
Comment: The program contains parts of other software, linked in statically;
 their licences are in THIRD-PARTY-NOTICES.txt beside this file.

Files: *
Copyright: @copyright_holders@
License: Expat
@licence@
]=])
# The package's users get a short read-me of their own (how to start the
# program, where the manual is); README.md is the repository's.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/README.package DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME README)
if(TARGET notices)
  install(FILES ${BRINDLECAST_NOTICES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The release of this version in CHANGELOG.md: its heading gives the day that
# the manual page shows, and a version without one is not built.
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
if(NOT changelog MATCHES "\n## ${version_pattern} \\(([0-9]+-[0-9]+-[0-9]+)\\)")
  message(FATAL_ERROR "CHANGELOG.md has no section \"## ${PROJECT_VERSION} (YYYY-MM-DD)\" "
    "for the project's version")
endif()
set(BRINDLECAST_RELEASE_DATE ${CMAKE_MATCH_1})

# The manual page (doc/brindlecast.1.in, roff), compressed as Debian keeps
# manual pages: gzip at its highest level, with no name or time in the header.
configure_file(${PROJECT_SOURCE_DIR}/doc/brindlecast.1.in ${CMAKE_BINARY_DIR}/brindlecast.1 @ONLY)
execute_process(COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/brindlecast.1
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/brindlecast.1.gz RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip failed on the manual page: ${gzip_result}")
endif()
install(FILES ${CMAKE_BINARY_DIR}/brindlecast.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The changelog: CHANGELOG.md in the form of a native Debian package's
# changelog (tools/debian_changelog.py), which Debian's tools read.
set(BRINDLECAST_CONTACT "Brindlecast developers <brindlecast@example.org>")
if(Python3_Interpreter_FOUND)
  set(debian_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  # A package of unreleased changes has them as its newest entry.
  set(unreleased_as "")
  if(NOT BRINDLECAST_PACKAGE_VERSION STREQUAL PROJECT_VERSION)
    set(unreleased_as --unreleased-as ${BRINDLECAST_PACKAGE_VERSION})
  endif()
  add_custom_command(OUTPUT ${debian_changelog}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/debian_changelog.py
      ${PROJECT_SOURCE_DIR}/CHANGELOG.md --package ${PROJECT_NAME} --version ${PROJECT_VERSION}
      ${unreleased_as}
      --maintainer ${BRINDLECAST_CONTACT} --out ${debian_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/tools/debian_changelog.py
    COMMENT "Writing the Debian changelog from CHANGELOG.md"
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${debian_changelog})
  install(FILES ${debian_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# `cpack` in the build folder makes package/brindlecast_<version>_<arch>.deb there.
# Its dependencies come from the shared libraries the executable links
# (dpkg-shlibdeps, from the package dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${BRINDLECAST_PACKAGE_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console utility that writes one column of a text file as CSV")
set(CPACK_PACKAGE_DESCRIPTION [=[
Brindlecast asks at the console for a column number, lets you pick a
delimited text file (commas, tabs, spaces or runs of white space) in the Tk
open-file dialog, and writes that column as a CSV file beside the input, of
at most 1,000,000 rows. Then it starts over, until its input ends or Ctrl+C.]=])
set(CPACK_PACKAGE_CONTACT ${BRINDLECAST_CONTACT})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT deb_arch)
  set(deb_arch amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_FILE_NAME ${PROJECT_NAME}_${BRINDLECAST_PACKAGE_VERSION}_${deb_arch}.deb)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The same package from the same commit: cmake/cpack_reproducible.cmake, which
# cpack reads as it starts, dates every file of the package by the last commit;
# the folders' modes are fixed, and cmake/cpack_deb_modes.cmake fixes those of
# the archive's members, so that the umask does not show either.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_reproducible.cmake)
set(CPACK_BRINDLECAST_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_deb_modes.cmake)
include(CPack)

# The package, installed on this machine and run from the PATH, then removed
# (tests/install/deb_package_test.py). It changes the machine and needs root,
# so it has the label "install", which tools/test.sh leaves out; CI runs it.
if(BRINDLECAST_TESTS AND TARGET notices)
  add_test(NAME install.deb_build COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(install.deb_build PROPERTIES
    FIXTURES_SETUP deb LABELS install TIMEOUT 600)
  add_test(NAME install.deb_package
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/install/deb_package_test.py -v)
  set_tests_properties(install.deb_package PROPERTIES
    FIXTURES_REQUIRED deb LABELS install TIMEOUT 900 SKIP_RETURN_CODE 77 RUN_SERIAL ON
    ENVIRONMENT "BRINDLECAST_DEB=${CPACK_PACKAGE_DIRECTORY}/${CPACK_DEBIAN_FILE_NAME};PYTHONDONTWRITEBYTECODE=1")
endif()

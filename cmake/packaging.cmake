# What a user installs. `cmake --install` lays out under the prefix:
#   bin/versewright
#   share/man/man1/versewright.1.gz
#   share/doc/versewright/  README.md, docs/screen.svg, LICENSE, CHANGELOG.md
# (a Windows build puts versewright.exe and the documents side by side) and
# CPack builds the release packages from the same rules: the Debian package
# here (scripts/package.sh), the ZIP in a Windows build.
#
# The files are split into components so each package takes what its platform
# expects:
#   program        the program, its manual page, the README and its picture
#                  (the user guide of the package's platform: docs/guide-linux.md
#                  or docs/guide-windows.md)
#   upstream_docs  LICENSE and CHANGELOG.md
#   debian         the Debian copyright file and changelog (only in the .deb,
#                  which carries the licence in its copyright file instead)

include(GNUInstallDirs)

set(VERSEWRIGHT_MAINTAINER "Versewright developers <maintainers@users.noreply.c-seed-6034e37e.example>")
set(VERSEWRIGHT_SUMMARY "one-year Bible reading plan from a page count")
set(_packaging_dir "${PROJECT_BINARY_DIR}/packaging")

# The version and the time every package, manual page and changelog of this
# build carries (cmake/changelog.cmake): a release's own, or work in progress's.
versewright_build_time(VERSEWRIGHT_SOURCE_DATE_EPOCH)
if(VERSEWRIGHT_SOURCE_DATE_EPOCH STREQUAL "")
  unset(VERSEWRIGHT_SOURCE_DATE_EPOCH)
  set(VERSEWRIGHT_BUILD_DATE "undated")
else()
  versewright_format_time(VERSEWRIGHT_BUILD_DATE ${VERSEWRIGHT_SOURCE_DATE_EPOCH} "%Y-%m-%d")
endif()
message(STATUS "Versewright ${VERSEWRIGHT_VERSION} (${VERSEWRIGHT_BUILD_DATE})")

# Installed trees get the usual permissions whatever the umask of the build.
set(_directory_permissions
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_directory_permissions})

# A Windows build installs into its own tree (install/) unless told where:
# Windows' default prefix names nothing on this machine.
if(WIN32 AND CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "${PROJECT_BINARY_DIR}/install" CACHE PATH "Install path prefix" FORCE)
endif()

if(WIN32)
  set(_bin_destination .)
  set(_doc_destination .)
else()
  set(_bin_destination ${CMAKE_INSTALL_BINDIR})
  set(_doc_destination ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS versewright RUNTIME DESTINATION ${_bin_destination} COMPONENT program)
if(NOT WIN32)
  # A stripped install (`cmake --install --strip`, and CPack's) also drops the
  # compiler's .comment and .note sections, as Debian's own packages do.
  set(_strip_sections [[
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note
                "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/versewright"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()]])
  string(CONFIGURE "${_strip_sections}" _strip_sections @ONLY)
  install(CODE "${_strip_sections}"
    COMPONENT program)
endif()
# The README of the installed program: the user guide for its platform, as it
# stands but for the version in its heading.
if(WIN32)
  set(_user_guide "${PROJECT_SOURCE_DIR}/docs/guide-windows.md")
else()
  set(_user_guide "${PROJECT_SOURCE_DIR}/docs/guide-linux.md")
endif()
configure_file("${_user_guide}" "${_packaging_dir}/README.md" @ONLY)
install(FILES "${_packaging_dir}/README.md" DESTINATION ${_doc_destination} COMPONENT program)
# The guide opens with this picture and links it by its path in the source
# tree, so it goes to the same place beside the installed README.
install(FILES "${PROJECT_SOURCE_DIR}/docs/screen.svg" DESTINATION ${_doc_destination}/docs COMPONENT program)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
        DESTINATION ${_doc_destination} COMPONENT upstream_docs)

# A file installed compressed, as man and Debian expect, made as it is
# installed: an install needs nothing built but the program, whichever targets
# a build made (scripts/run.sh builds only the program). An
# @VERSEWRIGHT_DOC_DIR@ in the file becomes the documents' directory under the
# prefix it is installed to (/usr/share/doc/versewright in a .deb). gzip -n: no
# name or time stamp in the header, so rebuilds are identical.
function(_versewright_install_compressed source destination component)
  set(doc_dir_mark "@VERSEWRIGHT_DOC_DIR@")
  set(code [[
    string(RANDOM LENGTH 12 _vw_stage)
    set(_vw_stage "@_packaging_dir@/installing-${_vw_stage}")
    file(READ "@source@" _vw_text)
    string(REPLACE "@doc_dir_mark@" "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DOCDIR@" _vw_text "${_vw_text}")
    get_filename_component(_vw_name "@source@" NAME)
    file(WRITE "${_vw_stage}/${_vw_name}" "${_vw_text}")
    execute_process(COMMAND gzip -9 -n "${_vw_stage}/${_vw_name}" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@destination@" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${_vw_stage}/${_vw_name}.gz")
    file(REMOVE_RECURSE "${_vw_stage}")]])
  string(CONFIGURE "${code}" code @ONLY)
  install(CODE "${code}" COMPONENT ${component} ${ARGN})
endfunction()

if(NOT WIN32)
  # The manual page takes the version and the release date from here and from
  # CHANGELOG.md, and the documents' directory as it is installed.
  set(VERSEWRIGHT_DOC_DIR "@VERSEWRIGHT_DOC_DIR@")
  configure_file("${PROJECT_SOURCE_DIR}/docs/versewright.1.in" "${_packaging_dir}/versewright.1"
                 @ONLY)
  unset(VERSEWRIGHT_DOC_DIR)

  # The Debian changelog (from CHANGELOG.md) and the copyright file in Debian's
  # machine-readable format, whose licence text is taken from LICENSE. The
  # package is native (its packaging lives with the program), so the changelog
  # is changelog.gz rather than changelog.Debian.gz.
  versewright_debian_changelog("${_packaging_dir}/changelog" "${VERSEWRIGHT_MAINTAINER}" stable
                               "${VERSEWRIGHT_SOURCE_DATE_EPOCH}")
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" _licence_lines)
  set(_copyright_holders "")
  set(_licence_text "")
  set(_in_grant FALSE)
  foreach(_line IN LISTS _licence_lines)
    if(_line MATCHES "^Copyright \\(c\\) (.+)$")
      set(_copyright_holders "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^Permission is hereby granted")
      set(_in_grant TRUE)
    endif()
    if(_in_grant)
      if(_line STREQUAL "")
        string(APPEND _licence_text " .\n")
      else()
        string(APPEND _licence_text " ${_line}\n")
      endif()
    endif()
  endforeach()
  if(_copyright_holders STREQUAL "" OR _licence_text STREQUAL "")
    message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line or no licence text")
  endif()
  file(WRITE "${_packaging_dir}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "Upstream-Contact: ${VERSEWRIGHT_MAINTAINER}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${_copyright_holders}\n"
    "License: Expat\n"
    "${_licence_text}")

  _versewright_install_compressed("${_packaging_dir}/versewright.1" ${CMAKE_INSTALL_MANDIR}/man1 program)
  install(FILES "${_packaging_dir}/copyright"
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  _versewright_install_compressed("${_packaging_dir}/changelog" ${CMAKE_INSTALL_DOCDIR} debian EXCLUDE_FROM_ALL)
endif()

# The version rule and the user guides' rules, checked on every test run of
# the native build: instant, and a guide that slips in a developer's paragraph
# or the other platform's keys fails here before a package is made.
if(VERSEWRIGHT_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME packaging.version_rule
    COMMAND "${CMAKE_COMMAND}" "-DWORK_DIR=${PROJECT_BINARY_DIR}/packaging/version_rule"
            -P "${CMAKE_CURRENT_LIST_DIR}/changelog_test.cmake")
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging/version_rule")
  foreach(_platform linux windows)
    add_test(NAME packaging.${_platform}_guide_is_the_users
      COMMAND "${CMAKE_COMMAND}" "-DCHECK=${PROJECT_SOURCE_DIR}/docs/guide-${_platform}.md"
              -DPLATFORM=${_platform} -P "${CMAKE_CURRENT_LIST_DIR}/user_guide.cmake")
  endforeach()
  # Text both guides hold, kept word for word the same.
  add_test(NAME packaging.guides_share_their_common_sections
    COMMAND "${CMAKE_COMMAND}"
            "-DGUIDES=${PROJECT_SOURCE_DIR}/docs/guide-linux.md;${PROJECT_SOURCE_DIR}/docs/guide-windows.md"
            "-DSECTIONS=How pages are spread" -P "${CMAKE_CURRENT_LIST_DIR}/shared_guide_text.cmake")
  add_test(NAME packaging.shared_sections_check_finds_a_difference
    COMMAND "${CMAKE_COMMAND}" "-DWORK_DIR=${PROJECT_BINARY_DIR}/packaging/shared_guide_text"
            -P "${CMAKE_CURRENT_LIST_DIR}/shared_guide_text_test.cmake")
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging/shared_guide_text")
  # What a source install lays out, from the build alone, under any prefix.
  add_test(NAME packaging.install_under_a_prefix
    COMMAND "${CMAKE_COMMAND}" -DBUILD=${PROJECT_BINARY_DIR} "-DWORK_DIR=${PROJECT_BINARY_DIR}/packaging/install_test"
            -DBINDIR=${CMAKE_INSTALL_BINDIR} -DMANDIR=${CMAKE_INSTALL_MANDIR} -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
            -P "${CMAKE_CURRENT_LIST_DIR}/install_test.cmake")
  add_test(NAME packaging.guide_check_finds_its_words
    COMMAND "${CMAKE_COMMAND}" "-DWORK_DIR=${PROJECT_BINARY_DIR}/packaging/user_guide"
            -P "${CMAKE_CURRENT_LIST_DIR}/user_guide_test.cmake")
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging/user_guide")
endif()

# ---- CPack
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Versewright developers")
set(CPACK_PACKAGE_VERSION ${VERSEWRIGHT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VERSEWRIGHT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VERSEWRIGHT_SUMMARY}")
set(CPACK_STRIP_FILES ON)
# The time stamps of a release, and what else cpack works out as it runs.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake")
if(DEFINED VERSEWRIGHT_SOURCE_DATE_EPOCH)
  set(CPACK_VERSEWRIGHT_SOURCE_DATE_EPOCH ${VERSEWRIGHT_SOURCE_DATE_EPOCH})
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${_directory_permissions})
# One package per platform, made of the components that platform takes.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(WIN32)
  # versewright-<version>-win64.zip: versewright.exe, README.md, LICENSE and
  # CHANGELOG.md in one folder of that name.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL program upstream_docs)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${VERSEWRIGHT_VERSION}-win64")
  set(CPACK_ARCHIVE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL program debian)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # versewright_<version>_<architecture>.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  if(CMAKE_CROSSCOMPILING)
    # versewright_<version>_arm64.deb or _armhf.deb (the preset names the
    # machine, cmake/linux-cross.cmake), with Depends from the program's
    # version needs (cmake/debian_cross_depends.cmake): dpkg-shlibdeps finds
    # only the cross compilers' packages in the cross sysroot.
    if(NOT VERSEWRIGHT_DEBIAN_ARCH)
      message(FATAL_ERROR "A Linux cross build must name its Debian architecture "
        "(VERSEWRIGHT_DEBIAN_ARCH), as the linux-<machine> presets do")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VERSEWRIGHT_DEBIAN_ARCH})
    set(CPACK_VERSEWRIGHT_CROSS_DEPENDS ON)
    set(CPACK_VERSEWRIGHT_PROGRAM "${PROJECT_BINARY_DIR}/versewright")
    set(CPACK_VERSEWRIGHT_READELF "${CMAKE_READELF}")
    set(CPACK_VERSEWRIGHT_DEBIAN_ARCH ${VERSEWRIGHT_DEBIAN_ARCH})
  else()
    # Depends computed from the program's shared libraries by dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # The extended description under the summary; CPack indents it and marks
  # the empty line between the paragraphs.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Versewright asks whether a Bible numbers its pages straight through or
starts the New Testament at page 1 again, asks for the page count (or the
Old and New Testament counts) and writes Reading_Schedule.txt in the
current directory: every day from January 1 to December 31 with the pages
to read that day, two days a line, month by month, with a marker for
February 29 and a note on the pages left for a leap year.

The plan is plain text with CR LF line ends and trailing spaces. The
program runs in an 80-column, 16-colour terminal; its answers may also
come from a file or a pipe.]])
endif()

include(CPack)

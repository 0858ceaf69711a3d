# The Depends field of a cross-built Debian package (arm64, armhf), worked out
# when CPack runs (it is CPACK_PROJECT_CONFIG_FILE there) from the program it
# packages: for each shared library the program needs, the highest version node
# it asks of that library (readelf -V), as the version of the Debian package
# that first provided that node.
#
# dpkg-shlibdeps, which gives the amd64 package its Depends, cannot do this for
# a cross build on Debian 12: the libraries it finds in the cross sysroot
# belong to the cross-compiling packages, whose metadata names those packages
# (libgcc-s1-arm64-cross) and gives libc6 and libstdc++6 only coarse entries
# (libc6 (>= 2.36), libstdc++6 with no version at all). So:
#   libc6       the highest GLIBC_x node is version x;
#   libgcc-s1   the node's version in the cross libgcc package's symbols file,
#               made for the target;
#   libstdc++6  the node's version in this machine's libstdc++6 symbols file:
#               a node names the same interface on every architecture, and one
#               that only the target has stops the packaging here.
# A library not in that list stops the packaging too: its package is unknown.
#
# Reads CPACK_VERSEWRIGHT_PROGRAM, CPACK_VERSEWRIGHT_READELF and
# CPACK_VERSEWRIGHT_DEBIAN_ARCH, which cmake/packaging.cmake sets.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# The Debian package of a shared library the program needs.
function(_versewright_package_of out_var library)
  if(library MATCHES "^(lib(c|m)\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+)$")
    set(${out_var} libc6 PARENT_SCOPE)
  elseif(library STREQUAL "libgcc_s.so.1")
    set(${out_var} libgcc-s1 PARENT_SCOPE)
  elseif(library STREQUAL "libstdc++.so.6")
    set(${out_var} libstdc++6 PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${CPACK_VERSEWRIGHT_PROGRAM} needs ${library}; which package gives it is not known here")
  endif()
endfunction()

# The version of `package` that first provided version node `node`, or "" for
# a node without one (GLIBC_PRIVATE).
function(_versewright_node_version out_var package node)
  if(package STREQUAL "libc6")
    set(version "")
    if(node MATCHES "^GLIBC_([0-9.]+)$")
      set(version "${CMAKE_MATCH_1}")
    endif()
    set(${out_var} "${version}" PARENT_SCOPE)
    return()
  endif()
  if(package STREQUAL "libgcc-s1")
    set(owner libgcc-s1-${CPACK_VERSEWRIGHT_DEBIAN_ARCH}-cross)
  else()
    set(owner libstdc++6)
  endif()
  execute_process(COMMAND dpkg-query --control-path ${owner} symbols
    OUTPUT_VARIABLE symbols OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${symbols}")
    message(FATAL_ERROR "No symbols file of ${owner}: is it installed?")
  endif()
  # The node's own line: " NODE@NODE VERSION".
  string(REPLACE "." "\\." pattern "${node}")
  string(REPLACE "+" "\\+" pattern "${pattern}")
  file(STRINGS "${symbols}" lines REGEX "^ ${pattern}@${pattern} ")
  if(NOT lines)
    message(FATAL_ERROR "${CPACK_VERSEWRIGHT_PROGRAM} needs ${node} of ${package}, which ${symbols} "
      "does not list: no version to depend on")
  endif()
  list(GET lines 0 line)
  string(REGEX REPLACE "^ [^ ]+ ([^ ]+).*$" "\\1" version "${line}")
  set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CPACK_VERSEWRIGHT_READELF} --dynamic --wide ${CPACK_VERSEWRIGHT_PROGRAM}
  OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CPACK_VERSEWRIGHT_READELF} --version-info --wide ${CPACK_VERSEWRIGHT_PROGRAM}
  OUTPUT_VARIABLE version_info COMMAND_ERROR_IS_FATAL ANY)

# Every package the program's NEEDED libraries come from, unversioned so far.
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "${CPACK_VERSEWRIGHT_PROGRAM} needs no shared library: is it the program?")
endif()
set(packages)
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "^.*\\[([^]]+)\\]$" "\\1" library "${entry}")
  _versewright_package_of(package "${library}")
  list(APPEND packages ${package})
  set(minimum_${package} "")
endforeach()

# The nodes, library by library: "File: LIBRARY" starts them, "Name: NODE" is one.
string(REPLACE "\n" ";" version_lines "${version_info}")
set(package "")
foreach(line IN LISTS version_lines)
  if(line MATCHES "File: ([^ ]+)")
    _versewright_package_of(package "${CMAKE_MATCH_1}")
  elseif(line MATCHES "Name: ([^ ]+)" AND package)
    _versewright_node_version(version ${package} "${CMAKE_MATCH_1}")
    if(version AND (minimum_${package} STREQUAL "" OR version VERSION_GREATER minimum_${package}))
      set(minimum_${package} "${version}")
    endif()
  endif()
endforeach()

# In dpkg-shlibdeps' order: by name.
list(REMOVE_DUPLICATES packages)
list(SORT packages)
set(depends)
foreach(package IN LISTS packages)
  if(minimum_${package} STREQUAL "")
    list(APPEND depends "${package}")
  else()
    list(APPEND depends "${package} (>= ${minimum_${package}})")
  endif()
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Depends of the ${CPACK_VERSEWRIGHT_DEBIAN_ARCH} package: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")

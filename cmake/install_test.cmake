# Installs a configured build under a prefix of its own, as
# `cmake --install BUILD --prefix PREFIX` does for a user, and fails unless
# the program, its manual page and its documents are all there, and the
# manual page names the installed guide where this prefix has it.
#   cmake -DBUILD=DIR -DWORK_DIR=DIR -DBINDIR=bin -DMANDIR=share/man
#         -DDOCDIR=share/doc/versewright -P cmake/install_test.cmake
# (the build's own CMAKE_INSTALL_BINDIR, _MANDIR and _DOCDIR)
cmake_minimum_required(VERSION 3.25)
set(prefix "${WORK_DIR}/usr/local")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}"
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${prefix} failed:\n${log}")
endif()
set(doc_dir "${prefix}/${DOCDIR}")
foreach(file ${BINDIR}/versewright ${MANDIR}/man1/versewright.1.gz
             ${DOCDIR}/README.md ${DOCDIR}/docs/screen.svg
             ${DOCDIR}/LICENSE ${DOCDIR}/CHANGELOG.md)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "cmake --install put no ${file} under ${prefix}:\n${log}")
  endif()
endforeach()
execute_process(COMMAND gzip -dc "${prefix}/${MANDIR}/man1/versewright.1.gz"
  OUTPUT_VARIABLE manual COMMAND_ERROR_IS_FATAL ANY)
string(FIND "${manual}" "${doc_dir}/README.md" at)
if(at EQUAL -1)
  message(FATAL_ERROR "The installed manual page does not name the guide as installed, ${doc_dir}/README.md")
endif()
string(REGEX MATCHALL "/usr/share/doc/[^ \n]*|@[A-Z_]+@" strays "${manual}")
if(strays)
  message(FATAL_ERROR "The manual page installed under ${prefix} names ${strays}")
endif()
message(STATUS "cmake --install laid out the program, its manual page and documents under ${prefix}, "
  "the manual page naming ${doc_dir}/README.md")

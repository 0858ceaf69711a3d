# Prints the version a build of these sources carries (cmake/changelog.cmake):
#   cmake -P cmake/print_version.cmake        e.g. 1.1.0, or 1.2.0~dev
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
versewright_read_version()
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${VERSEWRIGHT_VERSION}")

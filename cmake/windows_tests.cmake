# Testing the Windows cross build on Debian under Wine (GoogleTest comes from
# cmake/googletest.cmake, as for every cross build).
#
# Wine: the test programs run through CMAKE_CROSSCOMPILING_EMULATOR
# (scripts/wine_run.sh), and gtest_discover_tests already runs each one at build
# time to list its tests. Those listings take turns, each with a Wine server of
# its own; making a new Wine prefix would hold them all up, so it is made here,
# once, when the build is configured.

include(${CMAKE_CURRENT_LIST_DIR}/wine_server.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_packages.cmake)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  # One persistent Wine server for the whole test run, started before the first
  # test (wine.start) and stopped after the last (wine.stop).
  set(VERSEWRIGHT_EMULATOR_FIXTURE wine_server)
  versewright_add_wine_server(wine. wine_server ${CMAKE_BINARY_DIR}/versewright.exe)
  # Its marker holds its process id, and is trusted only while that process
  # is this prefix's server (scripts/wine_run.sh).
  add_test(NAME wine_run.served_marker
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine_run_test.sh ${CMAKE_BINARY_DIR}/versewright.exe)
  set_tests_properties(wine_run.served_marker PROPERTIES FIXTURES_REQUIRED wine_server TIMEOUT 60)

  execute_process(
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init ${CMAKE_BINARY_DIR}/versewright.exe
    RESULT_VARIABLE wine_ready)
  if(NOT wine_ready EQUAL 0)
    versewright_debian_packages(wine_packages wine)
    message(FATAL_ERROR
      "The tests for this target run under Wine, which did not start: apt-get install ${wine_packages} "
      "(or configure with -DVERSEWRIGHT_TESTS=OFF)")
  endif()
endif()

# Another program's handle on a file, for the end-to-end tests (built natively,
# they run it under Wine beside the program: tests/e2e/windows_e2e_test.cpp).
add_executable(windows_hold_file ${PROJECT_SOURCE_DIR}/tests/e2e/windows_hold_file.cpp)
target_link_options(windows_hold_file PRIVATE -municode)

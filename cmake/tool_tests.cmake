# The tools' own tests, run with the native build's suite: instant, and about
# the scripts and tables every build leans on rather than about the program.

# The test command's summary says how every failed test ended and what it
# printed last, or that it printed nothing.
add_test(NAME tools.test_summary_says_why_each_test_failed
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/test_summary_test.sh")
set_tests_properties(tools.test_summary_says_why_each_test_failed PROPERTIES TIMEOUT 60)

# Every machine of cmake/architectures.txt has its presets, and no preset names
# a machine the table lacks: on failure it prints what a new machine needs.
add_test(NAME tools.machine_presets_match_the_table
  COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_CURRENT_LIST_DIR}/machine_presets_test.cmake")

# The Wine server every Windows program of a test run shares, as a CTest
# fixture: NAME_PREFIXstart makes the prefix and starts a persistent server
# with Wine's services (scripts/wine_run.sh --prepare), NAME_PREFIXstop ends
# it with everything of Wine in the prefix (--finish). A server per program
# would shut down between tests, and a program connecting just then loses its
# connection.
#   versewright_add_wine_server(NAME_PREFIX FIXTURE PROGRAM.exe
#                               [PREFIX DIR] [LABELS LABEL...])
# PREFIX names the Wine prefix (by default wine_run.sh's, beside the program).
function(versewright_add_wine_server name_prefix fixture program)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "PREFIX" "LABELS")
  set(wine_run "${PROJECT_SOURCE_DIR}/scripts/wine_run.sh")
  add_test(NAME ${name_prefix}start COMMAND ${wine_run} --prepare ${program})
  add_test(NAME ${name_prefix}stop COMMAND ${wine_run} --finish ${program})
  set_tests_properties(${name_prefix}start PROPERTIES FIXTURES_SETUP ${fixture})
  set_tests_properties(${name_prefix}stop PROPERTIES FIXTURES_CLEANUP ${fixture})
  set_tests_properties(${name_prefix}start ${name_prefix}stop PROPERTIES TIMEOUT 120)
  if(arg_PREFIX)
    set_tests_properties(${name_prefix}start ${name_prefix}stop PROPERTIES ENVIRONMENT "WINEPREFIX=${arg_PREFIX}")
  endif()
  if(arg_LABELS)
    set_tests_properties(${name_prefix}start ${name_prefix}stop PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()

# The check that the guides share their common sections word for word
# (cmake/shared_guide_text.cmake), on small guides of its own: it must pass
# guides whose section is the same, and fail one that differs in a line or
# lacks the section.
#   cmake -DWORK_DIR=<scratch directory> -P shared_guide_text_test.cmake

cmake_minimum_required(VERSION 3.25)

set(_check "${CMAKE_CURRENT_LIST_DIR}/shared_guide_text.cmake")
set(_shared "## The grid\n\nEvery slot gets the quotient.\n\n- A list; with [a link](#the-grid).\n")

# expect(pass|fail SECOND_GUIDE_TEXT): the first guide always holds `_shared`
# between two other sections.
function(expect outcome second)
  file(WRITE "${WORK_DIR}/first.md" "# Guide\n\n## Before\n\nText.\n\n${_shared}\n## After\n\nMore.\n")
  file(WRITE "${WORK_DIR}/second.md" "${second}")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DGUIDES=${WORK_DIR}/first.md;${WORK_DIR}/second.md"
                          "-DSECTIONS=The grid" -P "${_check}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(outcome STREQUAL "pass" AND NOT status EQUAL 0)
    message(SEND_ERROR "a second guide of \"${second}\" failed the check:\n${error}")
  elseif(outcome STREQUAL "fail" AND status EQUAL 0)
    message(SEND_ERROR "a second guide of \"${second}\" passed the check")
  endif()
endfunction()

# The same section, elsewhere in the guide and as its last one.
expect(pass "# Other\n\n${_shared}\n## Else\n\nOther text.\n")
expect(pass "# Other\n\n## First\n\nText.\n\n${_shared}")
# One word changed, a line more, the section missing or named otherwise.
string(REPLACE "quotient" "remainder" changed "${_shared}")
expect(fail "# Other\n\n${changed}\n## Else\n")
expect(fail "# Other\n\n${_shared}One line more.\n\n## Else\n")
expect(fail "# Other\n\n## Else\n\nOther text.\n")
string(REPLACE "## The grid" "## The Grid" renamed "${_shared}")
expect(fail "# Other\n\n${renamed}")

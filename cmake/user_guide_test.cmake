# The user guides' check (cmake/user_guide.cmake) on small guides of its own:
# each case is a guide that must pass or fail for a platform, so the check is
# shown to find what it is there to find.
#   cmake -DWORK_DIR=<scratch directory> -P user_guide_test.cmake

cmake_minimum_required(VERSION 3.25)

set(_check "${CMAKE_CURRENT_LIST_DIR}/user_guide.cmake")

# expect(pass|fail PLATFORM TEXT): TEXT's lines joined by "|".
function(expect outcome platform text)
  string(REPLACE "|" "\n" body "${text}")
  set(guide "${WORK_DIR}/guide.md")
  file(WRITE "${guide}" "# Versewright 1.0.0\n\n## Using it\n\n${body}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DCHECK=${guide}" "-DPLATFORM=${platform}" -P "${_check}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
  if(outcome STREQUAL "pass" AND NOT status EQUAL 0)
    message(SEND_ERROR "a ${platform} guide with \"${text}\" failed the check:\n${error}")
  elseif(outcome STREQUAL "fail" AND status EQUAL 0)
    message(SEND_ERROR "a ${platform} guide with \"${text}\" passed the check")
  endif()
endfunction()

# What both guides may say, and words that only look like forbidden ones.
foreach(platform linux windows)
  expect(pass ${platform} "Type the page count; a special number is a wrong answer.|See [Using it](#using-it).")
  expect(pass ${platform} "Digits, signs and spaces; the window may be resized.")
  # The developers' tools, on either platform.
  foreach(text "Run scripts/test.sh first." "The test command installs it." "CI runs it."
               "Checked on libvterm." "Tested under QEMU." "Set with CMakePresets.json."
               "See build-windows/ for it." "Look in tests/e2e.")
    expect(fail ${platform} "${text}")
  endforeach()
  # A link to a section the guide does not have.
  expect(fail ${platform} "See [the plan](#the-plan-file).")
endforeach()
expect(pass linux "The plan file|```|# not a heading|```|[Using it](#using-it)")

# Each platform's words in the other one's guide.
foreach(text "Run versewright.exe in a console window." "Ctrl-Break ends it." "Under Wine too."
             "Unzip the ZIP anywhere." "Type chcp 65001 in cmd.")
  expect(fail linux "${text}")
  expect(pass windows "${text}")
endforeach()
foreach(text "It runs in xterm." "Ctrl-D ends the input." "bash and dash." "Type fg to go on."
             "A SIGHUP ends it." "Install it with apt." "An access ACL is kept." "See man versewright.")
  expect(fail windows "${text}")
  expect(pass linux "${text}")
endforeach()

# The README a user gets with the program (/usr/share/doc/versewright/README.md
# in the Debian packages, README.md in the Windows ZIP): the user's part of the
# source README and nothing else, so the two cannot tell different stories.
#
# In README.md the user's part is marked, between paragraphs:
#   <!-- user guide -->                 ...taken as it stands...
#   <!-- end of the user guide -->
# and text only the installed README needs (a heading of its own, say) stands in
# a comment, which the source README does not show:
#   <!-- user guide only:
#   ...
#   -->
# Everything else (building, testing, packaging) stays out.
#
#   cmake -DREADME=README.md -DOUTPUT=out.md -DVERSION=1.1.0 -P user_readme.cmake
#       writes the installed README, headed with the version
#   cmake -DCHECK=out.md -P user_readme.cmake
#       fails unless it reads as a user's README: no word of the developers'
#       tools (scripts/, presets, build directories, CMake, CTest, tests/), and
#       every link to a section finds that section in the same file
#   cmake -DREADME=README.md -DCHECK=1 -P user_readme.cmake
#       both: makes it (in memory) from README.md and checks it

cmake_minimum_required(VERSION 3.25)

function(_user_readme_fail message)
  message(FATAL_ERROR "${message}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/text_lines.cmake)

# The user's part of README.md, as text.
function(user_readme_text out_var readme version)
  file(READ "${readme}" text)
  versewright_text_lines(lines "${text}")
  set(result "# Versewright ${version}\n")
  set(state outside)
  set(line_number 0)
  set(regions 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line STREQUAL "<!-- user guide -->")
      if(NOT state STREQUAL "outside")
        _user_readme_fail("${readme}:${line_number}: a user guide starts inside another")
      endif()
      set(state guide)
      math(EXPR regions "${regions} + 1")
      string(APPEND result "\n")
    elseif(line STREQUAL "<!-- end of the user guide -->")
      if(NOT state STREQUAL "guide")
        _user_readme_fail("${readme}:${line_number}: the end of a user guide that never started")
      endif()
      set(state outside)
    elseif(line STREQUAL "<!-- user guide only:")
      if(NOT state STREQUAL "outside")
        _user_readme_fail("${readme}:${line_number}: text for the user guide only, inside a user guide")
      endif()
      set(state only)
      string(APPEND result "\n")
    elseif(state STREQUAL "only" AND line STREQUAL "-->")
      set(state outside)
    elseif(state STREQUAL "guide" OR state STREQUAL "only")
      string(APPEND result "${line}\n")
    endif()
  endforeach()
  if(NOT state STREQUAL "outside")
    _user_readme_fail("${readme}: a user guide runs to the end of the file, unclosed")
  endif()
  if(regions EQUAL 0)
    _user_readme_fail("${readme} marks no user guide (<!-- user guide -->)")
  endif()
  # Paragraphs apart by one empty line, however the regions met.
  string(REGEX REPLACE "\n\n\n+" "\n\n" result "${result}")
  versewright_text_restore(result "${result}")
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# GitHub's anchor for a heading: lower case, punctuation dropped, spaces as "-".
function(_user_readme_anchor out_var heading)
  string(TOLOWER "${heading}" anchor)
  string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
  string(REPLACE " " "-" anchor "${anchor}")
  set(${out_var} "${anchor}" PARENT_SCOPE)
endfunction()

# Fails with every problem found in the user's README `text` (from `what`).
function(user_readme_check what text)
  versewright_text_lines(lines "${text}")
  set(anchors)
  set(in_code FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^```")
      if(in_code)
        set(in_code FALSE)
      else()
        set(in_code TRUE)
      endif()
    elseif(NOT in_code AND line MATCHES "^#+ (.+)$")
      _user_readme_anchor(anchor "${CMAKE_MATCH_1}")
      list(APPEND anchors "${anchor}")
    endif()
  endforeach()

  set(problems "")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(TOLOWER "${line}" lower)
    foreach(word "scripts/" "preset" "build-" "cmake" "ctest" "tests/")
      string(FIND "${lower}" "${word}" at)
      if(at GREATER_EQUAL 0)
        string(APPEND problems "\n  its line ${line_number}: \"${word}\" is the developers': ${line}")
      endif()
    endforeach()
    string(REGEX MATCHALL "<vw:close>\\(#[^)]*\\)" links "${line}")
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^<vw:close>\\(#([^)]*)\\)$" "\\1" anchor "${link}")
      if(NOT anchor IN_LIST anchors)
        string(APPEND problems "\n  its line ${line_number}: a link to #${anchor}, a section it does not have")
      endif()
    endforeach()
  endforeach()
  if(problems)
    versewright_text_restore(problems "${problems}")
    _user_readme_fail("${what} is not a README for the installed program:${problems}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED README)
    if(NOT DEFINED VERSION)
      set(VERSION "(version)")
    endif()
    user_readme_text(text "${README}" "${VERSION}")
    if(DEFINED OUTPUT)
      file(WRITE "${OUTPUT}.new" "${text}")
      file(RENAME "${OUTPUT}.new" "${OUTPUT}")
    endif()
    if(DEFINED CHECK)
      user_readme_check("the user's part of ${README}" "${text}")
    endif()
  elseif(DEFINED CHECK)
    file(READ "${CHECK}" text)
    user_readme_check("${CHECK}" "${text}")
  else()
    message(FATAL_ERROR "usage: cmake -DREADME=README.md [-DOUTPUT=out.md] [-DVERSION=v] [-DCHECK=1] -P ${CMAKE_CURRENT_LIST_FILE}\n"
      "       cmake -DCHECK=installed-README.md -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endif()

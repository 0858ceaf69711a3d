# The user guides, installed as README.md with each package: docs/guide-linux.md
# in the Debian packages (/usr/share/doc/versewright/), docs/guide-windows.md in
# the Windows ZIP. Each is written for someone who has only the installed
# program on that platform, and this checks that it reads so:
#
#   cmake -DCHECK=GUIDE.md -DPLATFORM=linux|windows -P user_guide.cmake
#       fails on every word of the developers' tools (building, testing, CI and
#       the harnesses), every word of the other platform, and every link to a
#       section the guide does not have
#
# Words are matched without regard to case: a word of letters and digits only as
# a whole word ("ci" is not found in "special"), one ending in "*" as the start
# of a word ("cmake*" finds "CMakePresets.json"), anything else as written.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/text_lines.cmake)

# What only someone who builds or tests the program meets.
set(_guide_developer_words
    "scripts/" "tests/" "build-" "preset*" "cmake*" "ctest" "test command" "ci" "libvterm"
    "qemu*" "googletest" "clang*" "sanitizer*" "fuzz*" "lintian")
# What only the other platform's user meets.
set(_guide_words_not_for_linux
    "windows" "win32" ".exe" "wine" "cmd" "powershell" "chcp" "zip" "console host"
    "ctrl-break" "status_control_c_exit" "replacefilew")
set(_guide_words_not_for_windows
    "linux" "posix" "debian" "apt" "/usr/" "xterm" "tmux" "gnu screen" "konsole" "rxvt" "vte"
    "chattr" "acl" "acls" "xattr*" "umask" "sudo" "stty" "sighup" "sigint" "sigterm" "sigkill"
    "sigpipe" "sigstop" "nohup" "bash" "dash" "fg" "bg" "ctrl-d" "raspberry" "man")

# GitHub's anchor for a heading: lower case, punctuation dropped, spaces as "-".
function(_user_guide_anchor out_var heading)
  string(TOLOWER "${heading}" anchor)
  string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
  string(REPLACE " " "-" anchor "${anchor}")
  set(${out_var} "${anchor}" PARENT_SCOPE)
endfunction()

# Appends to `problems_var` a line for each of `words` that `line` holds.
function(_user_guide_find_words problems_var line line_number why)
  string(TOLOWER "${line}" lower)
  # Letters and digits only, between spaces, for the whole-word matches.
  string(REGEX REPLACE "[^a-z0-9]+" " " spaced " ${lower} ")
  set(problems "${${problems_var}}")
  foreach(word IN LISTS ARGN)
    if(word MATCHES "^[a-z0-9 ]+$")
      string(FIND "${spaced}" " ${word} " at)
    elseif(word MATCHES "^([a-z0-9 ]+)\\*$")
      string(FIND "${spaced}" " ${CMAKE_MATCH_1}" at)
    else()
      string(FIND "${lower}" "${word}" at)
    endif()
    if(at GREATER_EQUAL 0)
      string(APPEND problems "\n  its line ${line_number}: \"${word}\" is ${why}: ${line}")
    endif()
  endforeach()
  set(${problems_var} "${problems}" PARENT_SCOPE)
endfunction()

# Fails with every problem found in the guide `text` (from `what`) for `platform`.
function(user_guide_check what text platform)
  if(platform STREQUAL "linux")
    set(other_words ${_guide_words_not_for_linux})
    set(other "Windows'")
  elseif(platform STREQUAL "windows")
    set(other_words ${_guide_words_not_for_windows})
    set(other "the POSIX terminals'")
  else()
    message(FATAL_ERROR "no user guide for the platform \"${platform}\" (linux or windows)")
  endif()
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
      _user_guide_anchor(anchor "${CMAKE_MATCH_1}")
      list(APPEND anchors "${anchor}")
    endif()
  endforeach()

  set(problems "")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    _user_guide_find_words(problems "${line}" ${line_number} "the developers'" ${_guide_developer_words})
    _user_guide_find_words(problems "${line}" ${line_number} "${other}" ${other_words})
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
    message(FATAL_ERROR "${what} is not a guide for the installed program on ${platform}:${problems}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED CHECK OR NOT DEFINED PLATFORM)
    message(FATAL_ERROR "usage: cmake -DCHECK=GUIDE.md -DPLATFORM=linux|windows -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  file(READ "${CHECK}" text)
  user_guide_check("${CHECK}" "${text}" "${PLATFORM}")
endif()

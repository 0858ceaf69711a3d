# CMake lists split on ";", treat "[" "]" specially and take "\" before ";" as
# an escape, so the scripts that read Markdown line by line carry its lines with
# these characters swapped for placeholders, and swap them back for output.
include_guard(GLOBAL)

function(versewright_text_lines out_var text)
  string(REPLACE "\\" "<vw:backslash>" text "${text}")
  string(REPLACE ";" "<vw:semicolon>" text "${text}")
  string(REPLACE "[" "<vw:open>" text "${text}")
  string(REPLACE "]" "<vw:close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

function(versewright_text_restore out_var text)
  string(REPLACE "<vw:semicolon>" ";" text "${text}")
  string(REPLACE "<vw:open>" "[" text "${text}")
  string(REPLACE "<vw:close>" "]" text "${text}")
  string(REPLACE "<vw:backslash>" "\\" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

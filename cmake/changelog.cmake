# Reads CHANGELOG.md, the one list of releases, for the packaging: the date of
# this version's release (for the manual page) and the Debian changelog.
#
# A release is a heading "## [VERSION] - YYYY-MM-DD" followed by "### Kind"
# headings and "- " items whose continuation lines are indented. The
# "[Unreleased]" heading has no date and is left out of the Debian changelog.

# CMake lists split on ";" and treat "[" "]" specially, so the lines are
# carried with these three characters swapped for placeholders.
function(_versewright_changelog_lines out_var)
  file(READ "${PROJECT_SOURCE_DIR}/CHANGELOG.md" text)
  string(REPLACE ";" "<vw:semicolon>" text "${text}")
  string(REPLACE "[" "<vw:open>" text "${text}")
  string(REPLACE "]" "<vw:close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

function(_versewright_changelog_restore out_var text)
  string(REPLACE "<vw:semicolon>" ";" text "${text}")
  string(REPLACE "<vw:open>" "[" text "${text}")
  string(REPLACE "<vw:close>" "]" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(_versewright_release_heading
    "^## <vw:open>([0-9A-Za-z.+~-]+)<vw:close> - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")

# The release date of PROJECT_VERSION as YYYY-MM-DD, or "unreleased" (with a
# warning that the packaging turns into an error) when CHANGELOG.md has no
# section for it yet.
function(versewright_release_date out_var)
  _versewright_changelog_lines(lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "${_versewright_release_heading}" AND CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
      set(${out_var} "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(AUTHOR_WARNING
    "CHANGELOG.md has no release section \"## [${PROJECT_VERSION}] - YYYY-MM-DD\" for version "
    "${PROJECT_VERSION}; the manual page and the Debian changelog will not name this release.")
  set(${out_var} "unreleased" PARENT_SCOPE)
endfunction()

# Seconds from 1970-01-01 to midnight UTC on a day (YYYY-MM-DD), for
# SOURCE_DATE_EPOCH: the packages' time stamps are the release's date.
# Howard Hinnant's days_from_civil, for years from 1970 on.
function(versewright_date_epoch out_var date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date: ${date}")
  endif()
  set(year "${CMAKE_MATCH_1}")
  set(month "${CMAKE_MATCH_2}")
  set(day "${CMAKE_MATCH_3}")
  # Leading zeros would read as octal in math().
  string(REGEX REPLACE "^0" "" month "${month}")
  string(REGEX REPLACE "^0" "" day "${day}")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR seconds "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  set(${out_var} "${seconds}" PARENT_SCOPE)
endfunction()

# RFC 2822 date of midnight UTC on a day, as the Debian changelog wants it.
function(_versewright_rfc2822_date out_var year month day)
  # Sakamoto's day-of-week method; 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR month_index "${month} - 1")
  list(GET offsets ${month_index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekday_names ${weekday} weekday_name)
  list(GET month_names ${month_index} month_name)
  set(${out_var} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Writes the Debian changelog: one entry per dated release, newest first, each
# "### Kind" heading as a "* Kind:" item with the release's items under it.
function(versewright_debian_changelog out_file maintainer distribution)
  _versewright_changelog_lines(lines)
  set(result "")
  set(in_release FALSE)
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(in_release)
        string(APPEND result "\n${trailer}")
      endif()
      set(in_release FALSE)
      if(line MATCHES "${_versewright_release_heading}")
        set(in_release TRUE)
        _versewright_rfc2822_date(date ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
        if(result)
          string(APPEND result "\n")
        endif()
        string(APPEND result "${PROJECT_NAME} (${CMAKE_MATCH_1}) ${distribution}; urgency=medium\n")
        set(trailer " -- ${maintainer}  ${date}\n")
      endif()
    elseif(in_release)
      if(line MATCHES "^### (.+)$")
        string(APPEND result "\n  * ${CMAKE_MATCH_1}:\n")
      elseif(line MATCHES "^- (.+)$")
        string(APPEND result "    - ${CMAKE_MATCH_1}\n")
      elseif(line MATCHES "^  +(.+)$")
        string(APPEND result "      ${CMAKE_MATCH_1}\n")
      endif()
    endif()
  endforeach()
  if(in_release)
    string(APPEND result "\n${trailer}")
  endif()
  if(result STREQUAL "")
    message(AUTHOR_WARNING "CHANGELOG.md lists no dated release; the Debian changelog is empty.")
  endif()
  _versewright_changelog_restore(result "${result}")
  file(WRITE "${out_file}" "${result}")
endfunction()

# Reads CHANGELOG.md, the one list of releases and the one place the version is
# written: the version of a build, its date and the Debian changelog all come
# from here.
#
# A release is a heading "## [VERSION] - YYYY-MM-DD" followed by "### Kind"
# headings and "- " items whose continuation lines are indented, newest first.
# "## [Unreleased]" above them collects what was done since the newest release.
#
# The version of a build:
#   - with nothing under [Unreleased], the newest release's (1.1.0);
#   - otherwise the next version with "~dev" (1.2.0~dev). Debian orders it after
#     the newest release and before the next one (1.1.0 < 1.2.0~dev < 1.2.0), so
#     a package of work in progress upgrades the last release and is upgraded by
#     the next one. The next version follows Semantic Versioning from the kinds
#     [Unreleased] lists: Removed makes it the next major version; Added,
#     Changed or Deprecated the next minor one; Fixed or Security alone the
#     next patch.
# So a release is made by giving [Unreleased]'s entries a heading of that next
# version and the day's date, under a new, empty [Unreleased].
#
# The date of a build: a release's is midnight UTC of its day. Work in progress
# has no day of its own: it takes SOURCE_DATE_EPOCH when that is set, else the
# time of the newest git commit, so that two builds of the same sources agree.

set(_versewright_changelog_file "${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG.md")

include(${CMAKE_CURRENT_LIST_DIR}/text_lines.cmake)

function(_versewright_changelog_lines out_var)
  file(READ "${_versewright_changelog_file}" text)
  versewright_text_lines(lines "${text}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

set(_versewright_release_heading
    "^## <vw:open>([0-9]+\\.[0-9]+\\.[0-9]+)<vw:close> - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
set(_versewright_unreleased_heading "^## <vw:open>Unreleased<vw:close>$")

# The next version after `release` for the kinds of change listed.
function(_versewright_next_version out_var release kinds)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" _ "${release}")
  set(major ${CMAKE_MATCH_1})
  set(minor ${CMAKE_MATCH_2})
  set(patch ${CMAKE_MATCH_3})
  set(step patch)
  foreach(kind IN LISTS kinds)
    if(kind STREQUAL "Removed")
      set(step major)
    elseif(kind MATCHES "^(Added|Changed|Deprecated)$")
      if(NOT step STREQUAL "major")
        set(step minor)
      endif()
    elseif(NOT kind MATCHES "^(Fixed|Security)$")
      message(AUTHOR_WARNING "CHANGELOG.md: [Unreleased] lists a change of kind \"${kind}\", which is none "
        "of Added, Changed, Deprecated, Removed, Fixed and Security; it counts as Changed.")
      if(NOT step STREQUAL "major")
        set(step minor)
      endif()
    endif()
  endforeach()
  if(step STREQUAL "major")
    math(EXPR major "${major} + 1")
    set(minor 0)
    set(patch 0)
  elseif(step STREQUAL "minor")
    math(EXPR minor "${minor} + 1")
    set(patch 0)
  else()
    math(EXPR patch "${patch} + 1")
  endif()
  set(${out_var} "${major}.${minor}.${patch}" PARENT_SCOPE)
endfunction()

# Sets, in the caller's scope:
#   VERSEWRIGHT_RELEASE       the newest release (what project() is given)
#   VERSEWRIGHT_RELEASE_DATE  its date, YYYY-MM-DD
#   VERSEWRIGHT_UNRELEASED    TRUE when [Unreleased] lists any change
#   VERSEWRIGHT_VERSION       the version of this build (the release's, or the
#                             next one's with ~dev)
macro(versewright_read_version)
  _versewright_read_version(VERSEWRIGHT_RELEASE VERSEWRIGHT_RELEASE_DATE VERSEWRIGHT_UNRELEASED
                            VERSEWRIGHT_VERSION)
endmacro()

function(_versewright_read_version release_var date_var unreleased_var version_var)
  _versewright_changelog_lines(lines)
  set(in_unreleased FALSE)
  set(kind "")
  set(kinds)
  set(unreleased FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "${_versewright_unreleased_heading}")
      set(in_unreleased TRUE)
    elseif(line MATCHES "${_versewright_release_heading}")
      set(release "${CMAKE_MATCH_1}")
      set(date "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
      break()
    elseif(line MATCHES "^## ")
      message(FATAL_ERROR "CHANGELOG.md: \"${line}\" is neither [Unreleased] nor a release "
        "\"## [X.Y.Z] - YYYY-MM-DD\"")
    elseif(in_unreleased)
      if(line MATCHES "^### (.+)$")
        set(kind "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^- ")
        set(unreleased TRUE)
        list(APPEND kinds "${kind}")
      endif()
    endif()
  endforeach()
  if(NOT DEFINED release)
    message(FATAL_ERROR "CHANGELOG.md names no release \"## [X.Y.Z] - YYYY-MM-DD\"")
  endif()
  set(version "${release}")
  if(unreleased)
    list(REMOVE_DUPLICATES kinds)
    _versewright_next_version(next "${release}" "${kinds}")
    set(version "${next}~dev")
  endif()
  set(${release_var} "${release}" PARENT_SCOPE)
  set(${date_var} "${date}" PARENT_SCOPE)
  set(${unreleased_var} ${unreleased} PARENT_SCOPE)
  set(${version_var} "${version}" PARENT_SCOPE)
endfunction()

# The time of this build in seconds since 1970 (SOURCE_DATE_EPOCH), or "" when
# work in progress has no date to take (then with a warning that the packaging
# turns into an error). Needs versewright_read_version first.
function(versewright_build_time out_var)
  versewright_date_epoch(release_time "${VERSEWRIGHT_RELEASE_DATE}")
  if(NOT VERSEWRIGHT_UNRELEASED)
    set(${out_var} "${release_time}" PARENT_SCOPE)
    return()
  endif()
  set(time "")
  set(source "")
  if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(time "$ENV{SOURCE_DATE_EPOCH}")
    set(source "SOURCE_DATE_EPOCH")
  else()
    find_program(VERSEWRIGHT_GIT git)
    if(VERSEWRIGHT_GIT)
      execute_process(COMMAND "${VERSEWRIGHT_GIT}" log -1 --format=%ct
        WORKING_DIRECTORY "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.."
        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
        set(time "${commit_time}")
        set(source "the newest git commit")
      endif()
    endif()
  endif()
  if(time STREQUAL "")
    message(AUTHOR_WARNING "Version ${VERSEWRIGHT_VERSION} is work in progress and has no date: set "
      "SOURCE_DATE_EPOCH, or build from a git checkout. The manual page and the Debian changelog "
      "will not date it.")
  elseif(time LESS_EQUAL release_time)
    message(AUTHOR_WARNING "Version ${VERSEWRIGHT_VERSION} takes its time from ${source}, which is not "
      "after the release of ${VERSEWRIGHT_RELEASE} on ${VERSEWRIGHT_RELEASE_DATE}.")
  endif()
  set(${out_var} "${time}" PARENT_SCOPE)
endfunction()

# A time (seconds since 1970) in a format of string(TIMESTAMP), in UTC.
function(versewright_format_time out_var time format)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${time}")
  string(TIMESTAMP formatted "${format}" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out_var} "${formatted}" PARENT_SCOPE)
endfunction()

# Seconds from 1970-01-01 to midnight UTC on a day (YYYY-MM-DD), for
# SOURCE_DATE_EPOCH: a release's time stamps are its date.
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

# Writes the Debian changelog: one entry per dated release, newest first, each
# "### Kind" heading as a "* Kind:" item with the release's items under it.
# Work in progress comes first as an entry of its own version for the
# distribution UNRELEASED, Debian's mark for changes not released yet, dated
# `build_time` (left out when that is "").
function(versewright_debian_changelog out_file maintainer distribution build_time)
  _versewright_changelog_lines(lines)
  set(result "")
  set(in_entry FALSE)
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      if(in_entry)
        string(APPEND result "\n${trailer}")
      endif()
      set(in_entry FALSE)
      set(version "")
      if(line MATCHES "${_versewright_release_heading}")
        set(version "${CMAKE_MATCH_1}")
        set(entry_distribution "${distribution}")
        versewright_date_epoch(time "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
      elseif(line MATCHES "${_versewright_unreleased_heading}" AND VERSEWRIGHT_UNRELEASED
             AND NOT build_time STREQUAL "")
        set(version "${VERSEWRIGHT_VERSION}")
        set(entry_distribution UNRELEASED)
        set(time "${build_time}")
      endif()
      if(version)
        set(in_entry TRUE)
        versewright_format_time(date "${time}" "%a, %d %b %Y %H:%M:%S +0000")
        if(result)
          string(APPEND result "\n")
        endif()
        string(APPEND result "${PROJECT_NAME} (${version}) ${entry_distribution}; urgency=medium\n")
        set(trailer " -- ${maintainer}  ${date}\n")
      endif()
    elseif(in_entry)
      if(line MATCHES "^### (.+)$")
        string(APPEND result "\n  * ${CMAKE_MATCH_1}:\n")
      elseif(line MATCHES "^- (.+)$")
        string(APPEND result "    - ${CMAKE_MATCH_1}\n")
      elseif(line MATCHES "^  +(.+)$")
        string(APPEND result "      ${CMAKE_MATCH_1}\n")
      endif()
    endif()
  endforeach()
  if(in_entry)
    string(APPEND result "\n${trailer}")
  endif()
  versewright_text_restore(result "${result}")
  file(WRITE "${out_file}" "${result}")
endfunction()

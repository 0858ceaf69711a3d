# The version rule of cmake/changelog.cmake on small changelogs of its own:
# which version a tree is, and what its Debian changelog's newest entry says.
#   cmake -DWORK_DIR=<scratch directory> -P changelog_test.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
set(PROJECT_NAME versewright)
set(_versewright_changelog_file "${WORK_DIR}/CHANGELOG.md")

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}: \"${actual}\", expected \"${expected}\"")
  endif()
endfunction()

# The version of a changelog whose [Unreleased] section holds `unreleased`
# (headings and items, lines joined by "|") above releases 1.4.2 and 1.4.0.
function(expect_version unreleased expected)
  string(REPLACE "|" "\n" unreleased "${unreleased}")
  file(WRITE "${_versewright_changelog_file}"
    "# Changelog\n\nSome words [in brackets]; and a semicolon.\n\n"
    "## [Unreleased]\n${unreleased}\n"
    "## [1.4.2] - 2026-03-01\n\n### Fixed\n\n- A fix.\n\n"
    "## [1.4.0] - 2026-01-05\n\n### Added\n\n- A start.\n")
  versewright_read_version()
  expect("the version after \"${unreleased}\"" "${VERSEWRIGHT_VERSION}" "${expected}")
  expect("the newest release" "${VERSEWRIGHT_RELEASE}" "1.4.2")
  expect("its date" "${VERSEWRIGHT_RELEASE_DATE}" "2026-03-01")
  set(VERSEWRIGHT_VERSION "${VERSEWRIGHT_VERSION}" PARENT_SCOPE)
  set(VERSEWRIGHT_UNRELEASED "${VERSEWRIGHT_UNRELEASED}" PARENT_SCOPE)
  set(VERSEWRIGHT_RELEASE_DATE "${VERSEWRIGHT_RELEASE_DATE}" PARENT_SCOPE)
  set(VERSEWRIGHT_RELEASE "${VERSEWRIGHT_RELEASE}" PARENT_SCOPE)
endfunction()

# Nothing unreleased: the release itself, headings without items included.
expect_version("" "1.4.2")
expect_version("|### Fixed|" "1.4.2")
# Work in progress: the next version by the largest kind of change, with ~dev.
expect_version("|### Fixed||- One.|  More of it.|" "1.4.3~dev")
expect_version("|### Security||- One.|" "1.4.3~dev")
expect_version("|### Fixed||- One.||### Added||- Two.|" "1.5.0~dev")
expect_version("|### Changed||- One.|" "1.5.0~dev")
expect_version("|### Deprecated||- One.|" "1.5.0~dev")
expect_version("|### Added||- One.||### Removed||- Two.||### Fixed||- Three.|" "2.0.0~dev")

# Debian orders work in progress after the release and before the next one.
find_program(DPKG dpkg)
if(DPKG)
  foreach(pair "1.4.2 lt 1.4.3~dev" "1.4.3~dev lt 1.4.3" "1.4.2 lt 1.5.0~dev" "1.5.0~dev lt 1.5.0")
    string(REPLACE " " ";" pair "${pair}")
    execute_process(COMMAND "${DPKG}" --compare-versions ${pair} RESULT_VARIABLE status)
    expect("dpkg --compare-versions ${pair}" "${status}" "0")
  endforeach()
endif()

# The Debian changelog of work in progress opens with its own entry, for
# UNRELEASED, dated by the build; the releases follow, dated by their day.
expect_version("|### Fixed||- One [fix]; with a semicolon.|  Continued.|" "1.4.3~dev")
versewright_date_epoch(release_time "${VERSEWRIGHT_RELEASE_DATE}")
math(EXPR build_time "${release_time} + 86400 + 3723")
versewright_debian_changelog("${WORK_DIR}/changelog" "A Maintainer <a@example.org>" stable "${build_time}")
file(READ "${WORK_DIR}/changelog" debian)
expect("the Debian changelog" "${debian}" "versewright (1.4.3~dev) UNRELEASED; urgency=medium

  * Fixed:
    - One [fix]; with a semicolon.
      Continued.

 -- A Maintainer <a@example.org>  Mon, 02 Mar 2026 01:02:03 +0000

versewright (1.4.2) stable; urgency=medium

  * Fixed:
    - A fix.

 -- A Maintainer <a@example.org>  Sun, 01 Mar 2026 00:00:00 +0000

versewright (1.4.0) stable; urgency=medium

  * Added:
    - A start.

 -- A Maintainer <a@example.org>  Mon, 05 Jan 2026 00:00:00 +0000
")

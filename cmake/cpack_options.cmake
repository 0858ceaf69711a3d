# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE, set in
# cmake/packaging.cmake).
#
# Rebuilds are byte for byte the same: every time stamp in a package (its
# archive members, its files and folders) is midnight UTC of the release's date
# in CHANGELOG.md, the one place a release's date is kept, through
# SOURCE_DATE_EPOCH, which CPack honours. A SOURCE_DATE_EPOCH already set by
# whoever runs cpack is theirs to choose.
if(DEFINED CPACK_VERSEWRIGHT_SOURCE_DATE_EPOCH AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VERSEWRIGHT_SOURCE_DATE_EPOCH}")
endif()

# A ZIP stores its times as the local time of whoever makes it; made in UTC,
# they read midnight of the release's date, made anywhere.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(ENV{TZ} "UTC")
endif()

# A cross-built Debian package works out its Depends itself.
if(CPACK_VERSEWRIGHT_CROSS_DEPENDS)
  include(${CMAKE_CURRENT_LIST_DIR}/debian_cross_depends.cmake)
endif()

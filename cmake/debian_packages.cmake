# The Debian packages of groups of cmake/debian_packages.txt, for what a
# configure error tells to install.
#   versewright_debian_packages(OUT GROUP...)   OUT: their packages, as one
#                                               space-separated string
function(versewright_debian_packages out_var)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian_packages.txt" rows REGEX "^[^#]")
  set(packages)
  foreach(group IN LISTS ARGN)
    set(found FALSE)
    foreach(row IN LISTS rows)
      string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
      list(POP_FRONT fields name)
      if(name STREQUAL group)
        list(APPEND packages ${fields})
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "No group \"${group}\" in ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian_packages.txt")
    endif()
  endforeach()
  list(JOIN packages " " packages)
  set(${out_var} "${packages}" PARENT_SCOPE)
endfunction()

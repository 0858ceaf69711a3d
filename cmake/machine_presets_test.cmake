# Fails unless CMakePresets.json has, for every machine of
# cmake/architectures.txt, exactly the presets that say no more than its name
# (everything else comes from the hidden linux-cross and package presets and
# the machine's row), and no such preset for a machine the table lacks. On
# failure it prints what to add or remove: adding a machine is its row, then
# what this prints.
#   cmake -P cmake/machine_presets_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
set(presets_file "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json")
file(READ "${presets_file}" presets)
versewright_architectures(machines)

# The presets each machine needs, by the section of CMakePresets.json they go in.
function(expected_presets machine section out_var)
  if(section STREQUAL "configurePresets")
    set(${out_var}
      "{\"name\": \"linux-${machine}\", \"inherits\": \"linux-cross\", \"cacheVariables\": {\"VERSEWRIGHT_DEBIAN_ARCH\": \"${machine}\"}}"
      "{\"name\": \"package-${machine}\", \"inherits\": [\"package\", \"linux-${machine}\"]}"
      PARENT_SCOPE)
  elseif(section STREQUAL "buildPresets")
    set(${out_var}
      "{\"name\": \"linux-${machine}\", \"configurePreset\": \"linux-${machine}\"}"
      "{\"name\": \"package-${machine}\", \"configurePreset\": \"package-${machine}\"}"
      PARENT_SCOPE)
  elseif(section STREQUAL "testPresets")
    set(${out_var}
      "{\"name\": \"linux-${machine}\", \"inherits\": \"base\", \"configurePreset\": \"linux-${machine}\"}"
      PARENT_SCOPE)
  else()
    set(${out_var} "{\"name\": \"package-${machine}\", \"configurePreset\": \"package-${machine}\"}" PARENT_SCOPE)
  endif()
endfunction()

set(problems "")
foreach(section configurePresets buildPresets testPresets packagePresets)
  string(JSON count LENGTH "${presets}" ${section})
  math(EXPR last "${count} - 1")
  set(names)
  foreach(index RANGE ${last})
    string(JSON name GET "${presets}" ${section} ${index} name)
    list(APPEND names "${name}")
    string(JSON preset_${index} GET "${presets}" ${section} ${index})
  endforeach()
  # Every machine's presets, each as expected.
  foreach(machine IN LISTS machines)
    expected_presets(${machine} ${section} wanted)
    foreach(expected IN LISTS wanted)
      string(JSON name GET "${expected}" name)
      list(FIND names "${name}" index)
      if(index EQUAL -1)
        string(APPEND problems "  ${section} lacks, for ${machine}: ${expected}\n")
      else()
        string(JSON same EQUAL "${preset_${index}}" "${expected}")
        if(NOT same)
          string(APPEND problems "  ${section}: \"${name}\" says more or other than its machine's name; it should be ${expected}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  # No machine's preset for a machine the table lacks (the Windows ZIP's
  # package-windows is no Linux machine's).
  foreach(name IN LISTS names)
    if(name MATCHES "^(linux|package)-(.+)$" AND NOT name STREQUAL "linux-cross" AND NOT name STREQUAL "package-windows")
      if(NOT CMAKE_MATCH_2 IN_LIST machines)
        string(APPEND problems "  ${section}: \"${name}\" is for a machine cmake/architectures.txt does not have\n")
      endif()
    endif()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "CMakePresets.json does not match cmake/architectures.txt (machines: ${machines}):\n${problems}")
endif()
list(JOIN machines ", " listed)
message(STATUS "CMakePresets.json has the presets of every machine of cmake/architectures.txt (${listed}), and no others")

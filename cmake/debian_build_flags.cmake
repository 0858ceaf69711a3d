# The flags Debian builds its own packages with, for the package presets
# (VERSEWRIGHT_DEBIAN_BUILD_FLAGS): dpkg-buildflags' CPPFLAGS and CXXFLAGS for
# the compiler, its LDFLAGS for the linker, hardening included (PIE,
# _FORTIFY_SOURCE, stack protector, full RELRO and immediate binding), for the
# machine the program is built for: a cross build's toolchain file names it
# (VERSEWRIGHT_DEBIAN_ARCH), a native build is for this machine. They come
# before the build type's flags, as they would from the command line. The
# prefix map dpkg-buildflags adds is worked out from the directory it runs in,
# the sources here: a rebuild elsewhere compiles to the same bytes.

find_program(VERSEWRIGHT_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VERSEWRIGHT_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "Debian's build flags need dpkg-buildflags: apt-get install dpkg-dev")
endif()
set(_debian_arch "${VERSEWRIGHT_DEBIAN_ARCH}")
if(_debian_arch STREQUAL "")
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE _debian_arch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

function(_versewright_debian_flags out_var which)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DEB_HOST_ARCH=${_debian_arch}" DEB_BUILD_MAINT_OPTIONS=hardening=+all
            "${VERSEWRIGHT_DPKG_BUILDFLAGS}" --get ${which}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out_var} "${flags}" PARENT_SCOPE)
endfunction()

_versewright_debian_flags(_debian_cppflags CPPFLAGS)
_versewright_debian_flags(_debian_cxxflags CXXFLAGS)
_versewright_debian_flags(_debian_ldflags LDFLAGS)
string(STRIP "${CMAKE_CXX_FLAGS} ${_debian_cppflags} ${_debian_cxxflags}" CMAKE_CXX_FLAGS)
string(STRIP "${CMAKE_EXE_LINKER_FLAGS} ${_debian_ldflags}" CMAKE_EXE_LINKER_FLAGS)
message(STATUS "Debian's build flags for ${_debian_arch}: ${CMAKE_CXX_FLAGS}; linker ${CMAKE_EXE_LINKER_FLAGS}")

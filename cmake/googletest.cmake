# GoogleTest for a cross build (Windows, ARM): Debian packages GoogleTest's
# libraries for the build machine only, so they are compiled here from the
# sources of Debian's googletest package, with the target's compiler, into the
# same GTest::gtest and GTest::gtest_main that find_package(GTest) gives.

set(VERSEWRIGHT_GOOGLETEST_SOURCES /usr/src/googletest/googletest
    CACHE PATH "GoogleTest sources (Debian package googletest)")
if(NOT EXISTS ${VERSEWRIGHT_GOOGLETEST_SOURCES}/src/gtest-all.cc)
  message(FATAL_ERROR
    "The tests for this target need GoogleTest's sources: apt-get install googletest "
    "(or configure with -DVERSEWRIGHT_TESTS=OFF)")
endif()

add_library(vw_gtest STATIC ${VERSEWRIGHT_GOOGLETEST_SOURCES}/src/gtest-all.cc)
target_include_directories(vw_gtest
  SYSTEM PUBLIC ${VERSEWRIGHT_GOOGLETEST_SOURCES}/include
  PRIVATE ${VERSEWRIGHT_GOOGLETEST_SOURCES})
# Someone else's code: our warning flags are not its rules.
target_compile_options(vw_gtest PRIVATE -w)

add_library(vw_gtest_main STATIC ${VERSEWRIGHT_GOOGLETEST_SOURCES}/src/gtest_main.cc)
target_link_libraries(vw_gtest_main PUBLIC vw_gtest)
target_compile_options(vw_gtest_main PRIVATE -w)

add_library(GTest::gtest ALIAS vw_gtest)
add_library(GTest::gtest_main ALIAS vw_gtest_main)

# The second compiler and standard library: Debian's clang with LLVM's libc++
# (packages clang, libc++-dev, libc++abi-dev) in place of g++ and libstdc++.
# Code that leans on what one library happens to include, or on behaviour the
# standard leaves open, shows up here. Not a cross build: the program runs on
# this machine, but every C++ library it links must be built against libc++,
# so GoogleTest is compiled from Debian's sources (cmake/googletest.cmake) and
# the benchmarks, whose Debian library is libstdc++'s, stay off.

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-stdlib=libc++")
endforeach()
set(VERSEWRIGHT_GOOGLETEST_FROM_SOURCES ON CACHE BOOL "Build GoogleTest from Debian's googletest sources")

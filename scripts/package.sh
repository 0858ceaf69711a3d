#!/usr/bin/env bash
# Builds the release packages from clean Release builds and prints the path of
# each, the Debian package's last:
#   build-package-windows/versewright-<version>-win64.zip  (when the MinGW-w64
#       cross compiler is installed, as the test command installs it)
#   build-package/versewright_<version>_<architecture>.deb
# Build output goes to the error stream, so standard output holds only the
# paths (`deb="$(scripts/package.sh | tail -n 1)"`).
#   BUILD_DIR          where to build the .deb (default: build-package; emptied first)
#   WINDOWS_BUILD_DIR  where to build the ZIP (default: build-package-windows; emptied first)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

# dpkg-dev: dpkg-shlibdeps, which CPack asks for the Depends field, and
# dpkg-buildflags; file: CPack finds the programs to inspect with it.
need_packages cmake make g++ gzip dpkg-dev file >&2

# The Debian package: built with the flags Debian builds its own packages with
# (hardening included: PIE, _FORTIFY_SOURCE, stack protector, full RELRO and
# immediate binding), stripped by CPack.
build_deb() {
  local build="${BUILD_DIR:-$root/build-package}"
  rm -rf "$build"
  local cxxflags ldflags
  # The prefix map dpkg-buildflags adds is worked out from the directory it runs in.
  cxxflags="$(cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) \
$(cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
  ldflags="$(cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
  # -Werror=dev: a version without its CHANGELOG.md section stops the release here.
  cmake -S "$root" -B "$build" -Werror=dev \
    -DCMAKE_BUILD_TYPE=Release \
    -DVERSEWRIGHT_TESTS=OFF -DVERSEWRIGHT_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
  cmake --build "$build" -j "$(build_jobs)" >&2
  (cd "$build" && cpack -G DEB) >&2
  local debs=("$build"/*.deb)
  if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package.sh: expected one .deb in $build, found: ${debs[*]}" >&2
    exit 1
  fi
  deb_path="${debs[0]}"
}

# The Windows ZIP: the windows preset's cross build without its tests,
# versewright.exe (stripped by CPack) with the README, the licence and the
# changelog in one folder.
build_zip() {
  local build="${WINDOWS_BUILD_DIR:-$root/build-package-windows}"
  rm -rf "$build"
  (cd "$root" && cmake --preset windows -B "$build" -Werror=dev -DVERSEWRIGHT_TESTS=OFF) >&2
  cmake --build "$build" -j "$(build_jobs)" >&2
  (cd "$build" && cpack -G ZIP) >&2
  local zips=("$build"/*.zip)
  if [ "${#zips[@]}" -ne 1 ] || [ ! -f "${zips[0]}" ]; then
    echo "package.sh: expected one .zip in $build, found: ${zips[*]}" >&2
    exit 1
  fi
  zip_path="${zips[0]}"
}

# Every package built is listed here, in the order the paths are printed; the
# paths come together at the end so the build output never lands between
# them. The .deb stays last. A Windows ZIP (versewright-<version>-win64.zip,
# built with CPack from the windows preset when the MinGW-w64 cross compiler
# is installed) belongs before it.
built=()
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  build_zip
  built+=("$zip_path")
else
  echo "package.sh: no MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix), so no Windows ZIP" >&2
fi
build_deb
built+=("$deb_path")
printf '%s\n' "${built[@]}"

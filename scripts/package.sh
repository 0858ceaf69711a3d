#!/usr/bin/env bash
# Builds the release packages from clean Release builds and prints the path of
# each, the Debian package for this machine's own architecture last (on a PC,
# amd64):
#   build-package-windows/versewright-<version>-win64.zip  (when the MinGW-w64
#       cross compiler is installed, as the test command installs it)
#   build-package-arm64/versewright_<version>_arm64.deb    (when the ARM cross
#   build-package-armhf/versewright_<version>_armhf.deb     compilers are, too)
#   build-package/versewright_<version>_amd64.deb
# Build output goes to the error stream, so standard output holds only the
# paths (`deb="$(scripts/package.sh | tail -n 1)"`).
#
# Two runs on the same sources give byte-identical packages, wherever the
# sources are and whenever they run: every time stamp is the release's date in
# CHANGELOG.md (cmake/cpack_options.cmake), the compilers map the source
# directory to "." (-ffile-prefix-map), the Windows linker writes no link time
# (cmake/mingw-w64.cmake), and the umask is Debian's. scripts/check_package.sh
# builds twice to show it.
#   BUILD_DIR          where to build the native .deb (default: build-package);
#                      the ARM .debs are built beside it, in BUILD_DIR-arm64
#                      and BUILD_DIR-armhf
#   WINDOWS_BUILD_DIR  where to build the ZIP (default: build-package-windows)
# Each of them is emptied first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

# The archive members of a .deb take their modes from files CPack makes, so the
# umask would reach the package: 022, as dpkg-buildpackage sets it too.
umask 022

# dpkg-dev: dpkg-shlibdeps, which CPack asks for the Depends field, and
# dpkg-buildflags; file: CPack finds the programs to inspect with it.
need_packages cmake make g++ gzip dpkg-dev file >&2

deb_build="${BUILD_DIR:-$root/build-package}"
# The machine's own architecture: its package is built natively, the others cross.
native_arch="$(dpkg --print-architecture)"

# The flags Debian builds its own packages for ARCH with (hardening included:
# PIE, _FORTIFY_SOURCE, stack protector, full RELRO and immediate binding). The
# prefix map dpkg-buildflags adds is worked out from the directory it runs in.
debian_flags() {  # debian_flags ARCH CPPFLAGS|CXXFLAGS|LDFLAGS
  (cd "$root" && DEB_HOST_ARCH="$1" DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$2")
}

# The one file matching GLOB in DIR, or a stop.
only_file() {  # only_file DIR GLOB
  local found=("$1"/$2)
  if [ "${#found[@]}" -ne 1 ] || [ ! -f "${found[0]}" ]; then
    echo "package.sh: expected one $2 in $1, found: ${found[*]}" >&2
    exit 1
  fi
  printf '%s\n' "${found[0]}"
}

# A Debian package, stripped by CPack: the native one, or with a preset
# (linux-arm64, linux-armhf) a cross-built one, whose Depends CPack works out
# from the program (cmake/debian_cross_depends.cmake).
build_deb() {  # build_deb ARCH BUILD_DIR [PRESET]
  local arch="$1" build="$2" preset="${3:-}"
  rm -rf "$build"
  local configure=(cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release)
  [ -z "$preset" ] || configure=(cmake --preset "$preset" -B "$build")
  # -Werror=dev: a version without its CHANGELOG.md section stops the release here.
  (cd "$root" && "${configure[@]}" -Werror=dev \
    -DVERSEWRIGHT_TESTS=OFF -DVERSEWRIGHT_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="$(debian_flags "$arch" CPPFLAGS) $(debian_flags "$arch" CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(debian_flags "$arch" LDFLAGS)") >&2
  cmake --build "$build" -j "$(build_jobs)" >&2
  (cd "$build" && cpack -G DEB) >&2
  deb_path="$(only_file "$build" "*_$arch.deb")"
}

# The Windows ZIP: the windows preset's cross build without its tests,
# versewright.exe (stripped by CPack) with the README, the licence and the
# changelog in one folder.
build_zip() {
  local build="${WINDOWS_BUILD_DIR:-$root/build-package-windows}"
  rm -rf "$build"
  (cd "$root" && cmake --preset windows -B "$build" -Werror=dev -DVERSEWRIGHT_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=.") >&2
  cmake --build "$build" -j "$(build_jobs)" >&2
  (cd "$build" && cpack -G ZIP) >&2
  zip_path="$(only_file "$build" "*.zip")"
}

# Every package built is listed here, in the order the paths are printed; the
# paths come together at the end so the build output never lands between
# them. The native .deb stays last; the ZIP and the ARM .debs, each built when
# its cross compiler is installed, come before it.
built=()
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  build_zip
  built+=("$zip_path")
else
  echo "package.sh: no MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix), so no Windows ZIP" >&2
fi
for arm in "arm64 aarch64-linux-gnu" "armhf arm-linux-gnueabihf"; do
  read -r arch triple <<<"$arm"
  if [ "$arch" = "$native_arch" ]; then
    continue
  elif command -v "$triple-g++" >/dev/null 2>&1; then
    build_deb "$arch" "$deb_build-$arch" "linux-$arch"
    built+=("$deb_path")
  else
    echo "package.sh: no $triple cross compiler (g++-$triple), so no $arch package" >&2
  fi
done
build_deb "$native_arch" "$deb_build"
built+=("$deb_path")
printf '%s\n' "${built[@]}"

#!/usr/bin/env bash
# Builds the release packages from clean Release builds and prints the path of
# each, the Debian package for this machine's own architecture last (on a PC,
# amd64), each from its preset of CMakePresets.json:
#   build-package-windows/versewright-<version>-win64.zip  (package-windows, when
#       the MinGW-w64 cross compiler is installed, as the test command installs it)
#   build-package-arm64/versewright_<version>_arm64.deb    (package-arm64 and
#   build-package-armhf/versewright_<version>_armhf.deb     package-armhf, when the
#       ARM cross compilers are, too: the machines of cmake/architectures.txt)
#   build-package/versewright_<version>_amd64.deb          (package)
# Each build directory is emptied first. Build output goes to the error stream,
# so standard output holds only the paths
# (`deb="$(scripts/package.sh | tail -n 1)"`).
#
# Two runs on the same sources give byte-identical packages, wherever the
# sources are and whenever they run: every time stamp is the release's date in
# CHANGELOG.md (cmake/cpack_options.cmake), the compilers map the source
# directory to "." (-ffile-prefix-map), the Windows linker writes no link time
# (cmake/mingw-w64.cmake), and the umask is Debian's. scripts/check_package.sh
# builds twice to show it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

# The archive members of a .deb take their modes from files CPack makes, so the
# umask would reach the package: 022, as dpkg-buildpackage sets it too.
umask 022

# dpkg-dev: dpkg-shlibdeps, which CPack asks for the Depends field, and
# dpkg-buildflags; file: CPack finds the programs to inspect with it.
need_packages_for build deb >&2

# The machine's own architecture: its package is built natively, the others cross.
native_arch="$(dpkg --print-architecture)"

# The one file matching GLOB in DIR, or a stop.
only_file() {  # only_file DIR GLOB
  local found=("$1"/$2)
  if [ "${#found[@]}" -ne 1 ] || [ ! -f "${found[0]}" ]; then
    echo "package.sh: expected one $2 in $1, found: ${found[*]}" >&2
    exit 1
  fi
  printf '%s\n' "${found[0]}"
}

# One package from its preset, built from scratch: configured, built and
# packaged by CPack, which strips the program. Sets package_path to the package
# matching GLOB in the preset's directory.
build_package() {  # build_package PRESET GLOB
  local dir
  dir="$(preset_dir "$1")"
  rm -rf "$dir"
  # The presets are looked up in the current directory.
  (cd "$root" && cmake --preset "$1" && cmake --build --preset "$1" -j "$(build_jobs)" && cpack --preset "$1") >&2
  package_path="$(only_file "$dir" "$2")"
}

# Every package built is listed here, in the order the paths are printed; the
# paths come together at the end so the build output never lands between
# them. The native .deb stays last; the ZIP and the ARM .debs, each built when
# its cross compiler is installed, come before it.
built=()
mapfile -t mingw < <(packages_of mingw)
if [ -z "$(missing_packages "${mingw[@]}")" ]; then
  build_package package-windows "*.zip"
  built+=("$package_path")
else
  echo "package.sh: no MinGW-w64 cross compiler (${mingw[*]}), so no Windows ZIP" >&2
fi
mapfile -t machines < <(architectures)
for machine in "${machines[@]}"; do
  read -r arch _ <<<"$machine"
  compiler="$(cross_compiler_package "$arch")"
  if [ "$arch" = "$native_arch" ]; then
    continue
  elif [ -z "$(missing_packages "$compiler")" ]; then
    build_package "package-$arch" "*_$arch.deb"
    built+=("$package_path")
  else
    echo "package.sh: no cross compiler for $arch ($compiler), so no $arch package" >&2
  fi
done
build_package package "*_$native_arch.deb"
built+=("$package_path")
printf '%s\n' "${built[@]}"

# Sourced by the build scripts, after they set $root: where each preset of
# CMakePresets.json builds, and the machines the cross presets are for.

# A preset's build directory, as its binaryDir in CMakePresets.json has it
# (cmake/presets.cmake reads it there).
preset_dir() {  # preset_dir PRESET
  cmake -DPRESET="$1" -P "$root/cmake/presets.cmake"
}

# A variable of a configured preset's CMake cache (a tool CMake found, say).
preset_cache_value() {  # preset_cache_value PRESET VARIABLE
  local value
  value="$(sed -n "s/^$2:[A-Z]*=//p" "$(preset_dir "$1")/CMakeCache.txt")"
  [ -n "$value" ] || { echo "presets.sh: the $1 build has no $2 in its cache" >&2; return 1; }
  echo "$value"
}

# The Linux machines the program is cross-built for, one a line of
# cmake/architectures.txt: Debian's name, the cross triple, the qemu-user
# program and CMake's processor name. Each machine's presets are
# linux-<debian> and package-<debian>.
architectures() {
  sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$root/cmake/architectures.txt"
}

# A machine's cross triple or qemu-user program; fails for a machine not in the table.
architecture_field() {  # architecture_field DEBIAN triple|qemu
  local debian triple qemu
  while read -r debian triple qemu _; do
    [ "$debian" = "$1" ] || continue
    case "$2" in
      triple) echo "$triple" ;;
      qemu) echo "$qemu" ;;
    esac
    return 0
  done < <(architectures)
  return 1
}

# The Debian package of a machine's cross compiler: g++-<triple>.
cross_compiler_package() {  # cross_compiler_package DEBIAN
  echo "g++-$(architecture_field "$1" triple)"
}

# The Debian packages of the Linux machines' cross compilers, one a line.
cross_compiler_packages() {
  local debian
  while read -r debian _; do cross_compiler_package "$debian"; done < <(architectures)
}

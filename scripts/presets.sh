# Sourced by the build scripts, after they set $root: where each preset of
# CMakePresets.json builds, and the machines the cross presets are for.

# A preset's build directory: build-<preset>/, as the presets' binaryDir has
# it, and the release preset's build/.
preset_dir() {  # preset_dir PRESET
  if [ "$1" = release ]; then echo "$root/build"; else echo "$root/build-$1"; fi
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

# The Debian packages of the Linux machines' cross compilers, one a line.
cross_compiler_packages() {
  local triple
  while read -r _ triple _; do echo "g++-$triple"; done < <(architectures)
}

# Sourced by the build scripts, after they set $root: where each preset of
# CMakePresets.json builds.

# A preset's build directory: build-<preset>/, as the presets' binaryDir has
# it, and the release preset's build/.
preset_dir() {  # preset_dir PRESET
  if [ "$1" = release ]; then echo "$root/build"; else echo "$root/build-$1"; fi
}

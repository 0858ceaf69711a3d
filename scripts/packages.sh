# Sourced by the build scripts, after they set $root: makes sure Debian
# packages are installed. The packages come in groups, by what needs them, in
# cmake/debian_packages.txt.
#   need_packages_for GROUP...     as root the missing ones are installed;
#                                  anyone else is told the exact command
#   require_packages_for GROUP...  for what a test runs: never installs, and
#                                  stops naming the missing ones
#   need_packages PACKAGE...       as need_packages_for, for packages by name

# The packages of the groups named, one a line; a group not in the table stops.
packages_of() {  # packages_of GROUP...
  local group found
  for group in "$@"; do
    found="$(awk -v group="$group" '$1 == group && !/^#/ { for (i = 2; i <= NF; i++) print $i; n++ }
      END { exit n != 1 }' "$root/cmake/debian_packages.txt")" || {
      echo "packages.sh: no group '$group' in cmake/debian_packages.txt (or more than one)" >&2
      exit 2
    }
    printf '%s\n' "$found"
  done
}

# The packages named that are not installed, one a line.
missing_packages() {  # missing_packages PACKAGE...
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      echo "$package"
    fi
  done
}

need_packages_for() {  # need_packages_for GROUP...
  local list packages
  list="$(packages_of "$@")" || exit 2
  mapfile -t packages <<<"$list"
  need_packages "${packages[@]}"
}

require_packages_for() {  # require_packages_for GROUP...
  local list packages missing
  list="$(packages_of "$@")" || exit 2
  mapfile -t packages <<<"$list"
  mapfile -t missing < <(missing_packages "${packages[@]}")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Missing Debian packages (scripts/test.sh installs them). Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
}

need_packages() {  # need_packages PACKAGE...
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    # A machine set up for unattended work may grant password-less sudo.
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      as_root=(sudo -n)
    else
      echo "Missing Debian packages. Install them with:" >&2
      echo "  sudo apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing Debian packages: ${missing[*]}"
  # Scripts that run side by side (as CI runs them) take turns at apt: dpkg
  # allows one install at a time, and a second one would fail, not wait.
  # (A lock file another user made and this one cannot open: no turns, then.)
  (
    if { exec 9>>"${TMPDIR:-/tmp}/versewright-apt.lock"; } 2>/dev/null; then flock 9; fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
    # A kernel installed here (linux-image-amd64, for the Linux console check)
    # boots with that check's own initramfs: Debian's need not be made
    # (INITRD=No saves about half a minute).
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive INITRD=No \
      apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
  )
}

# Build parallelism: every core, at least one, unless BUILD_JOBS says how many
# (scripts/check_package.sh runs two builds side by side with half each).
build_jobs() {
  if [ -n "${BUILD_JOBS:-}" ]; then
    echo "$BUILD_JOBS"
  else
    nproc 2>/dev/null || echo 2
  fi
}

# Sourced by the build scripts: makes sure Debian packages are installed.
# As root the missing ones are installed; anyone else is told the exact command.

need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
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
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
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

#!/usr/bin/env bash
# Checks the release packages the way a user would meet them:
#   - every Debian package (amd64, arm64, armhf): lintian finds no error and no
#     warning; its Depends are its architecture's in cmake/debian_depends.txt;
#     its version, its file name, its changelog's newest entry, its manual page
#     and its README's heading name the same version; the manual page renders
#     without a single warning; the installed README is the Linux user guide
#     (no word of the developers' tools or of Windows, every link to a section
#     finds it; cmake/user_guide.cmake) and every file it links to (its
#     picture) is installed where the link finds it; the
#     packaged program, unpacked and run once in a pseudo-terminal with its
#     answers from a file (1, 1200), writes exactly the expected plan (an ARM
#     program runs under qemu-user);
#   - with a Windows ZIP: its program needs no DLL beyond Windows' own, its
#     licence is the project's, its name, its folder and its README's heading
#     name one version, its README is the Windows user guide (no word of the
#     developers' tools or of the POSIX terminals) and its links find their
#     files, and run under Wine the same way it writes the same plan;
#   - every package names the same version, and packages built here the version
#     of these sources (CHANGELOG.md: 1.1.0 for a release, 1.2.0~dev for work
#     in progress after it; cmake/changelog.cmake);
#   - when it builds the packages itself: a second build of the same sources,
#     from a copy in another directory with other file times, another time zone
#     and another umask, gives byte-identical packages.
#   scripts/check_package.sh [PACKAGE.deb|PACKAGE.zip ...]
#     (default: build them with scripts/package.sh, twice)
# Exits non-zero on the first check that fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
source "$root/scripts/presets.sh"

# lintian; man-db and groff-base render the manual page; dpkg-dev reads the
# changelog; bsdutils' script gives the program its terminal; cmake reads the
# version of the sources and checks the installed README; objdump reads the
# Windows program's imports.
need_packages_for build deb package-check binutils
# Every package of the release is checked, so every cross compiler is installed
# here: package.sh leaves out a platform whose compiler is missing, and on a
# fresh machine the test command running beside this one may not have installed
# it yet when the first build starts.
need_packages_for mingw
mapfile -t cross_compilers < <(cross_compiler_packages)
need_packages "${cross_compilers[@]}"

work="$(mktemp -d)"
cleanups=('rm -rf "$work"')
trap 'for c in "${cleanups[@]}"; do eval "$c"; done' EXIT
failed() {
  echo "FAILED: $*" >&2
  exit 1
}

packages=("$@")
rebuild_check=false
expected_version=""
if [ "${#packages[@]}" -eq 0 ]; then
  rebuild_check=true
  expected_version="$(cmake -P "$root/cmake/print_version.cmake")"
  # Work in progress is dated by its newest commit (a release by its day in
  # CHANGELOG.md); the copy below is no git checkout, so both builds are given
  # that time.
  if [[ "$expected_version" == *"~dev" ]] && [ -z "${SOURCE_DATE_EPOCH:-}" ] &&
    commit_time="$(git -C "$root" log -1 --format=%ct 2>/dev/null)"; then
    export SOURCE_DATE_EPOCH="$commit_time"
  fi
  # A copy of the sources as they are here (committed or not), in a directory
  # of another name and depth, every file dated long before the release: where
  # the sources are and when they were touched must not reach a package.
  copy="$work/second/versewright-rebuilt"
  mkdir -p "$copy"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
      tar --null --files-from=- -cf -) | tar -C "$copy" -xf -
  else
    (cd "$root" && tar --exclude='./build*' -cf - .) | tar -C "$copy" -xf -
  fi
  find "$copy" -exec touch -h -d '2001-02-03 04:05:06 UTC' {} +

  # Side by side where the cores allow (each build with half of them), one
  # after the other otherwise, which also puts minutes between them.
  jobs="$(build_jobs)"
  second() {
    (umask 0002 && cd "$copy" && TZ=Pacific/Kiritimati scripts/package.sh) >"$work/second.list" 2>"$work/second.log"
  }
  if [ "$jobs" -ge 4 ]; then
    export BUILD_JOBS=$((jobs / 2))
    second &
    second_pid=$!
    first_list="$("$root/scripts/package.sh")" || { wait "$second_pid" || true; failed "the build of the packages"; }
    wait "$second_pid" || { tail -n 30 "$work/second.log" >&2; failed "the second build of the packages"; }
    unset BUILD_JOBS
  else
    first_list="$("$root/scripts/package.sh")"
    second || { tail -n 30 "$work/second.log" >&2; failed "the second build of the packages"; }
  fi
  mapfile -t packages <<<"$first_list"
  mapfile -t second_packages <"$work/second.list"
fi

echo "== the packages"
for package in "${packages[@]}"; do
  [ -f "$package" ] || failed "no package at '$package'"
  sha256sum "$package"
done
[ -z "$expected_version" ] || echo "the sources are version $expected_version"

if $rebuild_check; then
  echo "== built twice: byte for byte the same"
  [ "${#second_packages[@]}" -eq "${#packages[@]}" ] ||
    failed "the second build made ${#second_packages[@]} packages, the first ${#packages[@]}"
  for i in "${!packages[@]}"; do
    first="${packages[$i]}" again="${second_packages[$i]}"
    [ "$(basename "$first")" = "$(basename "$again")" ] ||
      failed "the second build made $(basename "$again") where the first made $(basename "$first")"
    if ! cmp -s "$first" "$again"; then
      case "$first" in
        *.deb) diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$again") >&2 || true ;;
        *.zip) diff <(unzip -lv "$first") <(unzip -lv "$again") >&2 || true ;;
      esac
      failed "$(basename "$first") differs between two builds of the same sources"
    fi
    echo "$(sha256sum "$again" | cut -d ' ' -f 1)  $(basename "$again"), built again in $(dirname "$again")"
  done
fi

printf '1\n1200\n' >"$work/answers.txt"
# The answers from a file (1, 1200), the program in a pseudo-terminal of its
# own: the screens need a terminal even when the answers come from a file, and
# CI has none, so script gives it one. Runs COMMAND in DIR and fails unless it
# ends with status 0, shows its closing line and leaves exactly the expected
# plan. A run takes about 9 s of the program's own pauses.
expect_plan_from() {  # expect_plan_from WHAT DIR COMMAND
  local what="$1" dir="$2" command="$3" status=0
  (cd "$dir" && timeout 180 script -qec "$command" /dev/null </dev/null >"$work/screen.log" 2>&1) || status=$?
  [ "$status" -eq 0 ] || {
    tr -d '\033' <"$work/screen.log" | tail -n 20 >&2
    failed "$what ended with status $status"
  }
  grep -q "Your file is complete!  Closing Program." "$work/screen.log" ||
    failed "$what never showed its closing line"
  cmp "$dir/Reading_Schedule.txt" "$root/tests/package/Reading_Schedule_1200.txt" ||
    failed "$what wrote a plan for 1200 pages that differs from tests/package/Reading_Schedule_1200.txt"
  echo "$what: plan for 1200 pages identical to tests/package/Reading_Schedule_1200.txt"
}

# A README read where it is installed (/usr/share/doc/versewright/, the ZIP's
# folder) must find what it links to there: a relative link, without the
# #section part, names a file beside it. Links to sections and to the web
# need nothing installed.
readme_links_resolve() {  # readme_links_resolve WHAT README.md
  local what="$1" readme="$2" link count=0
  while IFS= read -r link; do
    link="${link%%#*}"
    case "$link" in
      "" | *://* | mailto:*) continue ;;
    esac
    [ -e "$(dirname "$readme")/$link" ] ||
      failed "$what's README links $link, which is not installed beside it"
    count=$((count + 1))
  done < <(grep -oE '\]\([^)[:space:]]+' "$readme" | cut -c3-)
  echo "$what's README: $count link(s) to files, each installed where it points"
}

# The Depends a package for ARCH must carry: its line in cmake/debian_depends.txt.
stated_depends() {  # stated_depends ARCH
  local rows
  rows="$(awk -F '\t' -v arch="$1" '$1 == arch { print $2 }' "$root/cmake/debian_depends.txt")"
  [ -n "$rows" ] && [ "$(wc -l <<<"$rows")" -eq 1 ] ||
    failed "cmake/debian_depends.txt states no Depends for $1, or more than one (a line \"$1<TAB>...\")"
  printf '%s\n' "$rows"
}

# The installed README is the user guide for the package's platform:
# cmake/user_guide.cmake knows the rules.
readme_is_the_users() {  # readme_is_the_users WHAT README.md PLATFORM
  cmake -DCHECK="$2" -DPLATFORM="$3" -P "$root/cmake/user_guide.cmake" ||
    failed "$1's README is not the guide for a user on $3"
  echo "$1's README: the guide for a user on $3, its links to sections all found"
}

# Every package names one version, and a package built here the sources' one.
package_version=""
same_version() {  # same_version WHAT VERSION
  local what="$1" version="$2"
  if [ -z "$package_version" ]; then
    package_version="$version"
    [ -z "$expected_version" ] || [ "$version" = "$expected_version" ] ||
      failed "$what is version $version, the sources $expected_version"
  fi
  [ "$version" = "$package_version" ] || failed "$what is version $version, an earlier package $package_version"
}

check_deb() {  # check_deb PACKAGE.deb
  local deb="$1" arch here="$work/$(basename "$1" .deb)"
  arch="$(dpkg-deb -f "$deb" Architecture)"
  mkdir "$here"

  echo "== lintian $(basename "$deb")"
  # Informational tags are shown but do not count; any error or warning does.
  lintian --info --fail-on error,warning "$deb" || failed "lintian reports errors or warnings"
  echo "lintian: no errors, no warnings"
  local depends stated
  depends="$(dpkg-deb -f "$deb" Depends)"
  stated="$(stated_depends "$arch")"
  echo "Depends: $depends"
  [ "$depends" = "$stated" ] || failed "the $arch package depends on '$depends'; cmake/debian_depends.txt says '$stated'"
  echo "Depends as cmake/debian_depends.txt states them for $arch"

  local unpacked="$here/root"
  dpkg-deb -x "$deb" "$unpacked"
  local program="$unpacked/usr/bin/versewright"
  local manual="$unpacked/usr/share/man/man1/versewright.1.gz"
  local changelog="$unpacked/usr/share/doc/versewright/changelog.gz"
  local path
  for path in "$program" "$manual" "$changelog" "$unpacked/usr/share/doc/versewright/copyright"; do
    [ -e "$path" ] || failed "the package has no ${path#"$unpacked"}"
  done
  local readme="$unpacked/usr/share/doc/versewright/README.md"
  readme_links_resolve "the $arch package" "$readme"
  readme_is_the_users "the $arch package" "$readme" linux

  echo "== one version"
  local version changelog_version manual_version readme_version
  version="$(dpkg-deb -f "$deb" Version)"
  gzip -dc "$changelog" >"$here/changelog"
  changelog_version="$(dpkg-parsechangelog -l "$here/changelog" -S Version)"
  manual_version="$(gzip -dc "$manual" | sed -n 's/^\.TH .* "versewright \([^"]*\)".*/\1/p')"
  readme_version="$(sed -n '1s/^# Versewright //p' "$readme")"
  echo "package $version, changelog $changelog_version, manual page $manual_version, README $readme_version"
  [ "$(basename "$deb")" = "versewright_${version}_$arch.deb" ] ||
    failed "$(basename "$deb") is no name for version $version"
  [ "$changelog_version" = "$version" ] || failed "the changelog's newest entry is $changelog_version, the package $version"
  [ "$manual_version" = "$version" ] || failed "the manual page names version $manual_version, the package $version"
  [ "$readme_version" = "$version" ] || failed "the README is headed with version $readme_version, the package $version"
  same_version "the $arch package" "$version"

  echo "== manual page"
  # man reports groff's warnings on the error stream and still exits 0.
  MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" >"$here/manual.txt" 2>"$here/manual.warnings" ||
    failed "man could not render the manual page"
  if [ -s "$here/manual.warnings" ]; then
    cat "$here/manual.warnings" >&2
    failed "the manual page renders with warnings"
  fi
  local section
  for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$here/manual.txt" || failed "the rendered manual page has no $section section"
  done
  echo "renders without warnings ($(wc -l <"$here/manual.txt") lines)"

  echo "== the packaged $arch program writes the expected plan"
  # A program of another machine (cmake/architectures.txt) runs under
  # qemu-user, its libraries from the cross sysroot.
  local run=() triple qemu
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    if ! triple="$(architecture_field "$arch" triple)" || ! qemu="$(architecture_field "$arch" qemu)"; then
      failed "no way here to run a program for $arch"
    fi
    need_packages_for qemu-user
    need_packages "libstdc++6-$arch-cross" "libgcc-s1-$arch-cross" "libc6-$arch-cross"
    run=("$qemu" -L "/usr/$triple")
  fi
  mkdir "$here/run"
  cp "$work/answers.txt" "$here/run/answers.txt"
  expect_plan_from "the packaged $arch program" "$here/run" "$(printf '%q ' "${run[@]}" "$program") < answers.txt"
}

check_zip() {  # check_zip PACKAGE.zip
  local zip="$1"
  need_packages_for wine
  echo "== $(basename "$zip")"
  unzip -q "$zip" -d "$work/zip"
  local folder exe
  folder="$work/zip/$(basename "$zip" .zip)"
  exe="$folder/versewright.exe"
  [ -f "$exe" ] || failed "the ZIP has no $(basename "$zip" .zip)/versewright.exe"
  cmp -s "$folder/LICENSE" "$root/LICENSE" || failed "the ZIP's LICENSE is not the project's"
  [ -s "$folder/README.md" ] || failed "the ZIP has no README.md"
  readme_links_resolve "the ZIP" "$folder/README.md"
  readme_is_the_users "the ZIP" "$folder/README.md" windows
  local version readme_version
  version="$(basename "$zip" .zip)"
  version="${version#versewright-}"
  version="${version%-win64}"
  readme_version="$(sed -n '1s/^# Versewright //p' "$folder/README.md")"
  echo "ZIP $version, README $readme_version"
  [ "$readme_version" = "$version" ] || failed "the ZIP's README is headed with version $readme_version, the ZIP $version"
  same_version "the ZIP" "$version"
  # Windows' own DLLs only (cmake/windows_dlls.txt): a MinGW runtime DLL would
  # be missing on the user's machine.
  echo "imports:"
  # Debian's own objdump reads Windows programs as well as Linux ones.
  cmake -DOBJDUMP=objdump -DPROGRAM="$exe" -P "$root/cmake/check_windows_imports.cmake" ||
    failed "versewright.exe needs a DLL beyond Windows' own"
  mkdir "$work/zip-run"
  cp "$work/answers.txt" "$work/zip-run/answers.txt"
  # A prefix and a persistent server of this check's own, clear of the program's
  # terminal, and stopped with everything of Wine on every way out.
  export WINEPREFIX="$work/wine-prefix"
  "$root/scripts/wine_run.sh" --prepare "$exe"
  cleanups=("$(printf '%q --finish %q' "$root/scripts/wine_run.sh" "$exe")" "${cleanups[@]}")
  expect_plan_from "the zipped program under Wine" "$work/zip-run" \
    "$(printf '%q %q < answers.txt' "$root/scripts/wine_run.sh" "$exe")"
}

for package in "${packages[@]}"; do
  package="$(cd "$(dirname "$package")" && pwd)/$(basename "$package")"
  case "$package" in
    *.deb) check_deb "$package" ;;
    *.zip) check_zip "$package" ;;
    *) failed "not a package: $package" ;;
  esac
done

echo "package checks passed: ${packages[*]##*/}"

#!/usr/bin/env bash
# Checks a built Debian package the way a user would meet it:
#   - lintian finds no error and no warning;
#   - the package's version, its changelog's newest entry and its manual page
#     name the same release;
#   - the manual page renders without a single warning;
#   - the packaged program, unpacked and run once in a pseudo-terminal with
#     its answers from a file (1, 1200), writes exactly the expected plan.
#   scripts/check_package.sh [PACKAGE.deb]   (default: build one with scripts/package.sh)
# Exits non-zero on the first check that fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

# lintian; man-db and groff-base render the manual page; dpkg-dev reads the
# changelog; bsdutils' script gives the program its terminal.
need_packages lintian man-db groff-base dpkg-dev bsdutils gzip

deb="${1:-}"
if [ -z "$deb" ]; then
  deb="$("$root/scripts/package.sh" | tail -n 1)"
fi
[ -f "$deb" ] || { echo "check_package.sh: no package at '$deb'" >&2; exit 1; }
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed() {
  echo "FAILED: $*" >&2
  exit 1
}

echo "== lintian $(basename "$deb")"
# Informational tags are shown but do not count; any error or warning does.
lintian --info --fail-on error,warning "$deb" || failed "lintian reports errors or warnings"
echo "lintian: no errors, no warnings"

echo "== unpacking"
unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked"
program="$unpacked/usr/bin/versewright"
manual="$unpacked/usr/share/man/man1/versewright.1.gz"
changelog="$unpacked/usr/share/doc/versewright/changelog.gz"
for path in "$program" "$manual" "$changelog" "$unpacked/usr/share/doc/versewright/copyright"; do
  [ -e "$path" ] || failed "the package has no ${path#"$unpacked"}"
done

echo "== one version"
version="$(dpkg-deb -f "$deb" Version)"
gzip -dc "$changelog" >"$work/changelog"
changelog_version="$(dpkg-parsechangelog -l "$work/changelog" -S Version)"
manual_version="$(gzip -dc "$manual" | sed -n 's/^\.TH .* "versewright \([^"]*\)".*/\1/p')"
echo "package $version, changelog $changelog_version, manual page $manual_version"
[ "$changelog_version" = "$version" ] || failed "the changelog's newest entry is $changelog_version, the package $version"
[ "$manual_version" = "$version" ] || failed "the manual page names version $manual_version, the package $version"

echo "== manual page"
# man reports groff's warnings on the error stream and still exits 0.
MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" >"$work/manual.txt" 2>"$work/manual.warnings" ||
  failed "man could not render the manual page"
if [ -s "$work/manual.warnings" ]; then
  cat "$work/manual.warnings" >&2
  failed "the manual page renders with warnings"
fi
for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
  grep -qx "$section" "$work/manual.txt" || failed "the rendered manual page has no $section section"
done
echo "renders without warnings ($(wc -l <"$work/manual.txt") lines)"

echo "== the packaged program writes the expected plan"
run_dir="$work/run"
mkdir "$run_dir"
printf '1\n1200\n' >"$work/answers.txt"
# The screens need a terminal even when the answers come from a file; script
# gives the program a pseudo-terminal of its own (CI has none). A run takes
# about 9 s of the program's own pauses.
status=0
(cd "$run_dir" && timeout 120 script -qec \
  "$(printf '%q < %q' "$program" "$work/answers.txt")" /dev/null </dev/null >"$work/screen.log" 2>&1) ||
  status=$?
[ "$status" -eq 0 ] || {
  tr -d '\033' <"$work/screen.log" | tail -n 20 >&2
  failed "the packaged program ended with status $status"
}
grep -q "Your file is complete!  Closing Program." "$work/screen.log" ||
  failed "the packaged program never showed its closing line"
cmp "$run_dir/Reading_Schedule.txt" "$root/tests/package/Reading_Schedule_1200.txt" ||
  failed "the packaged program's plan for 1200 pages differs from tests/package/Reading_Schedule_1200.txt"
echo "plan for 1200 pages: identical to tests/package/Reading_Schedule_1200.txt"

echo "package checks passed: $deb"

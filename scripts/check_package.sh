#!/usr/bin/env bash
# Checks a built Debian package the way a user would meet it:
#   - lintian finds no error and no warning;
#   - the package's version, its changelog's newest entry and its manual page
#     name the same release;
#   - the manual page renders without a single warning;
#   - every file the installed README links to (its picture) is installed
#     where the link finds it;
#   - the packaged program, unpacked and run once in a pseudo-terminal with
#     its answers from a file (1, 1200), writes exactly the expected plan;
#   - with a Windows ZIP: its program needs no DLL beyond Windows' own, its
#     licence is the project's, its README's links find their files, and run
#     under Wine the same way it writes the same plan.
#   scripts/check_package.sh [PACKAGE.deb [PACKAGE.zip]]
#     (default: build them with scripts/package.sh)
# Exits non-zero on the first check that fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"

# lintian; man-db and groff-base render the manual page; dpkg-dev reads the
# changelog; bsdutils' script gives the program its terminal.
need_packages lintian man-db groff-base dpkg-dev bsdutils gzip

deb="${1:-}"
zip="${2:-}"
if [ -z "$deb" ]; then
  built="$("$root/scripts/package.sh")"
  deb="$(tail -n 1 <<<"$built")"
  zip="$(grep '\.zip$' <<<"$built" || true)"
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

readme_links_resolve "the package" "$unpacked/usr/share/doc/versewright/README.md"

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

echo "== the packaged program writes the expected plan"
mkdir "$work/run"
cp "$work/answers.txt" "$work/run/answers.txt"
expect_plan_from "the packaged program" "$work/run" "$(printf '%q < answers.txt' "$program")"

if [ -n "$zip" ]; then
  [ -f "$zip" ] || failed "no Windows ZIP at '$zip'"
  need_packages unzip binutils-mingw-w64-x86-64 wine wine64
  echo "== $(basename "$zip")"
  unzip -q "$zip" -d "$work/zip"
  folder="$work/zip/$(basename "$zip" .zip)"
  exe="$folder/versewright.exe"
  [ -f "$exe" ] || failed "the ZIP has no $(basename "$zip" .zip)/versewright.exe"
  cmp -s "$folder/LICENSE" "$root/LICENSE" || failed "the ZIP's LICENSE is not the project's"
  [ -s "$folder/README.md" ] || failed "the ZIP has no README.md"
  readme_links_resolve "the ZIP" "$folder/README.md"
  # Windows' own DLLs only: a MinGW runtime DLL would be missing on the user's machine.
  imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
  echo "imports: $(tr '\n' ' ' <<<"$imports")"
  while read -r dll; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | winmm.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
      *) failed "versewright.exe needs $dll, which Windows does not ship" ;;
    esac
  done <<<"$imports"
  mkdir "$work/zip-run"
  cp "$work/answers.txt" "$work/zip-run/answers.txt"
  # A prefix and a persistent server of this check's own, clear of the program's
  # terminal, and stopped with everything of Wine on every way out.
  export WINEPREFIX="$work/wine-prefix"
  "$root/scripts/wine_run.sh" --prepare "$exe"
  trap '"$root/scripts/wine_run.sh" --finish "$exe"; rm -rf "$work"' EXIT
  expect_plan_from "the zipped program under Wine" "$work/zip-run" \
    "$(printf '%q %q < answers.txt' "$root/scripts/wine_run.sh" "$exe")"
fi

echo "package checks passed: $deb${zip:+ and $zip}"

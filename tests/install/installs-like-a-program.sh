#!/usr/bin/env bash
# Installs a build into a temporary prefix as a program is installed: with its
# manual page, a README of the installed program and the copyright file, the
# paths they name present in the installation, and nothing written anywhere but
# the prefix (the source tree, the user's folders and other build folders stay
# as they were).
#
#   tests/install/installs-like-a-program.sh BUILD SOURCE [CMAKE]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD SOURCE [CMAKE]" >&2; exit 2; }
build="$(cd "$1" && pwd -P)"
source="$(cd "$2" && pwd -P)"
cmake="${3:-cmake}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/solvane-installed.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
home="$scratch/home"
mkdir -p "$home"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A folder holding a CMakeCache.txt is a build folder.
in_build_folder() {
  local dir="$1"
  while [ "$dir" != / ] && [ -n "$dir" ]; do
    [ -e "$dir/CMakeCache.txt" ] && return 0
    dir="$(dirname "$dir")"
  done
  return 1
}

# The install scripts read the source tree and this build folder only: a path
# into another build folder would install (or change) what another build made.
while IFS= read -r path; do
  case "$path" in "$build" | "$build"/*) continue ;; esac
  ! in_build_folder "$path" || fail "the install scripts name another build folder: $path"
done < <(find "$build" -name cmake_install.cmake -exec grep -ohE '"/[^"$]*' {} + |
  sed 's/^"//' | sort -u)

# Every file of the source tree outside the build folders (which builds and
# tests change as they run), as it stands.
snapshot() {
  find "$source" \( -name .git -o -type d -exec test -e '{}/CMakeCache.txt' ';' \) -prune \
    -o -type f -printf '%P %s %T@\n' | LC_ALL=C sort
}
before="$(snapshot)"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
  XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  "$cmake" --install "$build" --prefix "$prefix" >/dev/null
[ "$(snapshot)" = "$before" ] || fail "installing changed the source tree: $(
  diff <(echo "$before") <(snapshot) | head -5)"
[ -z "$(ls -A "$home")" ] || fail "installing wrote into the user's folders: $(ls -A "$home")"
while IFS= read -r file; do
  case "$file" in "$prefix"/*) ;; *) fail "installed outside the prefix: $file" ;; esac
done <"$build/install_manifest.txt"

program="$prefix/bin/solvane"
docs="$prefix/share/doc/solvane"
page="$prefix/share/man/man1/solvane.1.gz"
version="$(env -u SOLVANE_MODULE -u SOLVANE_DATA "$program" --version | sed -n '1s/^solvane //p')"
[ -n "$version" ] || fail "the installed program shows no version"

# The manual page: gzipped without a name or a time (the same bytes from every
# build), of this version, with its sections, every command the program has and
# every place it names installed where it says.
[ -f "$page" ] || fail "no manual page at share/man/man1/solvane.1.gz"
read -r -a header < <(od -An -tu1 -N8 "$page")
[ "${header[0]}-${header[1]}" = 31-139 ] || fail "the manual page is not gzipped"
((header[3] & 8)) && fail "the gzipped manual page keeps a file name"
[ "${header[*]:4:4}" = "0 0 0 0" ] || fail "the gzipped manual page keeps a time"
man="$scratch/solvane.1"
gzip -dc "$page" >"$man"
grep -q "^\.TH SOLVANE 1 .*\"solvane $version\"" "$man" || fail "the manual page is not of version $version"
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS FILES ENVIRONMENT '"EXIT STATUS"' EXAMPLES; do
  grep -qx "\.SH $section" "$man" || fail "the manual page has no section $section"
done
commands="$(env -u SOLVANE_MODULE -u SOLVANE_DATA "$program" help |
  sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')"
[ -n "$commands" ] || fail "solvane help lists no commands"
described="$(sed -n '/^\.SH COMMANDS/,/^\.SH/p' "$man")"
for command in $commands; do
  grep -qE "^\.BI? \"?$command( |\"|$)" <<<"$described" ||
    fail "the manual page's COMMANDS do not describe '$command'"
done
for variable in $(strings -n 8 "$program" "$prefix"/lib/solvane/*.so | grep -oE '^SOLVANE_[A-Z_]+$' | sort -u); do
  sed -n '/^\.SH ENVIRONMENT/,/^\.SH/p' "$man" | grep -qx "\.B $variable" ||
    fail "the manual page's ENVIRONMENT does not name $variable, which the program reads"
done
for path in $(sed -n '/^\.SH FILES/,/^\.SH/s|^\.I /usr/\([^ ]*\)$|\1|p' "$man"); do
  [ -e "$prefix/$path" ] || fail "the manual page names /usr/$path, which is not installed"
done
if command -v groff >/dev/null; then
  warnings="$(groff -man -Tutf8 -ww -z "$man" 2>&1)"
  [ -z "$warnings" ] || fail "groff warns of the manual page: $warnings"
fi

# The README speaks of the installed program, and what it names is there.
readme="$docs/README.md"
[ -f "$readme" ] || fail "no README at share/doc/solvane/README.md"
for said in "solvane help" "solvane run 1101" "man solvane"; do
  grep -qF "$said" "$readme" || fail "the installed README does not say '$said'"
done
! grep -nE 'scripts/|build/|cmake ' "$readme" || fail "the installed README speaks of the source tree"
for link in $(grep -oE '\]\([^)#]+\)' "$readme" | sed 's/^](//; s/)$//'); do
  [ -f "$docs/$link" ] || fail "the installed README links $link, which is not installed beside it"
done
for path in $(sed -n 's/^| `\(\/usr\/[^`]*\)`.*/\1/p' "$readme"); do
  [ -e "$prefix/${path#/usr/}" ] || fail "the installed README names $path, which is not installed"
done

# The copyright file, in Debian's machine-readable format: every licence a
# paragraph names has its text.
copyright="$docs/copyright"
[ -f "$copyright" ] || fail "no copyright file at share/doc/solvane/copyright"
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file does not start with its format"
grep -qx "Files: \*" "$copyright" || fail "the copyright file covers not every file"
for licence in $(awk '/^Files:/ { f = 1 } f && /^License:/ { print $2; f = 0 }' "$copyright" | sort -u); do
  awk -v l="$licence" 'BEGIN { RS = "" } $1 == "License:" && $2 == l && NF > 2 { found = 1 }
                       END { exit !found }' "$copyright" ||
    fail "the copyright file gives no text of the licence $licence"
done
echo "installed with its manual page, README and copyright into $prefix"

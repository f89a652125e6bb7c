#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed program from
# an unrelated folder: it must find its module, its libraries, its data and the
# reference-channel template in the installation, and no installed file may
# name the build tree.
#
#   tests/install/runs-from-anywhere.sh BUILD [CMAKE] [sanitized]
# A sanitized build names the files it compiled (those generated in the build
# tree too) for its reports, which no stripping removes: for it, only the names
# in the files' search paths are checked.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD [CMAKE] [sanitized]" >&2; exit 2; }
build="$(cd "$1" && pwd -P)"
build_as_given="$(cd "$1" && pwd)"
cmake="${2:-cmake}"
sanitized="${3:-}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/solvane-install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
work="$scratch/elsewhere"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Stripped as a package is: the debug information of a debug build names the
# folder it was compiled in, nothing else may.
"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null
program="$prefix/bin/solvane"
[ -x "$program" ] || fail "no program at bin/solvane"

# The search paths of every installed ELF file start from $ORIGIN and never
# name the build tree; none, built or installed, has an empty entry (the loader
# reads it as the current folder).
search_path() { readelf -d "$1" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]$/\2/p'; }
has_empty_entry() { case ":$1:" in *::*) return 0 ;; *) return 1 ;; esac; }
while IFS= read -r -d '' file; do
  readelf -h "$file" >/dev/null 2>&1 || continue
  paths="$(search_path "$file")"
  name="${file#"$prefix"/}"
  case "$paths" in *"$build"* | *"$build_as_given"*) fail "$name searches the build tree: $paths" ;; esac
  case "$paths" in "\$ORIGIN"*) ;; *) fail "$name has no search path from \$ORIGIN: $paths" ;; esac
  ! has_empty_entry "$paths" || fail "$name searches the current folder: $paths"
done < <(find "$prefix" -type f -print0)
for file in "$build"/solvane "$build"/lib*.so; do
  paths="$(search_path "$file")"
  [ -z "$paths" ] || ! has_empty_entry "$paths" ||
    fail "the built ${file#"$build"/} searches the current folder: $paths"
done
if [ "$sanitized" != sanitized ]; then
  named="$(grep -rlF -e "$build" -e "$build_as_given" "$prefix" || true)"
  [ -z "$named" ] || fail "installed files name the build tree: ${named//$prefix\//}"
fi

# The installed program, started from elsewhere with nothing pointing it anywhere.
cd "$work"
solvane() { env -u SOLVANE_MODULE -u SOLVANE_DATA -u SOLVANE_REFCHANNEL_DIR "$program" "$@"; }
case "$(ldd "$program")" in *"libsolvane_platform.so => $prefix/"*) ;; *)
  fail "the program does not load the installed platform library" ;;
esac
[ -n "$(solvane --version)" ] || fail "--version printed nothing"
case "$(solvane list)" in *TCheckPowerSupply*) ;; *) fail "list shows no power supply check" ;; esac
solvane run 1101 --time-scale max --answers next,judge:yes --plain --record "$work/1101.json" \
  >"$work/1101.log" 2>&1 || fail "the power supply check did not pass: $(cat "$work/1101.log")"
[ -s "$work/1101.json" ] || fail "the power supply check kept no record"
# The reference-channel panel starts from the installed template; ended at once,
# it is not judged.
status=0
solvane run 2301 --time-scale max --answers end --plain >"$work/2301.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "the reference-channel panel ended with $status: $(cat "$work/2301.log")"
if grep -q "Unable to load default file" "$work/2301.log"; then
  fail "the reference-channel template was not found: $(cat "$work/2301.log")"
fi
echo "installed program runs from $work"

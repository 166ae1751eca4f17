#!/bin/sh
# The installed tree of the desktop program: the program, its menu entry taking files (%F) of the
# archives' type, and the shared-mime-info type that names *.IM2 and *.im2.
# usage: install_tree_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install tree: $*" >&2; exit 1; }
entry="$prefix/share/applications/pelmatic.desktop"
types="$prefix/share/mime/packages/pelmatic-im2.xml"
[ -x "$prefix/bin/pelmatic" ] || fail "bin/pelmatic missing"
[ -f "$entry" ] || fail "pelmatic.desktop missing"
[ -f "$types" ] || fail "mime/packages/pelmatic-im2.xml missing"
grep -qx 'Exec=pelmatic %F' "$entry" || fail "Exec does not take the files (%F): $(grep '^Exec=' "$entry")"
grep -qx 'MimeType=application/x-omra-im2;' "$entry" || fail "the entry declares no archive type"
grep -q '<mime-type type="application/x-omra-im2">' "$types" || fail "the type file does not define the entry's type"
grep -q 'pattern="\*\.IM2"' "$types" || fail "*.IM2 is not in the type"
grep -q 'pattern="\*\.im2"' "$types" || fail "*.im2 is not in the type"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
fi
if command -v update-mime-database >/dev/null 2>&1; then
  update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database refuses the type"
  grep -q 'application/x-omra-im2:\*\.im2' "$prefix/share/mime/globs2" || fail "the built database has no *.im2"
  grep -q 'application/x-omra-im2:\*\.IM2' "$prefix/share/mime/globs2" || fail "the built database has no *.IM2"
fi
echo "install tree: ok"

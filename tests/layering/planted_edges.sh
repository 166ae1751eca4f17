#!/bin/sh
# The layering check on a copy of the tree: it passes as the tree is, and each planted fault (an include
# of a higher layer, of a peer in the same layer, a platform conditional outside platform/, a folder the
# layers do not name) makes it fail naming the file and the edge.
# usage: planted_edges.sh CHECK-SCRIPT ROOT
set -eu
check=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -R "$root/src" "$root/docs" "$work/tree/"
}

expect_fault() { # name, expected text
  if "$check" "$work/tree" >"$work/out" 2>&1; then
    echo "FAIL ($1): the check passed"; cat "$work/out"; exit 1
  fi
  if ! grep -qF -- "$2" "$work/out"; then
    echo "FAIL ($1): expected \"$2\" in:"; cat "$work/out"; exit 1
  fi
  echo "ok ($1)"
}

fresh
"$check" "$work/tree" || { echo "FAIL: the check refuses the tree as it is"; exit 1; }

fresh
printf '#include "app/MainFrame.h"\n' >>"$work/tree/src/platform/Paths.cpp"
line=$(wc -l <"$work/tree/src/platform/Paths.cpp" | tr -d ' ')
expect_fault "higher layer" "src/platform/Paths.cpp:$line: platform -> app (app is in a higher layer)"

fresh
printf '#include "app/JobSet.h"\n' >>"$work/tree/src/cli/main.cpp"
expect_fault "peer" "cli -> app (app is in its own layer)"

fresh
printf '#ifdef _WIN32\n#endif\n' >>"$work/tree/src/ooxml/package/Xml.cpp"
expect_fault "platform conditional" "src/ooxml/package/Xml.cpp"

fresh
mkdir "$work/tree/src/extra"
printf '#include "platform/Paths.h"\n' >"$work/tree/src/extra/Extra.cpp"
expect_fault "unnamed folder" "src/extra/: folder not in the layers"

#!/usr/bin/env bash
# The one entry point: ./build.sh demo | test | bench | run | asan | fuzz [SECONDS] | windows [core|all] | package
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

cmd=${1:-demo}
shift || true

scripts/install-deps

jobs=$(nproc 2>/dev/null || echo 2)

configure_build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

case "$cmd" in
  demo)
    configure_build default
    exec scripts/demo "$here/build/default" "$@"
    ;;
  test)
    configure_build default
    ctest --preset default -j "$jobs" "$@"
    ;;
  asan)
    configure_build asan
    ctest --preset asan -j "$jobs" "$@"
    ;;
  bench)
    configure_build release
    exec scripts/bench "$here/build/release" "$@"
    ;;
  package)
    # A Debian package of the programs, templates, menu entry, icon and archive type (build/package).
    cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DPELMATIC_PACKAGE_LAYOUT=ON -DPELMATIC_BUILD_TESTS=OFF >/dev/null
    cmake --build build/package -j "$jobs"
    (cd build/package && cpack -G DEB)
    ;;
  windows)
    exec scripts/windows/build "$@"
    ;;
  fuzz)
    configure_build fuzz
    exec scripts/fuzz "$here/build/fuzz" "${1:-60}"
    ;;
  run)
    configure_build default
    exec "$here/build/default/bin/pelmatic" "$@"
    ;;
  *)
    echo "usage: ./build.sh demo|test|bench|run|asan|windows|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac

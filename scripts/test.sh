#!/usr/bin/env bash
# Builds and runs every test: a Release build, then an ASan+UBSan build, then the
# threading tests under TSan. Exits non-zero on any failure. The tests labelled
# x11 (the live editor) start an Xvfb of their own through xvfb-run, so no
# display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

build() { # <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -DKOLVANE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build/release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build/release --output-on-failure -j "$jobs"

build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVANE_SANITIZE=address
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE no_asan

build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVANE_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threading

#!/usr/bin/env bash
# Regenerates the editor's reference snapshots in tests/editor_snapshots/
# (100 % and 200 %: the default state and after a scripted session). Look at
# every PNG before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KOLVANE_BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target editor_snapshots_test
KOLVANE_UPDATE_SNAPSHOTS=1 "$build/tests/editor_snapshots/editor_snapshots_test"
ls -l tests/editor_snapshots/*.png

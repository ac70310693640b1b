#!/usr/bin/env bash
# The main job: builds the plug-in and the stand-in host (Release), then runs the
# built-in drum loop through the factory preset "Drums: Bus Parallel" and writes
# out/demo.wav, and the editor as it looks after the loop has run through it as
# out/editor.png. Does all set-up on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${KOLVANE_BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Kolvane2 kolvane-host

mkdir -p out
# The drum loop through the factory preset "Drums: Bus Parallel" (the same values as
# a preset file, handed over as the host would restore a program).
"$build/tools/kolvane-host" \
  --host-product "kolvane-host" \
  --rate 48000 --block 512 --seconds 8 \
  --preset tools/presets/drums-bus-parallel.qzs \
  --out out/demo.wav \
  --editor-png out/editor.png \
  "$build/plugin/Kolvane2.so"

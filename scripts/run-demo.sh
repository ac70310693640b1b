#!/usr/bin/env bash
# The main job: builds the plug-in and the stand-in host (Release), then runs the
# built-in drum loop through the factory preset "Drums: Bus Parallel" and writes
# out/demo.wav; then opens the editor in the host's own window with the same preset,
# plays the loop through it in real time for a few seconds and writes what the
# window shows as out/editor.png (under a private Xvfb when there is no display).
# Does all set-up on a fresh Debian machine.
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
  "$build/plugin/Kolvane2.so"

# The editor with the loop playing through it: long enough for the meters,
# readouts, heat map and curve to fill in.
editor_run=("$build/tools/kolvane-host"
  --host-product "kolvane-host"
  --rate 48000 --block 512 --seconds 8
  --preset tools/presets/drums-bus-parallel.qzs
  --editor --editor-seconds 4
  --editor-png out/editor.png
  "$build/plugin/Kolvane2.so")
if [ -n "${DISPLAY:-}" ]; then
  "${editor_run[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "${editor_run[@]}"
fi

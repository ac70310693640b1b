#!/usr/bin/env bash
# The main job: builds the plug-in and the stand-in host (Release), then runs the
# built-in drum loop with its side-chain through the plug-in and writes
# out/demo.wav. Does all set-up on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${KOLVANE_BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Kolvane2 kolvane-host

mkdir -p out
# Side-chain compression of the loop by its own kick: threshold -20 dB, ratio 4,
# attack 10 ms, release 100 ms, detector on the side-chain.
"$build/tools/kolvane-host" \
  --host-product "kolvane-host" \
  --rate 48000 --block 512 --seconds 8 \
  --param "Detector Selector=SideChain" \
  --param "Threshold=-20" \
  --param "Ratio=4" \
  --param "Attack=10" \
  --param "Release=100" \
  --param "MakeUpGain=2" \
  --out out/demo.wav \
  "$build/plugin/Kolvane2.so"

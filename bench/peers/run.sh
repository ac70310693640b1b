#!/bin/bash
# Builds (Release) and runs the peer comparison: our plug-in on its plain path,
# with each feature alone and at 8x, against lsp-plugins-vst and zam-plugins,
# frames per second at 48 kHz (medians of several rounds in one invocation).
#   run.sh [seconds per figure] [label prefix]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
bash "$root/scripts/install-deps.sh"
for pkg in lsp-plugins-vst zam-plugins; do
  if ! dpkg -s "$pkg" >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y -qq "$pkg" || { $sudo apt-get update -qq && $sudo apt-get install -y -qq "$pkg"; }
  fi
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target bench_peers Kolvane2 >/dev/null
export XDG_DATA_HOME="$(mktemp -d)"  # leave the user's data folder alone
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
"$build/bench/peers/bench_peers" "$build/plugin/Kolvane2.so" "${1:-10}" "${2:-}"

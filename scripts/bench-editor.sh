#!/usr/bin/env bash
# The editor's own cost on the host's UI thread: the stand-in host opens the
# editor in an X11 window (a private Xvfb when xvfb-run is there, else
# $DISPLAY), plays the drum loop through the preset "Drums: Bus Parallel" in
# real time and calls effEditIdle 60 times a second; it prints the CPU time
# the idle calls took (X events, idle work, redraw) at 100 % and 200 %, and
# once more at 100 % with the transport stopped, where nothing changes and
# nothing should be drawn.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KOLVANE_BUILD_DIR:-build/release}
seconds=${KOLVANE_BENCH_SECONDS:-10}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target Kolvane2 kolvane-host >/dev/null

run() { # <label> <GUI scale> <extra args...>
  local label=$1 scale=$2; shift 2
  local cmd=("$build/tools/kolvane-host" --editor --editor-seconds "$seconds" --idle-hz 60
             --rate 48000 --block 512 --seconds 8
             --preset tools/presets/drums-bus-parallel.qzs
             --state-param "GUI Scale=$scale" "$@" "$build/plugin/Kolvane2.so")
  echo "== $label"
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 2048x1536x24 -nolisten tcp" "${cmd[@]}" | grep -E "^editor"
  else
    "${cmd[@]}" | grep -E "^editor"
  fi
}

# A private data folder, so no default preset of the user's changes the run.
export XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_DATA_HOME"' EXIT

run "100 %, drum loop playing" 1
run "200 %, drum loop playing" 2
run "100 %, transport stopped" 1 --no-audio

#!/bin/bash
# Instructions per frame of our plug-in through the stand-in host (callgrind,
# block 512, 48 kHz, float entry), for each setting named by a label prefix of
# peer_bench (default: the plain path and look-ahead + split).
#   callgrind.sh ["Kolvane2 plain" "Kolvane2 look-ahead + split 24" ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target bench_peers Kolvane2 >/dev/null
so="${KOLVANE_SO:-$build/plugin/Kolvane2.so}"  # another build of the plug-in to compare
export XDG_DATA_HOME="$(mktemp -d)"
out="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME" "$out"' EXIT
[ $# -gt 0 ] || set -- "Kolvane2 plain" "Kolvane2 look-ahead + split 24"
for label in "$@"; do
  frames=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
      --toggle-collect='*CountedPass*' "$build/bench/peers/bench_peers" \
      "$so" --count "$label" 2>/dev/null | sed -n "s/.*: \([0-9]*\) frames.*/\1/p" | awk "{s += \$1} END {print s}")
  ir=$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  awk -v l="$label" -v ir="$ir" -v f="$frames" 'BEGIN {printf "%-34s %8.1f instructions per frame\n", l, ir / f}'
done

#!/usr/bin/env bash
# Installs every Debian package the build, tests and benchmarks need. Idempotent and
# non-interactive; does nothing when all packages are present.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtinyxml-dev libstb-dev libcairo2-dev libx11-dev libsndfile1-dev
  libebur128-dev sox xvfb locales
  fonts-roboto-unhinted fonts-dejavu-core libxtst-dev xdg-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (and the profilers the benchmarks are examined with).
# Idempotent: when everything is present it only checks and returns quickly.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev libsqlite3-dev sqlite3 libpq-dev libssl-dev postgresql
  libxlsxwriter-dev libopencc-dev opencc
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-wqy-zenhei binutils locales libcrypt-dev
  qt6-translations-l10n
  linux-perf valgrind
  xvfb openbox xdotool x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

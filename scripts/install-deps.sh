#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and its tools need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang-format git
  qt6-base-dev libgl1-mesa-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  libgtest-dev googletest
  libmp3lame-dev libasound2-dev libsodium-dev
  fonts-noto-core fonts-farsiweb fonts-dejavu-core
  xvfb xauth poppler-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

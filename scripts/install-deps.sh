#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and demo kavo.
# Safe to run again: it asks apt only for packages that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang lld
  qtbase5-dev libsqlite3-dev sqlite3 libjsoncpp-dev libmbedtls-dev
  libminizip-dev zlib1g-dev libssl-dev openssl libssl3
  googletest libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  bubblewrap gnupg rpm zip unzip genisoimage xorriso mtools dosfstools
  python3 procps
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

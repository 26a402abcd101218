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
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
    echo "Neither root nor sudo is at hand to install them; as root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

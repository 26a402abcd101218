#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds kavo and runs its main job inside
# the host sandbox against the controller simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec scripts/demo-run.sh build/default

#!/usr/bin/env bash
# demo-run.sh BUILD_DIR: the main job, on an already built tree.
set -euo pipefail
build=$1
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
sandbox="$build/kavo-sandbox"

if [ ! -x "$build/opt-kavo/bin/kavo" ]; then
  echo "kavo is not built yet: only its libraries and tests exist so far."
  exit 0
fi
"$sandbox" --state "$state" -- /opt/kavo/bin/kavo -version

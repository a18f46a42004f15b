#!/bin/sh
# Builds the release configuration and runs every benchmark under bench/.
set -eu
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release
for bench in build-release/bin/bench-*; do
    echo "== $(basename "$bench")"
    "$bench" "$@"
done

#!/bin/sh
# Builds the release configuration and runs every benchmark under bench/: the programs, then the scripts.
set -eu
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release
for bench in build-release/bin/bench-*; do
    echo "== $(basename "$bench")"
    "$bench" "$@"
done
for bench in bench/bench_*.sh; do
    echo "== $(basename "$bench")"
    "$bench"
done

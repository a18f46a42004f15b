#!/bin/sh
# Sets up the machine, builds everything with the sanitizers, and runs every test
# (the fuzzers briefly among them). Ends with CTest's summary.
set -eu
cd "$(dirname "$0")"

./scripts/bootstrap.sh

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

cmake --preset dev >/dev/null
cmake --build --preset dev

ctest --preset dev

#!/bin/sh
# Sets up the machine, builds the programs, and runs the main job on the bundled sample:
# the logger's log of a day out, decoded into a table and a KML path.
set -eu
cd "$(dirname "$0")"

./scripts/bootstrap.sh

cmake --preset release >/dev/null
cmake --build --preset release

sample="$PWD/data/samples/trip.log"
out="$PWD/build-release/run"
mkdir -p "$out"
cd "$out"
"$OLDPWD/build-release/bin/lodex-convert" "$sample"
echo "files in $out"

#!/bin/sh
# Sets up the machine, builds the programs, and runs the main job on the bundled sample: a
# simulated logger serves a day out around Taipei, sample photos are taken along it, and
# pictrail-cli reads the log into a project, matches the photos, writes GPS into them and
# exports a KMZ and a GPX. Ends with a summary, the time of each step and where the results are.
set -eu
cd "$(dirname "$0")"

./scripts/bootstrap.sh

cmake --preset release >/dev/null
cmake --build --preset release --target pictrail_data lodex-convert pictrail-cli pictrail-logger-sim \
    pictrail-make-sample-photos pictrail

./scripts/main_job.sh build-release build-release/demo

# On a desktop, the project can be looked at in the program itself, with the demo's options.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -t 0 ] && [ -x build-release/bin/pictrail ]; then
    printf 'Open the project in Pictrail? [y/N] '
    read -r answer || answer=""
    case "$answer" in
    y | Y | yes)
        PICTRAIL_USER_DATA_DIR="$PWD/build-release/demo/user" XDG_CONFIG_HOME="$PWD/build-release/demo/config" \
            build-release/bin/pictrail build-release/demo/results/Trip.zvm
        ;;
    esac
fi

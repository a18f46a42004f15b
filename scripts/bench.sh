#!/bin/sh
# Builds the release configuration and runs the benchmarks under bench/ (all, or those named), each
# beside its peers, then prints one table of every figure.
#   scripts/bench.sh [--data DIR] [NAME...]     NAME: lodex-decode store archive image-grid logger
#                                               export photos map area-map import main-job
#                                               write-peers (needs the shared peer photos: see below)
# Every benchmark answers --help (build-release/bin/bench-NAME --help, bench/bench_main_job.sh --help).
set -eu
cd "$(dirname "$0")/.."

data="$PWD/build-release/bench-data"
if [ "${1:-}" = "--data" ]; then
    [ $# -ge 2 ] || { echo "--data needs a folder" >&2; exit 2; }
    data="$2"
    shift 2
fi
case "${1:-}" in
-h | --help)
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac
names="${*:-lodex-decode store archive image-grid export photos map area-map import main-job logger write-peers}"
# The photos and track the writing benchmark shares with its peers: made by the shared script when it is there.
peers="$data/peer"
make_peers="$PWD/../shared/bench/make-peer-data.sh"

./scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release

summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
trap 'exit 130' INT TERM
failed=""
for name in $names; do
    echo "== bench-$name"
    if [ "$name" = write-peers ]; then
        if [ ! -d "$peers/photos" ] && [ -x "$make_peers" ]; then
            "$make_peers" "$peers" || failed="$failed $name"
        fi
        if [ -d "$peers/photos" ]; then
            bench/bench_write_peers.sh --summary "$summary" "$peers" build-release || failed="$failed $name"
        else
            echo "no peer photos in $peers (made by ../shared/bench/make-peer-data.sh): skipped" >&2
        fi
    elif [ "$name" = main-job ]; then
        bench/bench_main_job.sh --data "$data" --summary "$summary" build-release || failed="$failed $name"
    elif [ -x "build-release/bin/bench-$name" ]; then
        "build-release/bin/bench-$name" --data "$data" --summary "$summary" || failed="$failed $name"
    else
        echo "no benchmark bench-$name" >&2
        failed="$failed $name"
    fi
    echo
done

echo "== Summary (ours beside the peer or floor; the ratio is ours / peer)"
awk -F'\t' '
    BEGIN { printf "| %-18s | %-42s | %12s | %-28s | %12s | %7s | %s\n", "benchmark", "measure", "ours", "peer or floor", "peer", "ratio", "goal" }
    {
        peer = ($5 == "") ? "" : sprintf("%.4g %s", $6, $4)
        ratio = ($5 == "" || $6 == 0) ? "" : sprintf("%.2f", $3 / $6)
        printf "| %-18s | %-42s | %12s | %-28s | %12s | %7s | %s\n", $1, $2, sprintf("%.4g %s", $3, $4), $5, peer, ratio, $7
    }' "$summary"
[ -z "$failed" ] || { echo "failed:$failed" >&2; exit 1; }

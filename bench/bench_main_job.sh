#!/bin/sh
# The main job of ./run.sh on the bundled sample, step by step, with the release build.
# Goal: no step but the logger download (bounded by the protocol's own waits) takes more
# than a few seconds.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
    cat <<USAGE
Usage: bench/bench_main_job.sh [--data DIR] [--keep] [--summary FILE] [BUILD_DIR]

The main job of ./run.sh on the bundled sample, timed step by step with the programs of
BUILD_DIR (default build-release): the simulated logger serves the sample day out, sample
photos are taken along it, and pictrail-cli makes a project, reads the log, adds and matches
the photos, writes GPS into them and exports a KMZ, a GPX and the project archive.
No peer: the logger download is bounded by the protocol's own waits.
Goal: every step but the download under 3 s. Takes about 15 seconds.

  --data DIR      the folder to work in (default BUILD_DIR/bench-data); the run makes a
                  folder of its own there and removes it when it ends, also when interrupted
  --keep          keep that folder at the end
  --summary FILE  append the figures to FILE as tab-separated lines (for scripts/bench.sh)
USAGE
}

data="" keep="" summary="" build="$root/build-release"
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help) usage; exit 0 ;;
    --data) [ $# -ge 2 ] || { echo "--data needs a folder" >&2; exit 2; }; data="$2"; shift ;;
    --keep) keep=1 ;;
    --summary) [ $# -ge 2 ] || { echo "--summary needs a file" >&2; exit 2; }; summary="$2"; shift ;;
    -*) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    *) build="$1" ;;
    esac
    shift
done
[ -n "$data" ] || data="$build/bench-data"
mkdir -p "$data"
out="$(mktemp -d "$data/bench-main-job-XXXXXX")"
if [ -z "$keep" ]; then
    trap 'rm -rf "$out"' EXIT
else
    echo "Working in $out (kept at the end)"
fi
trap 'exit 130' INT TERM

"$root/scripts/main_job.sh" "$build" "$out/job" >"$out/log.txt" 2>&1 || {
    cat "$out/log.txt" >&2
    exit 1
}

limit=3
echo "Main job on the sample, time per step (goal: every step but the download under $limit s):"
awk -F'|' -v limit="$limit" -v summary="$summary" '
    {
        download = ($1 == "read the log")
        over = (!download && $2 > limit)
        printf "  %-34s %7.2f s  %s\n", $1, $2, download ? "(logger download)" : (over ? "OVER" : "ok")
        total += $2; bad += over
        if (!download && $2 > slowest) { slowest = $2; slowestName = $1 }
        if (download) downloadTime = $2
    }
    END {
        printf "  %-34s %7.2f s\n", "all", total
        if (summary != "") {
            printf "bench-main-job\tthe main job on the sample\t%g\ts\t\t\t\n", total >> summary
            printf "bench-main-job\t  its logger download\t%g\ts\t\t\t\n", downloadTime >> summary
            printf "bench-main-job\t  its slowest other step (%s)\t%g\ts\t\t\t< %d s: %s\n", slowestName, slowest,
                limit, (bad > 0 ? "MISSED" : "met") >> summary
        }
        exit bad > 0
    }' "$out/job/steps.txt"

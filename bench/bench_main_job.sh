#!/bin/sh
# The main job of ./run.sh on the bundled sample, step by step, with the release build.
# Goal: no step but the logger download (bounded by the protocol's own waits) takes more
# than a few seconds.
# Usage: bench/bench_main_job.sh [BUILD_DIR]   (default build-release)
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-release}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

"$root/scripts/main_job.sh" "$build" "$out/job" >"$out/log.txt" 2>&1 || {
    cat "$out/log.txt" >&2
    exit 1
}

limit=3
echo "Main job on the sample, time per step (goal: every step but the download under $limit s):"
awk -F'|' -v limit="$limit" '
    {
        download = ($1 == "read the log")
        over = (!download && $2 > limit)
        printf "  %-34s %7.2f s  %s\n", $1, $2, download ? "(logger download)" : (over ? "OVER" : "ok")
        total += $2; bad += over
    }
    END {
        printf "  %-34s %7.2f s\n", "all", total
        exit bad > 0
    }' "$out/job/steps.txt"

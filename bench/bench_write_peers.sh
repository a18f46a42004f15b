#!/bin/sh
# Positions written into the shared peer photos by whole processes, side by side: pictrail-cli
# write-gps, exiftool -geotag, gpscorrelate, and the floors of any such write. Every run works on a
# fresh copy of the photos; wall and CPU seconds are medians of the runs.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
    cat <<USAGE
Usage: bench/bench_write_peers.sh [--runs N] [--work DIR] [--summary FILE] PEER_DATA [BUILD_DIR]

PEER_DATA is a folder of the photos (photos/*.jpg, camera clock on UTC+08:00) and the GPX track
(track.gpx) that the peer benchmarks share. The photos are added to a project of the programs
of BUILD_DIR (default build-release) once, not timed; then, N times (default 3) in turn, each on
a fresh copy of the photos:
  ours        pictrail-cli write-gps (every photo replaced by a checked copy that is synced first)
  exiftool    exiftool -geotag track.gpx -overwrite_original (no sync)
  gpscorrelate gpscorrelate -g track.gpx -z +8 (rewrites in place, no sync)
  floor copy  the photos copied, then one sync
  floor each  per photo: a copy synced to disk, renamed over the photo
and then, on the same photos as DNGs (made with ImageMagick and exiftool), sidecars written beside them:
  ours-sidecars      pictrail-cli write-gps (each sidecar synced, checked, renamed in)
  exiftool-sidecars  exiftool -geotag ... -o %d%f.%e.xmp (no sync)
Goal: ours faster than every peer and within 1.5 times the floor "copy, then one sync".
Needs exiftool and gpscorrelate; takes about a minute for 300 photos of 12 megapixels.

  --runs N    runs of each command (default 3)
  --work DIR  the folder to work in (default BUILD_DIR/bench-data/write-peers); removed at the end
  --summary FILE  append the figures to FILE as tab-separated lines (for scripts/bench.sh)
USAGE
}

runs=3 work="" summary="" data="" build="$root/build-release"
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help) usage; exit 0 ;;
    --runs) [ $# -ge 2 ] || { echo "--runs needs a number" >&2; exit 2; }; runs="$2"; shift ;;
    --work) [ $# -ge 2 ] || { echo "--work needs a folder" >&2; exit 2; }; work="$2"; shift ;;
    --summary) [ $# -ge 2 ] || { echo "--summary needs a file" >&2; exit 2; }; summary="$2"; shift ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) if [ -z "$data" ]; then data="$1"; else build="$1"; fi ;;
    esac
    shift
done
[ -n "$data" ] || { usage >&2; exit 2; }
case "$runs" in '' | *[!0-9]* | 0) echo "--runs takes a whole number above 0" >&2; exit 2 ;; esac
[ -d "$data/photos" ] && [ -f "$data/track.gpx" ] || { echo "$data holds no photos/ and track.gpx" >&2; exit 2; }
cli="$build/bin/pictrail-cli"
[ -x "$cli" ] || { echo "no $cli: build the release first" >&2; exit 2; }
for tool in exiftool gpscorrelate convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 2; }
done

work="${work:-$build/bench-data/write-peers}"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"

# The project, with every photo added and matched, kept as the template of each run.
cp -a "$data/photos" "$work/photos"
"$cli" --workspace "$work/template" -q project new Peers >/dev/null
"$cli" --workspace "$work/template" -q options PresetPhotoTimeZone Asia/Taipei >/dev/null
"$cli" --workspace "$work/template" -q options PhotoMatchMethod 2 >/dev/null
"$cli" --workspace "$work/template" -q import-tracks Peers "$data/track.gpx" >/dev/null
"$cli" --workspace "$work/template" -q add-photos Peers "$work/photos" >/dev/null
count=$(find "$data/photos" -name '*.jpg' | wc -l)

# Camera RAW photos, as DNGs of 640 x 480 with each peer photo's capture time: a position goes into their
# sidecars, so neither writer reads more of them than their tags.
mkdir -p "$work/raw-originals"
convert -size 640x480 xc:gray60 "$work/grey.tif"
for photo in "$data/photos"/*.jpg; do
    name=$(basename "$photo" .jpg)
    cp "$work/grey.tif" "$work/raw-originals/$name.dng"
done
exiftool -q -q -overwrite_original -DNGVersion=1.4.0.0 -Make=Benchcam -Model=R1 \
    -tagsFromFile "$data/photos/%f.jpg" -DateTimeOriginal "$work/raw-originals" >/dev/null
cp -a "$work/raw-originals" "$work/raw"
"$cli" --workspace "$work/raw-template" -q project new Peers >/dev/null
"$cli" --workspace "$work/raw-template" -q import-tracks Peers "$data/track.gpx" >/dev/null
"$cli" --workspace "$work/raw-template" -q add-photos Peers "$work/raw" >/dev/null

fresh_raw() {
    rm -rf "$work/raw" "$work/ws"
    cp -a "$work/raw-originals" "$work/raw"
    cp -a "$work/raw-template" "$work/ws"
    sync
}

fresh() {
    rm -rf "$work/photos" "$work/ws"
    cp -a "$data/photos" "$work/photos"
    cp -a "$work/template" "$work/ws"
    sync
}

# Runs the command, appending "wall cpu" to the file of its name.
timed() {
    name="$1"
    shift
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1 || echo "$name failed" >&2
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time" >>"$work/$name.runs"
}

i=0
while [ "$i" -lt "$runs" ]; do
    fresh
    timed ours "$cli" --workspace "$work/ws" -q write-gps Peers
    fresh
    timed exiftool exiftool -q -q -geotag "$data/track.gpx" '-geotime<${DateTimeOriginal}+08:00' \
        -overwrite_original "$work/photos"
    fresh
    timed gpscorrelate sh -c 'exec gpscorrelate -g "$1" -z +8 "$2"/*.jpg' sh "$data/track.gpx" "$work/photos"
    rm -rf "$work/copy"
    sync
    timed floor-copy sh -c 'cp -a "$1" "$2" && sync' sh "$data/photos" "$work/copy"
    fresh
    timed floor-each sh -c 'for p in "$1"/*.jpg; do
        dd if="$p" of="$p.t" bs=1M conv=fsync status=none && mv "$p.t" "$p" || exit 1
    done' sh "$work/photos"
    fresh_raw
    timed ours-sidecars "$cli" --workspace "$work/ws" -q write-gps Peers
    [ "$(find "$work/raw" -name '*.dng.xmp' | wc -l)" -eq "$count" ] || echo "ours-sidecars wrote too few sidecars" >&2
    fresh_raw
    timed exiftool-sidecars exiftool -q -q -geotag "$data/track.gpx" '-geotime<${DateTimeOriginal}+08:00' \
        -o '%d%f.%e.xmp' "$work/raw"
    i=$((i + 1))
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
floor=$(cut -d' ' -f1 "$work/floor-copy.runs" | median)
printf '\n%d photos, %d runs each, medians (whole process, fresh copy each run)\n' "$count" "$runs"
printf '  %-18s %8s %8s %10s %9s\n' command wall cpu photos/s '/ floor'
for name in ours exiftool gpscorrelate floor-copy floor-each ours-sidecars exiftool-sidecars; do
    wall=$(cut -d' ' -f1 "$work/$name.runs" | median)
    cpu=$(cut -d' ' -f2 "$work/$name.runs" | median)
    awk -v n="$name" -v w="$wall" -v c="$cpu" -v k="$count" -v f="$floor" \
        'BEGIN { printf "  %-18s %7.2fs %7.2fs %10.1f %8.2fx\n", n, w, c, k / w, w / f }'
done
[ -z "$summary" ] || {
    ours=$(cut -d' ' -f1 "$work/ours.runs" | median)
    oursSidecars=$(cut -d' ' -f1 "$work/ours-sidecars.runs" | median)
    peerSidecars=$(cut -d' ' -f1 "$work/exiftool-sidecars.runs" | median)
    printf 'bench-write-peers\tsidecars of %d DNGs\t%s\ts\texiftool\t%s\tfaster\n' "$count" "$oursSidecars" \
        "$peerSidecars" >>"$summary"
    for name in exiftool gpscorrelate floor-copy; do
        peer=$(cut -d' ' -f1 "$work/$name.runs" | median)
        goal="faster"
        [ "$name" = floor-copy ] && goal="within 1.5x"
        printf 'bench-write-peers\twrite-gps, %d photos\t%s\ts\t%s\t%s\t%s\n' "$count" "$ours" "$name" "$peer" "$goal" >>"$summary"
    done
}

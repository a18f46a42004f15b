#!/bin/sh
# The main job on the bundled sample, with the programs of a build folder:
#   the simulated logger serves the sample day out, sample photos are taken along it,
#   and pictrail-cli makes a project, reads the log, adds the photos, matches them,
#   writes GPS into them and exports a KMZ and a GPX. Then the written tags are checked
#   against the positions the photos were taken at, and each step's time is shown.
# Usage: scripts/main_job.sh BUILD_DIR OUTPUT_DIR
set -eu

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
bin="$build/bin"
sample="$root/data/samples/trip.log"

rm -rf "$out"
mkdir -p "$out/results"
out="$(cd "$out" && pwd)"

# Settings, working copies and the workspace of this run stay in its folder.
export PICTRAIL_USER_DATA_DIR="$out/user"
export XDG_CONFIG_HOME="$out/config"
workspace="$out/workspace"
cli() { "$bin/pictrail-cli" --workspace "$workspace" --yes "$@"; }

steps="$out/steps.txt"
: >"$steps"
now() { date +%s.%N; }
step() {
    name="$1"
    shift
    echo "== $name"
    started=$(now)
    "$@"
    echo "$name|$(awk -v end="$(now)" -v start="$started" 'BEGIN { print end - start }')" >>"$steps"
}

simulator_pid=""
stop_simulator() {
    if [ -n "$simulator_pid" ]; then
        kill "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
        simulator_pid=""
    fi
}
trap stop_simulator EXIT INT TERM

start_simulator() {
    "$bin/pictrail-logger-sim" --log "$sample" --quiet >"$out/simulator.txt" 2>&1 &
    simulator_pid=$!
    tries=0
    until grep -q '^port: ' "$out/simulator.txt" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "the logger simulator did not start:" >&2
            cat "$out/simulator.txt" >&2
            exit 1
        fi
        sleep 0.1
    done
    port=$(sed -n 's/^port: //p' "$out/simulator.txt" | head -n 1)
    echo "simulated logger on $port"
}

decode_sample() {
    (cd "$out/results" && "$bin/lodex-convert" "$sample")
}

configure() {
    cli options Workspace_Location "$workspace"
    cli options PresetPhotoTimeZone "Taipei Standard Time"
    cli options PresetDispTimeZone "Taipei Standard Time"
}

step "decode the sample log (Lodex)" decode_sample
step "start the simulated logger" start_simulator
step "make sample photos" "$bin/pictrail-make-sample-photos" --out "$out/photos" --count 12
step "set the camera's time zone" configure
step "new project" cli project new Trip
step "read the log" cli read-log Trip --port "$port"
stop_simulator
step "add the photos and match them" cli add-photos Trip "$out/photos"
step "write GPS into the photos" cli write-gps Trip
step "export a KMZ" cli export-kmz Trip "$out/results/Trip.kmz"
step "export a GPX" cli export-tracks Trip "$out/results/Trip.gpx"
step "export the project archive" cli project export Trip "$out/results/Trip.zvm"

echo
cli --quiet info Trip

# The tags now in the photos against the positions they were taken at: the writer keeps
# whole arc seconds, so each may be up to a second (about 30 m) off.
echo
echo "GPS written into the photos, against where they were taken:"
exiftool -n -csv -GPSLatitude -GPSLongitude -GPSLatitudeRef -GPSLongitudeRef "$out/photos"/IMG_*.jpg 2>/dev/null |
    awk -F, -v expected="$out/photos/expected.csv" '
        BEGIN {
            while ((getline line < expected) > 0) {
                split(line, f, ",")
                if (f[1] != "file") { lat[f[1]] = f[3]; lon[f[1]] = f[4] }
            }
        }
        NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        {
            n = split($col["SourceFile"], parts, "/"); file = parts[n]
            la = $col["GPSLatitude"]; lo = $col["GPSLongitude"]
            if ($col["GPSLatitudeRef"] == "S") la = -la
            if ($col["GPSLongitudeRef"] == "W") lo = -lo
            dla = la - lat[file]; if (dla < 0) dla = -dla
            dlo = lo - lon[file]; if (dlo < 0) dlo = -dlo
            ok = (la != "" && dla <= 1/3600 + 2e-5 && dlo <= 1/3600 + 2e-5)
            printf "  %s  %10.6f %11.6f   taken at %10.6f %11.6f   %s\n", file, la, lo, lat[file], lon[file], ok ? "ok" : "WRONG"
            total++; good += ok
        }
        END {
            printf "%d of %d photos carry the position they were taken at.\n", good, total
            exit good == total && total > 0 ? 0 : 1
        }'

echo
echo "Time per step:"
awk -F'|' '{ printf "  %-34s %7.2f s\n", $1, $2; total += $2 } END { printf "  %-34s %7.2f s\n", "all", total }' "$steps"

echo
echo "Results in $out:"
echo "  photos with GPS     $out/photos"
echo "  Google Earth        $out/results/Trip.kmz"
echo "  tracks as GPX       $out/results/Trip.gpx"
echo "  project archive     $out/results/Trip.zvm"
echo "  decoded sample log  $out/results (table and KML of lodex-convert)"
echo "  the project         $workspace/Trip (pictrail-cli --workspace $workspace info Trip)"

#!/bin/sh
# Packs the build as the Debian package does and checks the package: lintian finds no error, it holds the
# programs, the data and the desktop files, and unpacked into a scratch root its programs run from there.
set -eu
build="$1"
work="$2"
samples="$3"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/pictrail_*_amd64.deb)

lintian "$deb" >"$work/lintian" 2>/dev/null || true
if grep '^E:' "$work/lintian"; then
    echo "lintian finds errors in $(basename "$deb")" >&2
    exit 1
fi
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/files"
for file in usr/bin/pictrail usr/bin/pictrail-cli usr/bin/pictrail-logger-sim usr/bin/lodex-convert \
    usr/share/pictrail/lang/de.txt usr/share/pictrail/leaflet/leaflet.js usr/share/applications/pictrail.desktop \
    usr/share/metainfo/com.korvane.Pictrail.metainfo.xml usr/share/mime/packages/pictrail.xml \
    usr/share/icons/hicolor/scalable/apps/pictrail.svg usr/share/man/man1/pictrail-cli.1.gz \
    usr/share/doc/pictrail/copyright usr/include/lodex.h; do
    grep -qx "./$file" "$work/files" || { echo "the package lacks $file" >&2; exit 1; }
done

dpkg -x "$deb" "$work/root"
libdir=$(dirname "$(find "$work/root/usr/lib" -name 'liblodex.so.*.*' | head -n 1)")
export LD_LIBRARY_PATH="$libdir" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
"$work/root/usr/bin/pictrail-cli" --help | grep -q "write-gps"
mkdir -p "$work/convert"
cp "$samples/trip.log" "$work/convert/"
(cd "$work/convert" && "$work/root/usr/bin/lodex-convert" trip.log >/dev/null)
[ -s "$work/convert/trip.logg.kml" ] || { echo "lodex-convert made no KML from the unpacked package" >&2; exit 1; }
echo "$(basename "$deb"): no lintian error, $(wc -l <"$work/files") entries, its programs run unpacked"

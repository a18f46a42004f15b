#!/bin/sh
# Installs the build into a scratch prefix and runs the programs from there: they find their data beside
# bin as in the build folder, and without it say which folder is missing.
set -eu
build="$1"
work="$2"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/usr" >/dev/null
prefix="$work/usr"
for program in pictrail pictrail-cli pictrail-logger-sim lodex-convert; do
    [ -x "$prefix/bin/$program" ] || { echo "not installed: bin/$program" >&2; exit 1; }
done
for file in include/lodex.h share/pictrail/lang/de.txt share/pictrail/leaflet/leaflet.js \
    share/applications/pictrail.desktop share/metainfo/com.korvane.Pictrail.metainfo.xml \
    share/mime/packages/pictrail.xml share/icons/hicolor/scalable/apps/pictrail.svg \
    share/icons/hicolor/48x48/apps/pictrail.png share/man/man1/pictrail.1.gz share/man/man1/pictrail-cli.1.gz \
    share/man/man1/pictrail-logger-sim.1.gz share/man/man1/lodex-convert.1.gz; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
library=$(find "$prefix/lib" -name 'liblodex.so.*.*' | head -n 1)
libdir=$(dirname "$library")
soname=$(readelf -d "$library" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ -e "$libdir/$soname" ] || { echo "liblodex's SONAME $soname is not installed" >&2; exit 1; }
[ -f "$libdir/pkgconfig/lodex.pc" ] || { echo "not installed: lodex.pc" >&2; exit 1; }
desktop-file-validate "$prefix/share/applications/pictrail.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.korvane.Pictrail.metainfo.xml" >/dev/null

export LD_LIBRARY_PATH="$libdir" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
"$prefix/bin/lodex-convert" --help >/dev/null
"$prefix/bin/pictrail-cli" --workspace "$work/projects" -q project new Trip >/dev/null
"$prefix/bin/pictrail-cli" --workspace "$work/projects" info Trip | grep -q "Tracks: 0"
# The map page takes Leaflet through the links to the system's files.
"$prefix/bin/pictrail-cli" --workspace "$work/projects" -q map-page Trip "$work/map/map.html" >/dev/null
[ -s "$work/map/lib/leaflet/leaflet.js" ] && [ -s "$work/map/lib/leaflet/images/layers.png" ] ||
    { echo "the map page from the installed tree lacks Leaflet" >&2; exit 1; }

mv "$prefix/share/pictrail" "$prefix/share/pictrail.gone"
if "$prefix/bin/pictrail-cli" --workspace "$work/projects" info Trip >/dev/null 2>"$work/error"; then
    echo "pictrail-cli ran without its data" >&2
    exit 1
fi
grep -q "data folder $prefix/share/pictrail is missing" "$work/error" || { cat "$work/error" >&2; exit 1; }
echo "installed tree works; without its data: $(cat "$work/error")"

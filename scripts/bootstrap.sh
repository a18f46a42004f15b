#!/bin/sh
# Installs every Debian package that Pictrail needs to build, test and run.
# Idempotent: quiet when everything is present, one `apt-get update` when not.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git ccache lld
qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
qt6-webengine-dev qt6-serialport-dev qt6-image-formats-plugins qt6-svg-dev qt6-translations-l10n
libgl-dev libvulkan-dev
libsqlite3-dev libexpat1-dev libzip-dev libexiv2-dev libturbojpeg0-dev libxml2-dev
qtkeychain-qt6-dev libjs-leaflet libjs-leaflet.markercluster gpsbabel
googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
libimage-exiftool-perl exiv2 libxml2-utils zip unzip sqlite3
xvfb xauth imagemagick libvips-tools hyperfine gpscorrelate
desktop-file-utils appstream shared-mime-info xdg-utils librsvg2-bin help2man lintian fakeroot dpkg-dev
clang libclang-rt-14-dev
fonts-dejavu-core fonts-wqy-microhei adwaita-icon-theme locales tzdata
"

# The number-formatting tests run once under a decimal-comma locale.
need_locale() { ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; }

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && ! need_locale && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "bootstrap: run as root or install sudo" >&2; exit 1; }
    SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
if [ -n "$missing" ]; then
    echo "bootstrap: installing$missing" >&2
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
if need_locale; then
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

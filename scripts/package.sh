#!/bin/sh
# Builds the Debian package of Pictrail (build-release/pictrail_<version>_amd64.deb) from the release
# configuration, installed under /usr.
set -eu
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build --preset release
(cd build-release && cpack -G DEB)
ls build-release/pictrail_*_amd64.deb

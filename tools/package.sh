#!/usr/bin/env bash
# Builds Vexa into build/ and makes its Debian package there (build/vexa_<version>_<arch>.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
install_vexa_packages
build_vexa
cd build
cpack -G DEB
ls -1 "$PWD"/*.deb

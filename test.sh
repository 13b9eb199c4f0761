#!/usr/bin/env bash
# Installs what Vexa needs, builds it into build/ and runs the whole suite under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
install_vexa_packages
build_vexa
start_xvfb
cd build
ctest --output-on-failure -j2 --timeout 600

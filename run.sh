#!/usr/bin/env bash
# Installs what Vexa needs, builds it and starts it from build/dist/ with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
install_vexa_packages
build_vexa
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: running Vexa under Xvfb."
    start_xvfb
fi
cd build/dist
status=0
./vexa "$@" || status=$?
exit $status

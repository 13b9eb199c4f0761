#!/usr/bin/env bash
# Installs what Vexa needs, builds it into build/ and runs the whole suite under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
install_vexa_packages
# Line tables only (-g1: stacks keep file and line) and the test programs' own
# code at -O1 take a fifth off the build's compiler time; the program, the
# library and the benches keep -O2.
build_vexa "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DVEXA_TEST_CODE_OPTIONS=-O1
start_xvfb
cd build
ctest --output-on-failure -j2 --timeout 600

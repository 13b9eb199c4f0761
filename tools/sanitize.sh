#!/usr/bin/env bash
# Builds the suite with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# it, then builds the threaded parts with ThreadSanitizer and runs their tests:
# card delivery, frame hand-over, audio streams and switches. Any report fails
# the run. Build directories: build-asan and build-tsan.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
install_vexa_packages
[ -n "${DISPLAY:-}" ] || start_xvfb

JOBS=${VEXA_JOBS:-$(nproc)}
# GL drivers and X libraries keep allocations for the process's life, so
# leaks are looked for only in the programs that use neither (below).
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"

# Leaks inside libraries we call are listed there, not ours to mend.
LEAK_SUPPRESSIONS="$PWD/tools/lsan.supp"

THREADED_TESTS='^(SoftwareCard|DeckLinkCapture|CardFault|FrameHandover|FrameStats|StatisticsOverlay|PushStreamQueue|StreamMixer|Bass|AudioRenderer|RendererTest|AudioFaults|AudioEndToEnd|MediaCard\.(LiveSource|StopEnds))'

# Both builds at -O1 with line tables only: reports keep their file:line
# stacks, and the builds take about a third less time than at -O2 -g.
OPTIMIZE="-O1 -g1 -DNDEBUG"
SANITIZER_BUILD=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_BENCHES=OFF
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$OPTIMIZE" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$OPTIMIZE")

started=$(date +%s)
# The test programs' own code at -O0: instrumenting their large bodies was
# two thirds of this build's time at -O1, and little of it runs hot.
cmake -S . -B build-asan "${SANITIZER_BUILD[@]}" -DVEXA_SANITIZE=address,undefined -DVEXA_TEST_CODE_OPTIONS=-O0
cmake --build build-asan -j"$JOBS"
asanBuilt=$(date +%s)
(cd build-asan && ctest --output-on-failure -j2 --timeout 900)
(cd build-asan && ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    LSAN_OPTIONS="suppressions=$LEAK_SUPPRESSIONS:print_suppressions=0" \
    ctest --output-on-failure -j2 --timeout 900 -R '^(CardFault|AudioFaults|SoftwareCard|PushStreamQueue|StreamMixer|Bass)')
asanDone=$(date +%s)

cmake -S . -B build-tsan "${SANITIZER_BUILD[@]}" -DVEXA_SANITIZE=thread
cmake --build build-tsan -j"$JOBS" --target capture_tests present_tests audio_tests platform_tests
tsanBuilt=$(date +%s)
(cd build-tsan && ctest --output-on-failure -j2 --timeout 900 -R "$THREADED_TESTS")
tsanDone=$(date +%s)

echo "sanitize.sh: ASan+UBSan $((asanDone - started)) s (build $((asanBuilt - started)) s)," \
    "TSan $((tsanDone - asanDone)) s (build $((tsanBuilt - asanDone)) s)"

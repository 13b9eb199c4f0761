#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz/ and
# runs one of them:
#     tools/fuzz.sh TARGET [SECONDS] [extra libFuzzer options...]
# TARGET is keys_line, dts_packets, dd_packets or read_text_file (a trailing
# _fuzzer is accepted); SECONDS defaults to 600. The fuzzer runs in a fresh
# temporary directory (on tmpfs when there is one), since the invalid-call
# path writes error.log into the working directory. New inputs go to
# build-fuzz/corpus/TARGET (the seeds in tests/fuzz/corpus/TARGET are read, not
# written), crashes to build-fuzz/findings/TARGET, the whole output to
# build-fuzz/TARGET.log; the start, final and crash lines are printed.
# Packet inputs are cut as tests/fuzz/packet_input.h describes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: tools/fuzz.sh TARGET [SECONDS] [libFuzzer options]}"
target="${target%_fuzzer}"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))

# clang and its libFuzzer runtime, beside what the program itself needs.
source "$root/tools/deps.sh"
VEXA_PACKAGES+=(clang libclang-rt-dev)
install_vexa_packages

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${target}_fuzzer" -j2 >/dev/null

case "$target" in
    dts_packets|dd_packets) max_len=32768 ;;  # a few packets of up to 7680 bytes
    *) max_len=4096 ;;
esac

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
# On tmpfs when there is one: error.log and the read-back file are rewritten on
# every run, and a disk file system flushes each truncated rewrite.
tmp=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
work="$(mktemp -d -p "$tmp")"
trap 'rm -rf "$work"' EXIT
cd "$work"
# The program's own output (warnings, assertion reports on every invalid
# call) is dropped; libFuzzer and the sanitizers keep their own copy of stderr.
status=0
"$build/${target}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" "$@" \
    "$corpus" "$root/tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1 || status=$?
grep -E '^#[0-9]+\s+(INITED|DONE)|^Done|ERROR|SUMMARY|^stat::|artifact' "$build/$target.log" || true
exit $status

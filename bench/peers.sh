#!/usr/bin/env bash
# The same live stream to Vexa, ffplay, mpv and a minimal reference viewer:
# frames shown per second and glass-to-glass latency.
#
#   bench/peers.sh [seconds] [sizes] [viewers]
#     seconds  measured per viewer and size (default 20), after SKIP seconds
#              of start-up that are left out (default 3)
#     sizes    default "720p 1080p"
#     viewers  default "reference vexa ffplay mpv"
#   VEXA_BUILD=dir picks the build (default build/); ROUNDS=n runs every
#   viewer n times, in turn (default 1).
#
# For each size and viewer: a private Xvfb whose screen is a little larger
# than the frame; build/bench/peers/peers_source writes UYVY frames at
# 59.94 Hz into a FIFO the viewer reads, each frame stamped with its number,
# logging when each was due and skipping the ones whose time passed while
# the viewer did not read (as a capture card drops them); peers_watch reads
# the stamp in the viewer's frame-sized window after every change the X
# server reports. Latency is a frame's first sight in the window minus the
# moment it was due. Viewers run one after another, never together.
#
# Needs ffmpeg (ffplay) and mpv: source tools/deps.sh && install_bench_packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
sizes=${2:-720p 1080p}
viewers=${3:-reference vexa ffplay mpv}
skip=${SKIP:-3}
rounds=${ROUNDS:-1}
build=${VEXA_BUILD:-$root/build}
source "$root/tools/deps.sh"
install_bench_packages >/dev/null

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target vexa peers_source peers_watch peers_reference peers_stats >/dev/null
dist="$build/dist"
tools="$build/bench/peers"

work=$(mktemp -d)
xvfbPid=""
cleanup() {
    [ -n "$xvfbPid" ] && kill "$xvfbPid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The command line of each viewer, tuned for the lowest latency on a live
# raw stream:
# - ffplay: no input buffering and low-delay decoding, the smallest probe,
#   late frames dropped, the external clock (a live source's own pace)
#   instead of the frames' timestamps; no window border.
# - mpv: its low-latency profile, frames shown as soon as decoded (--untimed),
#   no cache and no read-ahead beyond a few frames. --vo=x11: on a software
#   renderer its gpu output refuses to start without --gpu-sw and then shows
#   a third of the frames that x11 shows (measured here).
# FIFO, W, H are filled in per run.
viewerCommand() {
    local viewer=$1 fifo=$2 w=$3 h=$4 mode=$5
    case $viewer in
    reference)
        echo "$tools/peers_reference $fifo $w $h" ;;
    vexa)
        echo "$dist/vexa -mode=$mode -disable-audio -input=$fifo -input-format=rawvideo" \
             "-input-option=video_size=${w}x$h -input-option=pixel_format=uyvy422" \
             "-input-option=framerate=60000/1001" ;;
    ffplay)
        echo "ffplay -hide_banner -loglevel error -nostats -f rawvideo -pixel_format uyvy422" \
             "-video_size ${w}x$h -framerate 60000/1001 -fflags nobuffer -flags low_delay" \
             "-probesize 32 -analyzeduration 0 -framedrop -sync ext -an -sn" \
             "-noborder -left 0 -top 0 -x $w -y $h -autoexit $fifo" ;;
    mpv)
        echo "mpv --no-config --profile=low-latency --untimed --no-cache --no-audio" \
             "--demuxer=rawvideo --demuxer-rawvideo-w=$w --demuxer-rawvideo-h=$h" \
             "--demuxer-rawvideo-mp-format=uyvy422 --demuxer-rawvideo-fps=59.94" \
             "--demuxer-readahead-secs=0 --demuxer-max-bytes=4MiB --vo=x11" \
             "--no-border --geometry=0:0 --osd-level=0 $fifo" ;;
    *)
        echo "unknown viewer $viewer" >&2; return 1 ;;
    esac
}

# User and system ticks of each process named, on one line ("0" for one gone).
cpuTicks() {
    local pid
    for pid in "$@"; do
        awk '{ sub(/^.*\) /, ""); printf "%d ", $12 + $13 }' "/proc/$pid/stat" 2>/dev/null || printf "0 "
    done
}

# Runs one viewer on one size; prints peers_stats' line.
measure() {
    local viewer=$1 w=$2 h=$3 mode=$4 run=$5
    local displayFile="$work/display" fifo="$work/stream.$run" sourceLog="$work/source.$run" seenLog="$work/seen.$run"
    : >"$displayFile"
    Xvfb -displayfd 3 -screen 0 "$((w + 64))x$((h + 64))x24" -nolisten tcp 3>"$displayFile" >/dev/null 2>&1 &
    xvfbPid=$!
    for _ in $(seq 1 100); do [ -s "$displayFile" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$displayFile")"
    mkfifo "$fifo"

    local command
    command=$(viewerCommand "$viewer" "$fifo" "$w" "$h" "$mode")
    echo "$viewer $w x $h: $command" >>"$work/commands"
    # Vexa reads its shaders and font from its working directory.
    (cd "$dist" && SDL_AUDIODRIVER=dummy exec $command) >"$work/viewer.$run.log" 2>&1 &
    local viewerPid=$!
    local total
    total=$(awk -v s="$seconds" -v k="$skip" 'BEGIN { print s + k + 1 }')
    "$tools/peers_watch" "$w" "$h" "$((${total%.*} + 30))" "$seenLog" &
    local watchPid=$!
    "$tools/peers_source" "$w" "$h" "$total" "$fifo" "$sourceLog" &
    local sourcePid=$!
    # CPU taken in the measured seconds, in % of one core: the viewer's own
    # threads and the X server's work for it. A figure of what each viewer
    # costs that the machine's load disturbs far less than the timings.
    sleep "$skip"
    local before after cpu
    before=$(cpuTicks "$viewerPid" "$xvfbPid")
    sleep "$seconds"
    after=$(cpuTicks "$viewerPid" "$xvfbPid")
    cpu=$(awk -v b="$before" -v a="$after" -v s="$seconds" -v hz="$(getconf CLK_TCK)" 'BEGIN {
        split(b, x, " "); split(a, y, " ")
        printf "cpu=%.0f xcpu=%.0f", 100 * (y[1] - x[1]) / (s * hz), 100 * (y[2] - x[2]) / (s * hz) }')
    wait "$sourcePid" || true
    sleep 0.5  # the last frames reach the screen
    kill -TERM "$viewerPid" 2>/dev/null || true
    wait "$viewerPid" 2>/dev/null || true
    kill -TERM "$watchPid" 2>/dev/null || true
    wait "$watchPid" 2>/dev/null || true
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
    xvfbPid=""
    rm -f "$fifo"
    if ! grep -q '^seen' "$seenLog" 2>/dev/null; then
        echo "$viewer showed no frame at $w x $h; its output:" >&2
        head -n 5 "$work/viewer.$run.log" >&2
    fi
    if [ -s "$seenLog" ]; then
        echo "$("$tools/peers_stats" "$sourceLog" "$seenLog" "$skip" "$seconds") $cpu"
    else
        echo "due=0 read=0 shown=0 fps=0 share=0 p50=0 p90=0 max=0 invalid=0 $cpu"
    fi
}

echo "load before: $(uptime)"
results="$work/results"
: >"$results"
run=0
for size in $sizes; do
    case $size in
    720p) w=1280; h=720; mode=720p5994 ;;
    1080p) w=1920; h=1080; mode=1080p5994 ;;
    *) echo "unknown size $size" >&2; exit 2 ;;
    esac
    for round in $(seq 1 "$rounds"); do
        for viewer in $viewers; do
            run=$((run + 1))
            echo "$size $viewer $round $(measure "$viewer" "$w" "$h" "$mode" "$run")" >>"$results"
        done
    done
done
echo "load after: $(uptime)"
echo
echo "Commands (FIFO = the stream):"
sort -u "$work/commands" | sed "s|$work/stream\.[0-9]*|FIFO|g; s|$root/||g"
echo
awk '
function value(key,    i, pair) {
    for (i = 4; i <= NF; i++)
        if (index($i, key "=") == 1)
            return substr($i, length(key) + 2)
    return 0
}
BEGIN {
    print "| size | viewer | frames shown/s | shown % of due | read % of due | latency p50 ms | p90 ms | max ms | viewer CPU % | X server CPU % |"
    print "|---|---|---|---|---|---|---|---|---|---|"
}
{
    due = value("due")
    printf "| %s | %s | %s | %s | %.1f | %s | %s | %s | %s | %s |\n", $1, $2, value("fps"), value("share"),
        (due > 0 ? 100 * value("read") / due : 0), value("p50"), value("p90"), value("max"), value("cpu"), value("xcpu")
}' "$results"

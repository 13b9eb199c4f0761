#!/usr/bin/env bash
# Sound and picture in sync, as a user hears and sees it: a live source with a
# white flash and a short beep at the same instant once a second, through
# Vexa and ffplay, and how much later (or earlier) each beep sounds than its
# flash shows.
#
#   bench/av_sync.sh [seconds] [sources] [viewers]
#     seconds  measured per source and viewer (default 20), after SKIP
#              seconds of start-up (default 8) that are reported apart
#     sources  default "fifo udp udp-lowdelay":
#              fifo  NUT with raw UYVY 720p59.94 and 16-bit PCM, written at
#                    the real rate into a FIFO (a capture card's raw stream)
#              udp   MPEG-TS on 127.0.0.1, H.264 (ultrafast, zerolatency)
#                    and AAC (a network stream), as ffmpeg's muxer sends it
#                    by default: the sound gathered into one packet of about
#                    a third of a second, sent when full, so the sound of an
#                    instant comes 50 to 350 ms after its picture
#              udp-lowdelay  the same with every sound frame sent at once
#                    (-pes_payload_size 0 -muxdelay 0): the sound comes with
#                    its picture
#     viewers  default "vexa ffplay"
#   VEXA_BUILD=dir picks the build (default build/); KEEP_LOGS=dir keeps
#   each run's flash, beep, statistics and viewer logs there.
#
# For each source and viewer: a private Xvfb a little larger than the
# picture; ffmpeg makes the source from its lavfi generators (a black picture,
# white every 60th frame; a 1 kHz tone in the first two frames' time of each
# such frame, silence otherwise) and sends it at the real rate (-re). The
# viewer plays its sound through SDL's disk driver: SDL writes one buffer into
# a file, then sleeps as long as the buffer lasts, so the moment a buffer
# reaches the file is when a sound card would start playing it, give or take
# one buffer (Vexa: 240 frames, 5 ms; ffplay: 2048 frames, 43 ms).
# build/bench/avsync/av_sync_flashes logs when each flash first shows in the
# window (XDamage), av_sync_beeps when each beep's first sample would sound;
# each flash is paired with the nearest beep within half a second.
# Offset = beep - flash: positive when the sound is late. Printed per source
# and viewer: the flashes and beeps seen, the flashes paired after the
# start-up, the offsets' p50, p90, min and max, the drift (the mean offset of
# the last third of the pairs minus the first third's), the start-up's
# offsets, the frames per second the disk driver took (a sound card takes
# 48000) and Vexa's own buffered sound (VEXA_STATS, p50).
#
# Needs ffmpeg (and ffplay): source tools/deps.sh && install_bench_packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
sources=${2:-fifo udp udp-lowdelay}
viewers=${3:-vexa ffplay}
skip=${SKIP:-8}
build=${VEXA_BUILD:-$root/build}
source "$root/tools/deps.sh"
install_bench_packages >/dev/null

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target vexa av_sync_flashes av_sync_beeps >/dev/null
dist="$build/dist"
tools="$build/bench/avsync"

work=$(mktemp -d)
xvfbPid=""
cleanup() {
    [ -n "$xvfbPid" ] && kill "$xvfbPid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

w=1280
h=720
rate=60000/1001
# A flash every 60 frames (1.001 s) and the tone in the same frames' time:
# frame 60k starts at 60k * 1001 / 60000 s = k * 1.001 s.
sourceGraph() {
    local pixelFormat=$1
    echo "color=c=black:s=${w}x$h:r=$rate,drawbox=c=white:t=fill:enable='eq(mod(n\,60)\,0)',format=$pixelFormat[out0];" \
         "aevalsrc='if(lt(mod(t\,1.001)\,2*1001/60000)\,0.5*sin(2*PI*1000*t)\,0)':s=48000:c=stereo:n=480[out1]"
}

# sourceCommand SOURCE ENDPOINT SECONDS
sourceCommand() {
    local source=$1 endpoint=$2 length=$3
    case $source in
    fifo)
        echo "ffmpeg -hide_banner -loglevel error -re -f lavfi -i \"$(sourceGraph uyvy422)\" -t $length" \
             "-c:v rawvideo -c:a pcm_s16le -f nut -y $endpoint" ;;
    udp)
        echo "ffmpeg -hide_banner -loglevel error -re -f lavfi -i \"$(sourceGraph yuv420p)\" -t $length" \
             "-c:v libx264 -preset ultrafast -tune zerolatency -g 60 -c:a aac -b:a 128k" \
             "-f mpegts \"$endpoint?pkt_size=1316\"" ;;
    udp-lowdelay)
        echo "ffmpeg -hide_banner -loglevel error -re -f lavfi -i \"$(sourceGraph yuv420p)\" -t $length" \
             "-c:v libx264 -preset ultrafast -tune zerolatency -g 60 -c:a aac -b:a 128k" \
             "-pes_payload_size 0 -muxdelay 0 -muxpreload 0 -flush_packets 1" \
             "-f mpegts \"$endpoint?pkt_size=1316\"" ;;
    esac
}

# viewerCommand VIEWER SOURCE ENDPOINT: the viewer tuned for the lowest
# latency of a live source. ffplay: no input buffering, low-delay decoding,
# late frames dropped; it keeps its default clock (the sound's).
viewerCommand() {
    local viewer=$1 source=$2 endpoint=$3 format
    case $source in
    fifo) format=nut ;;
    udp*) format=mpegts ;;
    esac
    case $viewer in
    vexa)
        echo "$dist/vexa -mode=720p5994 -input=$endpoint -input-format=$format" ;;
    ffplay)
        echo "ffplay -hide_banner -loglevel error -nostats -f $format -fflags nobuffer -flags low_delay" \
             "-framedrop -noborder -left 0 -top 0 -x $w -y $h $endpoint" ;;
    *)
        echo "unknown viewer $viewer" >&2; return 1 ;;
    esac
}

# The sound file's layout and the frames SDL's disk driver writes at once:
# Vexa opens six float channels in buffers of 240 frames; ffplay the source's
# two channels of 16-bit samples in buffers of 2048 frames (SDL's choice for
# 48 kHz, seen in the file's growth).
soundLayout() {
    case $1 in
    vexa) echo "6 f32 240" ;;
    ffplay) echo "2 s16 2048" ;;
    esac
}

# Runs one viewer on one source; prints "flashes= beeps= matched= p50= ..."
# and the pace the disk driver wrote at.
measure() {
    local viewer=$1 source=$2 run=$3
    local displayFile="$work/display" endpoint sound="$work/sound.$run"
    local flashLog="$work/flashes.$run" beepLog="$work/beeps.$run" stats="$work/stats.$run"
    : >"$displayFile"
    Xvfb -displayfd 3 -screen 0 "$((w + 64))x$((h + 64))x24" -nolisten tcp 3>"$displayFile" >/dev/null 2>&1 &
    xvfbPid=$!
    for _ in $(seq 1 100); do [ -s "$displayFile" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$displayFile")"
    case $source in
    fifo)
        endpoint="$work/stream.$run"
        mkfifo "$endpoint" ;;
    udp*)
        endpoint="udp://127.0.0.1:$((20000 + ($$ % 20000) + run))" ;;
    esac

    local total=$((seconds + skip + 1)) viewerCommandLine
    viewerCommandLine=$(viewerCommand "$viewer" "$source" "$endpoint")
    echo "$viewer $source: $viewerCommandLine" >>"$work/commands"
    echo "source $source: $(sourceCommand "$source" "$endpoint" "$total")" >>"$work/commands"
    # Vexa reads its shaders and font from its working directory.
    (cd "$dist" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound" VEXA_STATS="$stats" \
        exec $viewerCommandLine) >"$work/viewer.$run.log" 2>&1 &
    local viewerPid=$!
    "$tools/av_sync_flashes" "$w" "$h" "$((total + 30))" "$flashLog" &
    local flashPid=$!
    # shellcheck disable=SC2046
    "$tools/av_sync_beeps" "$sound" $(soundLayout "$viewer") "$((total + 30))" "$beepLog" &
    local beepPid=$!
    sleep 1  # the viewer listens before the stream starts
    eval "$(sourceCommand "$source" "$endpoint" "$total")" >"$work/source.$run.log" 2>&1 || true
    sleep 1  # the last beeps and flashes come out
    kill -TERM "$viewerPid" 2>/dev/null || true
    wait "$viewerPid" 2>/dev/null || true
    kill -TERM "$flashPid" "$beepPid" 2>/dev/null || true
    wait "$flashPid" 2>/dev/null || true
    wait "$beepPid" 2>/dev/null || true
    kill "$xvfbPid" 2>/dev/null || true
    wait "$xvfbPid" 2>/dev/null || true
    xvfbPid=""
    rm -f "$sound"
    [ "$source" = fifo ] && rm -f "$endpoint"
    if ! grep -q '^flash' "$flashLog" 2>/dev/null || ! grep -q '^beep' "$beepLog" 2>/dev/null; then
        echo "$viewer on $source: no flash or no beep seen; its output:" >&2
        head -n 5 "$work/viewer.$run.log" >&2
    fi
    local buffered=""
    [ -s "$stats" ] && buffered=$(awk '$1 == "sound_stereo_buffered_us_p50:" { printf "buffered=%.1f", $2 / 1000 }' "$stats")
    # Flashes of the first SKIP seconds are left out; each flash is paired
    # with the nearest beep within 500 ms.
    awk -v skip="$skip" '
    FNR == 1 { file++ }
    file == 1 && $1 == "flash" { flash[++flashes] = $2 / 1e6 }
    file == 2 && $1 == "beep" { beep[++beeps] = $3 / 1e6 }
    file == 2 && $1 == "written" { written = $2; writtenSeconds = $3 }
    END {
        matched = 0
        for (i = 1; i <= flashes; i++) {
            best = -1
            for (j = 1; j <= beeps; j++) {
                d = beep[j] - flash[i]
                if (d > -500 && d < 500 && (best < 0 || (d < 0 ? -d : d) < bestDistance)) {
                    best = j; bestDistance = d < 0 ? -d : d; bestOffset = d
                }
            }
            if (best < 0)
                continue
            if (flash[i] < flash[1] + skip * 1000) {
                if (startups++ == 0 || bestOffset < startupMin)
                    startupMin = bestOffset
                if (startups == 1 || bestOffset > startupMax)
                    startupMax = bestOffset
                continue
            }
            offset[++matched] = bestOffset
        }
        startup = startups > 0 ? sprintf("startup=%.0f..%.0f", startupMin, startupMax) : "startup=-"
        # The drift: the mean offset of the last third minus the first third.
        third = int(matched / 3)
        first = 0; last = 0
        for (i = 1; i <= third; i++) { first += offset[i]; last += offset[matched - third + i] }
        drift = third > 0 ? (last - first) / third : 0
        n = matched
        for (i = 1; i <= n; i++) {
            v = offset[i]
            for (j = i - 1; j >= 1 && sorted[j] > v; j--)
                sorted[j + 1] = sorted[j]
            sorted[j + 1] = v
        }
        pace = writtenSeconds > 0 ? written / writtenSeconds : 0
        if (n == 0) {
            printf "flashes=%d beeps=%d matched=0 p50=- p90=- min=- max=- drift=- pace=%.0f %s", flashes, beeps, pace, startup
            exit
        }
        printf "flashes=%d beeps=%d matched=%d p50=%.1f p90=%.1f min=%.1f max=%.1f drift=%.1f pace=%.0f %s",
            flashes, beeps, n, sorted[int((n - 1) * 0.5) + 1], sorted[int((n - 1) * 0.9) + 1],
            sorted[1], sorted[n], drift, pace, startup
    }' "$flashLog" "$beepLog"
    echo " $buffered"
    if [ -n "${KEEP_LOGS:-}" ]; then
        cp "$flashLog" "$beepLog" "$stats" "$work/viewer.$run.log" "$KEEP_LOGS/" 2>/dev/null || true
    fi
}

echo "load before: $(uptime)"
results="$work/results"
: >"$results"
run=0
for source in $sources; do
    for viewer in $viewers; do
        run=$((run + 1))
        echo "$source $viewer $(measure "$viewer" "$source" "$run")" >>"$results"
    done
done
echo "load after: $(uptime)"
echo
echo "Commands (FIFO = the stream):"
sed "s|$work/stream\.[0-9]*|FIFO|g; s|udp://127.0.0.1:[0-9]*|udp://127.0.0.1:PORT|g; s|$root/||g" "$work/commands" | sort -u
echo
awk '
function value(key,    i) {
    for (i = 3; i <= NF; i++)
        if (index($i, key "=") == 1)
            return substr($i, length(key) + 2)
    return "-"
}
BEGIN {
    print "| source | viewer | flashes | beeps | matched | sound - picture p50 ms | p90 ms | min ms | max ms | drift ms | start-up min..max ms | sound file frames/s | Vexa buffered p50 ms |"
    print "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
}
{
    printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, value("flashes"), value("beeps"),
        value("matched"), value("p50"), value("p90"), value("min"), value("max"), value("drift"), value("startup"),
        value("pace"), value("buffered")
}' "$results"

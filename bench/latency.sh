#!/usr/bin/env bash
# Capture-to-screen latency and the cost of every mode: runs Vexa with the
# software card under a private Xvfb for SECONDS (default 5) in each
# anti-aliasing mode x each scaling mode x 720p59.94, 1080p59.94 and NTSC,
# with VEXA_STATS, and prints one Markdown table. Each figure is followed by
# its ratio to None/Bilinear of the same size.
#
#   bench/latency.sh [seconds]     VEXA_BUILD=dir picks the build (default build/)
#
# 60 cases of SECONDS plus about two seconds of start-up each: 5 s a case
# takes about seven minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
build=${VEXA_BUILD:-$root/build}
source "$root/tools/deps.sh"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target vexa >/dev/null
dist="$build/dist"

start_xvfb
work=$(mktemp -d)
trap 'kill $VEXA_XVFB_PID 2>/dev/null; rm -rf "$work"' EXIT
ln -s "$dist/shaders" "$work/shaders"
ln -s "$dist/textures" "$work/textures"
ln -s "$dist/font.ttf" "$work/font.ttf"
cp "$dist/keys.ini" "$work/keys.ini"
mkdir -p "$work/captures"
cd "$work"  # Vexa reads its files from its working directory

aaNames=(None FXAA PXAA TPXAA SMAA)
scalingNames=(Bilinear Nearest FixedLanczos AdaptiveLanczos)

# One line per case: size aa scaling and the summary's values.
results="$work/results"
: >"$results"
for size in 720p5994 1080p5994 NTSC; do
    for aa in 0 1 2 3 4; do
        for scaling in 0 1 2 3; do
            printf 'setAA(%d)\nsetScaling(%d)\n' "$aa" "$scaling" >"$work/startup.ini"
            summary="$work/summary"
            rm -f "$summary"
            SDL_AUDIODRIVER=dummy VEXA_STATS="$summary" "$dist/vexa" -mode="$size" >/dev/null 2>&1 &
            pid=$!
            sleep "$seconds"
            kill -TERM "$pid" 2>/dev/null || true
            wait "$pid" || true
            if [ ! -s "$summary" ]; then
                echo "no summary for $size ${aaNames[$aa]} ${scalingNames[$scaling]}" >&2
                continue
            fi
            echo "$size $aa $scaling $(awk '{ printf "%s=%s ", substr($1, 1, length($1) - 1), $2 }' "$summary")" >>"$results"
        done
    done
done

awk -v aaNames="${aaNames[*]}" -v scalingNames="${scalingNames[*]}" '
function value(line, key,    n, i, pair) {
    n = split(line, pair, " ")
    for (i = 4; i <= n; i++)
        if (index(pair[i], key "=") == 1)
            return substr(pair[i], length(key) + 2)
    return 0
}
function ratio(x, base) { return base > 0 ? sprintf("%.2f", x / base) : "-" }
BEGIN {
    split(aaNames, aa, " "); split(scalingNames, sc, " ")
    print "| size | AA | scaling | fps (x) | drop % (card / hand-over) | arrival->swap p50 ms (x) | p99 ms (x) | main thread ms/frame (x) |"
    print "|---|---|---|---|---|---|---|---|"
}
{
    size = $1; elapsed = value($0, "elapsed_us") / 1e6
    fps = elapsed > 0 ? value($0, "presented") / elapsed : 0
    delivered = value($0, "delivered")
    card = delivered ? 100 * value($0, "dropped_card") / delivered : 0
    handover = delivered ? 100 * value($0, "dropped_handover") / delivered : 0
    p50 = value($0, "swap_us_p50") / 1000; p99 = value($0, "swap_us_p99") / 1000
    work = value($0, "work_us_mean") / 1000
    if ($2 == 0 && $3 == 0) { bfps[size] = fps; bp50[size] = p50; bp99[size] = p99; bwork[size] = work }
    printf "| %s | %s | %s | %.1f (%s) | %.1f (%.1f / %.1f) | %.1f (%s) | %.1f (%s) | %.1f (%s) |\n",
        size, aa[$2 + 1], sc[$3 + 1], fps, ratio(fps, bfps[size]), card + handover, card, handover,
        p50, ratio(p50, bp50[size]), p99, ratio(p99, bp99[size]), work, ratio(work, bwork[size])
}' "$results"

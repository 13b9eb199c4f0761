#!/usr/bin/env bash
# Soak run: Vexa at 1080p59.94 under Xvfb for a while (default one hour), the
# anti-aliasing and scaling modes cycled every few seconds and the audio
# expansion toggled, with a row of figures every minute.
#
#   bench/soak.sh [seconds] [build directory]
#
# The keys are those of dist/keys.ini: A changes the anti-aliasing mode, L the
# scaling mode, E toggles the expansion. Each press also adds an on-screen
# message, and messages are kept for the whole run, so the message count and
# the RSS are printed side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${1:-3600}
BUILD=${2:-build}
STEP=${VEXA_SOAK_STEP:-3}       # seconds between key presses
source tools/deps.sh
[ -n "${DISPLAY:-}" ] || start_xvfb

DIST="$BUILD/dist"
[ -x "$DIST/vexa" ] || { echo "no $DIST/vexa: build first" >&2; exit 1; }
RUNDIR=$(mktemp -d)
cp -r "$DIST"/. "$RUNDIR"/
cd "$RUNDIR"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
./vexa -mode=1080p5994 >/dev/null 2>stderr.txt &
PID=$!
trap 'kill $PID 2>/dev/null; wait $PID 2>/dev/null; kill ${VEXA_XVFB_PID:-} 2>/dev/null' EXIT

WINDOW=$(xdotool search --sync --pid $PID 2>/dev/null | head -n1)
[ -n "$WINDOW" ] || { echo "no Vexa window" >&2; exit 1; }

rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/$PID/status; }
count() { grep -c "$1" vexa.log || true; }

# Dropped frames come from the statistics lines when the program writes them
# (VEXA_STATS); otherwise the log has no such count and the column shows "-".
dropped() {
    local line
    line=$(grep -i "dropped" vexa.log | tail -n1 || true)
    [ -n "$line" ] && echo "$line" | grep -o '[0-9]\+' | head -n1 || echo "-"
}

press() { xdotool key --window "$WINDOW" "$1" 2>/dev/null || xdotool windowfocus "$WINDOW" key "$1"; }

presses=0
printf "%6s %9s %9s %9s %9s %8s %9s\n" minute rss_kb rss_delta underruns overruns dropped messages
startRss=$(rss_kb)
start=$(date +%s)
nextRow=$((start + 60))
minute=0
step=0
while :; do
    now=$(date +%s)
    [ $((now - start)) -ge "$DURATION" ] && break
    kill -0 $PID 2>/dev/null || { echo "Vexa ended early:" >&2; cat stderr.txt >&2; exit 1; }
    case $((step % 4)) in
        0|2) press a ;;
        1) press l ;;
        3) press e ;;
    esac
    presses=$((presses + 1))
    step=$((step + 1))
    sleep "$STEP"
    if [ "$(date +%s)" -ge "$nextRow" ]; then
        minute=$((minute + 1))
        rss=$(rss_kb)
        printf "%6d %9d %9d %9d %9d %8s %9d\n" $minute "$rss" $((rss - startRss)) \
            "$(count 'AUDIO BUFFER UNDERRUN')" "$(count 'AUDIO BUFFER OVERRUN')" "$(dropped)" $presses
        nextRow=$((nextRow + 60))
    fi
done

elapsed=$(( $(date +%s) - start ))
rss=$(rss_kb)
echo "run: ${elapsed} s, ${presses} key presses (one message each), RSS ${startRss} -> ${rss} kB"
echo "messages per hour at this pace: $((presses * 3600 / (elapsed > 0 ? elapsed : 1)))"
kill -TERM $PID
wait $PID && echo "Vexa ended with status 0" || echo "Vexa ended with status $?"
grep -c "Failed to push" vexa.log | sed 's/^/refused pushes logged: /' || true
rm -rf "$RUNDIR"

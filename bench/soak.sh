#!/usr/bin/env bash
# Soak run: Vexa at 1080p59.94 under Xvfb for a while (default one hour), the
# anti-aliasing and scaling modes cycled every few seconds and the audio
# expansion toggled, with a row of figures every minute: RSS, the log's
# underrun and overrun lines, and the frame statistics so far (dropped is
# in the card's queue and in the hand-over together).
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
export VEXA_STATS="$RUNDIR/stats.txt"
./vexa -mode=1080p5994 >/dev/null 2>stderr.txt &
PID=$!
# Under errexit a failing command in the trap would become the script's
# status: Vexa has normally ended already when it runs.
cleanUp() {
    kill $PID 2>/dev/null || true
    wait $PID 2>/dev/null || true
    [ -z "${VEXA_XVFB_PID:-}" ] || kill "$VEXA_XVFB_PID" 2>/dev/null || true
}
trap cleanUp EXIT

WINDOW=$(xdotool search --sync --pid $PID 2>/dev/null | head -n1)
[ -n "$WINDOW" ] || { echo "no Vexa window" >&2; exit 1; }

rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/$PID/status; }
count() { grep -c "$1" vexa.log || true; }

# Frame figures so far: SIGUSR1 makes Vexa rewrite its statistics file.
stat() { awk -v key="$1:" '$1 == key { print $2 }' stats.txt 2>/dev/null; }
refreshStats() {
    rm -f stats.txt
    kill -USR1 $PID
    for _ in $(seq 50); do [ -s stats.txt ] && break; sleep 0.1; done
}

press() { xdotool key --window "$WINDOW" "$1" 2>/dev/null || xdotool windowfocus "$WINDOW" key "$1"; }

presses=0
# RSS grows while the GL driver warms up; the delta is from the first row.
printf "%6s %9s %9s %9s %9s %9s %8s %8s %9s\n" minute rss_kb rss_delta underruns overruns delivered dropped presented messages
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
        [ $minute -eq 1 ] && firstRss=$rss
        refreshStats
        printf "%6d %9d %9d %9d %9d %9s %8s %8s %9d\n" $minute "$rss" $((rss - firstRss)) \
            "$(count 'AUDIO BUFFER UNDERRUN')" "$(count 'AUDIO BUFFER OVERRUN')" \
            "$(stat delivered)" "$(( $(stat dropped_card) + $(stat dropped_handover) ))" "$(stat presented)" $presses
        nextRow=$((nextRow + 60))
    fi
done

elapsed=$(( $(date +%s) - start ))
rss=$(rss_kb)
echo "run: ${elapsed} s, ${presses} key presses (one message each), RSS ${startRss} at start, ${firstRss:-$startRss} after a minute, ${rss} kB at the end"
echo "messages per hour at this pace: $((presses * 3600 / (elapsed > 0 ? elapsed : 1)))"
kill -TERM $PID
status=0
wait $PID || status=$?
echo "Vexa ended with status $status"
echo "refused pushes logged: $(count 'Failed to push')"
echo "log: $(wc -l < vexa.log) lines, $(wc -c < vexa.log) bytes"
rm -rf "$RUNDIR"
# The script's status is Vexa's: 0 after a good run.
exit $status

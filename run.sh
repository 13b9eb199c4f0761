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
# SDL plays through PipeWire, PulseAudio or ALSA. With none of them there is no
# device to open and start-up would end at the audio output, so the sound goes
# to SDL's dummy driver instead. An SDL_AUDIODRIVER already set is kept.
sound_server_or_device() {
    local runtime="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}"
    [ -n "${PULSE_SERVER:-}" ] || [ -S "$runtime/pipewire-0" ] || [ -S "$runtime/pulse/native" ] ||
        compgen -G "/dev/snd/pcmC*D*p" >/dev/null
}
if [ -z "${SDL_AUDIODRIVER:-}" ] && ! sound_server_or_device; then
    echo "No sound device: playing the sound into SDL's dummy audio driver."
    export SDL_AUDIODRIVER=dummy
fi
cd build/dist
status=0
./vexa "$@" || status=$?
exit $status

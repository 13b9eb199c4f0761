#!/bin/bash
# Makes the media card's test sources with the ffmpeg command, into the
# directory given (default: the working directory). Each file is small and
# short; the live sources (FIFO, UDP, standard input) are fed by the tests.
#
# Sound in every file: a 440 Hz tone on the left channel, silence on the right,
# so a test can tell the channels apart.
set -euo pipefail
out=${1:-.}
mkdir -p "$out"
ff() { ffmpeg -v error -nostdin -y "$@"; }
left_tone() { echo "sine=frequency=440:sample_rate=$1:duration=$2"; }

# MJPEG (full-range yuvj422p) at 1280x720 50 fps with 48 kHz 16-bit stereo PCM.
ff -f lavfi -i "smptebars=size=1280x720:rate=50:duration=2" \
   -f lavfi -i "$(left_tone 48000 2)" \
   -filter_complex "[1:a]pan=stereo|c0=c0|c1=0*c0[a]" -map 0:v -map "[a]" \
   -c:v mjpeg -q:v 2 -pix_fmt yuvj422p -c:a pcm_s16le "$out/mjpeg.avi"

# MJPEG (full-range yuvj420p, BT.601) at 1920x1080 30 fps: the range and the
# matrix to the presenter's BT.709 in one pass. The bars are BT.601 colours,
# inside the RGB cube as a camera's pictures are.
ff -f lavfi -i "smptebars=size=1920x1080:rate=30:duration=4" \
   -f lavfi -i "$(left_tone 48000 4)" \
   -filter_complex "[1:a]pan=stereo|c0=c0|c1=0*c0[a]" -map 0:v -map "[a]" \
   -c:v mjpeg -q:v 2 -pix_fmt yuvj420p -c:a pcm_s16le "$out/mjpeg_1080.avi"

# H.264 + AAC (44.1 kHz: resampled) in MPEG-TS at 1920x1080 25 fps.
ff -f lavfi -i "smptebars=size=1920x1080:rate=25:duration=2" \
   -f lavfi -i "$(left_tone 44100 2)" \
   -filter_complex "[1:a]pan=stereo|c0=c0|c1=0*c0[a]" -map 0:v -map "[a]" \
   -c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p -c:a aac -b:a 128k -f mpegts "$out/h264_aac.ts"

# Dolby Digital as IEC 61937 inside 48 kHz 16-bit PCM, beside an MJPEG picture:
# the card must pass these samples untouched for the decoder after it.
ff -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=2" -ac 2 -c:a ac3 -b:a 192k -f spdif "$out/ac3.spdif"
ff -f lavfi -i "smptebars=size=1280x720:rate=50:duration=2" \
   -f s16le -ar 48000 -ac 2 -i "$out/ac3.spdif" \
   -map 0:v -map 1:a -c:v mjpeg -q:v 4 -pix_fmt yuvj422p -c:a pcm_s16le "$out/ac3_in_pcm.avi"

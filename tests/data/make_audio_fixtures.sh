#!/bin/bash
# Makes the DTS and Dolby Digital streams the decoder tests play: what a card
# captures when a player sends the bitstream over HDMI or SDI, as raw 16-bit
# little-endian stereo PCM at 48 kHz.
#   make_audio_fixtures.sh OUTDIR DTS_STREAM_TOOL
# ffmpeg's ac3 and dca encoders and its spdif muxer make the IEC 61937 streams;
# dts_stream_tool (tests/data/dts_stream_tool.cpp) makes the layouts ffmpeg
# cannot: frames re-sized, 14-bit words, words swapped. The tests check the
# decoded tones and frame counts, not the encoders' bytes.
#
# Test signal, 5.1 (4 s): front left 300 Hz, front right 500 Hz, centre 700 Hz,
# LFE 60 Hz, side left 900 Hz, side right 1100 Hz, each at a quarter of full
# scale. Stereo (2 s): left 300 Hz, right 500 Hz.
set -euo pipefail
OUT=$1
TOOL=$2
mkdir -p "$OUT.new"
cd "$OUT.new"
FF="ffmpeg -nostdin -hide_banner -loglevel error -y"
SRC51="aevalsrc=0.25*sin(2*PI*300*t)|0.25*sin(2*PI*500*t)|0.25*sin(2*PI*700*t)|0.25*sin(2*PI*60*t)|0.25*sin(2*PI*900*t)|0.25*sin(2*PI*1100*t):c=5.1(side):s=48000:d=4"
SRC20="aevalsrc=0.25*sin(2*PI*300*t)|0.25*sin(2*PI*500*t):s=48000:d=2"
MUSIC="aevalsrc=0.5*sin(2*PI*440*t)+0.2*sin(2*PI*3000*t)|0.5*sin(2*PI*660*t):s=48000:d=1"
DTS="-c:a dca -strict -2"

# AC-3 5.1 in IEC 61937 bursts, one 1536-sample frame every 6144 bytes.
for RATE in 448k 640k; do
    $FF -f lavfi -i "$SRC51" -c:a ac3 -b:a $RATE -f spdif ac3_${RATE}_51_iec.s16le &
done
# DTS 5.1 in IEC 61937 type I bursts, one 512-sample frame every 2048 bytes.
for RATE in 1509750 1411200 768000; do
    $FF -f lavfi -i "$SRC51" $DTS -b:a $RATE -f spdif dts_${RATE}_51_iec.s16le &
done
# Not 5.1: stereo DTS and stereo AC-3.
$FF -f lavfi -i "$SRC20" $DTS -f spdif dts_20_iec.s16le &
$FF -f lavfi -i "$SRC20" -c:a ac3 -b:a 192k -f spdif ac3_192k_20_iec.s16le &
# Raw DTS for the layouts below: 16-bit frames of 2048 bytes (no gap between
# frames written straight into the PCM), and frames of 1792 bytes that take
# 2048 bytes as 14-bit words.
$FF -f lavfi -i "$SRC51" $DTS -b:a 1500000 -f dts tmp_small.dts &
$FF -f lavfi -i "$SRC51" $DTS -b:a 1536000 -f dts dts16be_1536_51_raw.s16le &
$FF -f lavfi -i "$SRC51" $DTS -b:a 1344000 -f dts tmp_1344.dts &
# Plain PCM: white noise, and music to put around the bitstreams.
$FF -f lavfi -i "anoisesrc=color=white:amplitude=0.9:sample_rate=48000:duration=2:seed=1" -ac 2 -c:a pcm_s16le -f s16le pcm_noise.s16le &
$FF -f lavfi -i "$MUSIC" -c:a pcm_s16le -f s16le tmp_music.s16le &
for job in $(jobs -p); do wait "$job"; done

# Frames of 2013 bytes (the DVD-Video full-rate size) and of 2031 bytes, the
# one size whose next frame in a type I stream starts n + 17 bytes on.
"$TOOL" resize tmp_small.dts tmp_2013.dts 2013
"$TOOL" resize tmp_small.dts tmp_2031.dts 2031
$FF -i tmp_2013.dts -c copy -f spdif dts_dvd2013_51_iec.s16le
$FF -i tmp_2031.dts -c copy -f spdif dts_gap17_51_iec.s16le
# DTS straight in the PCM without preamble (DTS-CD / DTS-WAV): 16-bit words
# big- and little-endian, 14-bit words little- and big-endian.
"$TOOL" swap16 dts16be_1536_51_raw.s16le dts16le_1536_51_raw.s16le
"$TOOL" to14 tmp_1344.dts dts14le_1344_51_raw.s16le le
"$TOOL" to14 tmp_1344.dts dts14be_1344_51_raw.s16le be
# A second of music, a bitstream, the music again: a player starting and
# ending a film.
cat tmp_music.s16le dts_1509750_51_iec.s16le tmp_music.s16le > pcm_dts_pcm.s16le
cat tmp_music.s16le ac3_448k_51_iec.s16le tmp_music.s16le > pcm_ac3_pcm.s16le
rm -f tmp_*

# Whole or not at all: a run cut short leaves no folder the tests would take.
cd ..
rm -rf "$OUT"
mv "$OUT.new" "$OUT"

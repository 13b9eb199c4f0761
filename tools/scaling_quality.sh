#!/bin/bash
# Measures the scaling modes against ffmpeg's Lanczos scaler (PSNR, ringing)
# and keeps the images with PNG crops for looking at. Picture files given after
# the two directories are measured too (see bench/scaling_quality.cpp).
#   tools/scaling_quality.sh [build directory] [output directory] [[name=]picture file ...]
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
out="${2:-$PWD/scaling_quality}"
source "$here/tools/deps.sh"
[ -n "$DISPLAY" ] || start_xvfb
"$build/bench/scaling_quality" "$build/dist" "$out" "${@:3}"

# 240 x 135 crops of the 1080p results, enlarged 4 times without filtering:
# glyphs, zone plate rim, hard edges.
cd "$out"
for name in truth vexa_bilinear vexa_nearest vexa_lanczos vexa_adaptive lanczos_formula ffmpeg_lanczos; do
    convert "$name.ppm" "$name.png"
    convert "$name.ppm" -crop 240x135+10+380 -scale 400% "crop_glyphs_$name.png"
    convert "$name.ppm" -crop 240x135+1560+200 -scale 400% "crop_zone_$name.png"
    convert "$name.ppm" -crop 240x135+1200+700 -scale 400% "crop_edges_$name.png"
done
echo "PNG crops in $out"

#!/usr/bin/env bash
# Writes the hicolor theme icons (16 to 256 pixels) from the program's icon, harlomyx.ico:
#   make-hicolor.sh ICO OUTDIR  →  OUTDIR/<N>x<N>/apps/harlomyx.png
# The 16, 32 and 48 pixel images are the icon's own (drawn for those sizes); the others are scaled
# from its 256 pixel image.
set -euo pipefail
ico=$1 out=$2
for size in 16 22 24 32 48 64 128 256; do
  case $size in
    16) frame=3 resize=() ;;
    32) frame=2 resize=() ;;
    48) frame=1 resize=() ;;
    256) frame=0 resize=() ;;
    *) frame=0 resize=(-resize "${size}x${size}") ;;
  esac
  mkdir -p "$out/${size}x${size}/apps"
  convert "$ico[$frame]" "${resize[@]}" -define png:exclude-chunks=date,time \
    "PNG32:$out/${size}x${size}/apps/harlomyx.png"
done

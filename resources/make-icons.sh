#!/usr/bin/env bash
# Draws the program's icons with ImageMagick and writes them beside this script:
#   harlomyx.ico  MAINICON: 16, 32 and 48 pixels at 32 and 8 bits per pixel, and 256 pixels (PNG).
#   tray.ico      TRAYICON: one 16 x 16 image, 24 bits per pixel with a 1-bit mask.
# The picture: a green download arrow dropping into a white power symbol on a blue tile.
# The .ico files are committed; run this again only to change the picture.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Renders the picture, designed on a 256 x 256 grid, at $1 x $1 pixels into $2 (RGBA PNG).
draw() {
  local size=$1 out=$2 scale shift
  scale=$(awk -v s="$size" 'BEGIN { printf "%.6f", s / 256 }')
  # Keep pixel centres aligned: design pixel x maps to (x + 0.5) * scale - 0.5.
  shift=$(awk -v s="$size" 'BEGIN { printf "%.6f", 0.5 * s / 256 - 0.5 }')
  convert -size "${size}x${size}" xc:none -draw "affine $scale,0,0,$scale,$shift,$shift
    fill '#1f5fa8' stroke none roundrectangle 0,0 255,255 40,40
    fill none stroke white stroke-width 28 stroke-linecap round
    path 'M 80,86 A 82,82 0 1 0 176,86'
    fill '#3cc251' stroke '#0f3d6e' stroke-width 8 stroke-linejoin round
    path 'M 108,22 L 148,22 L 148,120 L 186,120 L 128,186 L 70,120 L 108,120 Z'" -depth 8 "$out"
}

for size in 16 32 48 256; do
  draw "$size" "$work/$size.png"
done
# Images without an alpha channel get a 1-bit mask: make every pixel fully opaque or transparent.
for size in 16 32 48; do
  convert "$work/$size.png" -channel A -threshold 50% +channel "$work/$size-mask.png"
done

# Without dates in the PNG chunks the output is the same on every run.
convert -define png:exclude-chunks=date,time \
  "$work/256.png" "$work/48.png" "$work/32.png" "$work/16.png" \
  \( "$work/48-mask.png" +dither -colors 255 -type PaletteAlpha \) \
  \( "$work/32-mask.png" +dither -colors 255 -type PaletteAlpha \) \
  \( "$work/16-mask.png" +dither -colors 255 -type PaletteAlpha \) \
  "$here/harlomyx.ico"

# ImageMagick writes every small icon image at 32 bits per pixel, so the 24-bit tray icon is put
# together here from two bottom-up BMP pixel arrays: the colours (transparent pixels black) and the
# AND mask (1 = transparent). Both arrays already have the 4-byte row padding that an icon needs.
le16() {  # the bytes of a 16-bit little-endian number
  local escaped
  escaped=$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)))
  printf '%b' "$escaped"
}
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
pixels() {  # the pixel array of BMP file $1
  local offset
  offset=$(od -An -tu4 -j10 -N4 "$1" | tr -d ' ')
  tail -c +$((offset + 1)) "$1"
}
convert "$work/16-mask.png" -background black -alpha remove -alpha off -type TrueColor \
  BMP3:"$work/tray-xor.bmp"
convert "$work/16-mask.png" -alpha extract -negate -type bilevel BMP3:"$work/tray-and.bmp"
# The mask's palette must be black (0) then white (1), white standing for transparent.
palette=$(od -An -tx1 -j54 -N8 "$work/tray-and.bmp" | tr -d ' \n')
if [ "$palette" != 00000000ffffff00 ]; then
  echo "make-icons: unexpected mask palette $palette" >&2
  exit 1
fi
pixels "$work/tray-xor.bmp" > "$work/xor.bin"
pixels "$work/tray-and.bmp" > "$work/and.bin"
xor_size=$(stat -c %s "$work/xor.bin")
and_size=$(stat -c %s "$work/and.bin")
if [ "$xor_size" -ne 768 ] || [ "$and_size" -ne 64 ]; then
  echo "make-icons: unexpected tray image sizes $xor_size and $and_size" >&2
  exit 1
fi
bytes=$((40 + xor_size + and_size))
{
  le16 0; le16 1; le16 1                                  # ICONDIR: reserved, type icon, 1 image
  printf '\x10\x10\x00\x00'; le16 1; le16 24; le32 "$bytes"; le32 22   # ICONDIRENTRY
  le32 40; le32 16; le32 32; le16 1; le16 24; le32 0; le32 $((xor_size + and_size))
  le32 0; le32 0; le32 0; le32 0                          # BITMAPINFOHEADER (height = 2 x 16)
  cat "$work/xor.bin" "$work/and.bin"
} > "$here/tray.ico"

ls -l "$here/harlomyx.ico" "$here/tray.ico"

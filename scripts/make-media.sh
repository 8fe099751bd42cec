#!/usr/bin/env bash
# Draws the launcher's own pictures: the community's crest (logo), the window and file icons made
# from it, and the slow dark background film. The outputs are committed; run this again only to
# change them. Needs ImageMagick 6 (convert) and ffmpeg with libx264.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
assets=$top/frontend/src/assets
resources=$top/shell/resources
mkdir -p "$assets" "$resources"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

width=784
height=747
shield='M 112,64 L 672,64 L 672,352 C 672,540 524,636 392,708 C 260,636 112,540 112,352 Z'
inner='M 146,98 L 638,98 L 638,352 C 638,516 510,602 392,668 C 274,602 146,516 146,352 Z'

# The crest: a gold shield, a dark field inside it, a thin gold rim and a stylised Q drawn from
# plain shapes, so that the picture does not depend on the fonts of the machine.
convert -size ${width}x${height} xc:black -fill white -draw "path '$shield'" "$work/outer-mask.png"
convert -size ${width}x${height} xc:black -fill white -draw "path '$inner'" "$work/inner-mask.png"
convert -size ${width}x${height} gradient:'#f4dc82'-'#7a5a10' "$work/gold.png"
convert -size ${width}x${height} gradient:'#3a3020'-'#120f0a' "$work/field.png"
convert "$work/gold.png" "$work/outer-mask.png" -alpha off -compose CopyOpacity -composite "$work/outer.png"
convert "$work/field.png" "$work/inner-mask.png" -alpha off -compose CopyOpacity -composite "$work/inner.png"
convert -size ${width}x${height} xc:black -stroke white -fill none \
    -strokewidth 34 -draw 'circle 392,350 392,196' \
    -strokewidth 38 -draw 'line 430,420 540,560' \
    -strokewidth 6 -draw "path 'M 166,118 L 618,118 L 618,352 C 618,500 500,582 392,644 C 284,582 166,500 166,352 Z'" \
    -fill white -stroke none -draw 'polygon 392,150 404,172 392,194 380,172' \
    "$work/letter-mask.png"
convert -size ${width}x${height} gradient:'#fff0a8'-'#b88a1c' "$work/letter-gold.png"
convert "$work/letter-gold.png" "$work/letter-mask.png" -alpha off -compose CopyOpacity -composite "$work/letter.png"
convert "$work/outer.png" "$work/inner.png" -compose Over -composite \
    "$work/letter.png" -compose Over -composite \
    -define png:color-type=6 -strip "PNG32:$assets/logo.png"

# Icons: the crest centred on a transparent square, so the corners and the top row stay clear.
convert "$assets/logo.png" -background none -resize 232x232 -gravity center -extent 256x256 \
    -depth 8 "rgba:$resources/icon-256.rgba"
convert "$assets/logo.png" -background none -resize 116x116 -gravity center -extent 128x128 \
    -strip "PNG32:$resources/icon-128.png"
size=$(stat -c %s "$resources/icon-256.rgba")
[[ $size -eq 262144 ]] || { echo "icon-256.rgba has $size bytes" >&2; exit 1; }

# The background film: slow dark gradients drifting under a vignette, no sound track. Its content
# is smooth, so a high constant rate factor keeps the file small.
seconds=${MEDIA_SECONDS:-30}
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "gradients=s=1920x1080:r=24:d=${seconds}:n=5:speed=0.0025:seed=1207:c0=0x100d08:c1=0x54401e:c2=0x161109:c3=0x6a4f24:c4=0x1c160e" \
    -vf 'vignette=angle=PI/4,format=yuv420p' \
    -c:v libx264 -preset slow -crf 30 -threads 4 -pix_fmt yuv420p -movflags +faststart -an \
    "$assets/background.mp4"
echo "made $assets/logo.png, $assets/background.mp4, $resources/icon-256.rgba, $resources/icon-128.png"

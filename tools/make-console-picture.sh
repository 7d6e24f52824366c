#!/usr/bin/env bash
# Draws the picture of ConsoleWindow (708x514) into src/console/console.jpg.
# Run it once after changing the picture; the JPEG is committed and built into the client.
set -euo pipefail
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
light=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
convert -size 708x514 gradient:'#1d3b2a'-'#5f9e6e' \
    -fill 'rgba(255,255,255,0.07)' -draw 'circle 560,140 560,380' -draw 'circle 120,430 120,560' \
    -fill white -font "$font" -pointsize 48 -gravity northwest -annotate +56+180 'TaoLinShe' \
    -fill '#d7eedc' -font "$light" -pointsize 20 -annotate +60+248 'Members console' \
    -quality 88 -strip src/console/console.jpg

#!/usr/bin/env bash
# Draws the start-up picture of SplashWindow (602x592) into src/app/splash.png.
# Run it once after changing the picture; the PNG is committed and built into the client.
set -euo pipefail
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
light=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
convert -size 602x592 gradient:'#16324f'-'#3d7ea6' \
    -fill 'rgba(255,255,255,0.08)' -draw 'circle 470,120 470,330' -draw 'circle 90,470 90,620' \
    -fill white -font "$font" -pointsize 54 -gravity northwest -annotate +48+170 'TaoLinShe' \
    -fill '#cfe3f1' -font "$light" -pointsize 22 -annotate +52+245 'Member management client' \
    -fill '#cfe3f1' -pointsize 16 -annotate +52+520 'Starting...' \
    -depth 8 -strip src/app/splash.png

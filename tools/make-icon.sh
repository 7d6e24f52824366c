#!/usr/bin/env bash
# Draws the client's icon: packaging/icons/taolinshe.svg and its PNGs at 48, 64, 128 and
# 256 px (rsvg-convert, Debian librsvg2-bin). A grove of three pines on a clay hill, in the
# splash picture's blues. Run it once after changing the drawing; the files are committed
# and installed with the client.
set -euo pipefail
cd "$(dirname "$0")/.."
out=packaging/icons
mkdir -p "$out"
# A pine: three tiers narrowing upwards on a trunk, drawn around x=0 with its foot at y=0.
pine='<path d="M -5 0 h 10 v -14 h 22 l -17 -22 h 12 l -15 -20 h 9 l -16 -22 l -16 22 h 9 l -15 20 h 12 l -17 22 h 22 z"/>'
cat > "$out/taolinshe.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#16324f"/>
      <stop offset="1" stop-color="#3d7ea6"/>
    </linearGradient>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="44" fill="url(#sky)"/>
  <circle cx="184" cy="72" r="22" fill="#f4d58d"/>
  <g fill="#ffffff">
    <g transform="translate(128 188) scale(1.55)">$pine</g>
    <g transform="translate(72 196) scale(1.1)" fill-opacity="0.85">$pine</g>
    <g transform="translate(186 198) scale(1.0)" fill-opacity="0.85">$pine</g>
  </g>
  <path d="M 8 204 Q 128 168 248 204 V 204 Q 248 248 204 248 H 52 Q 8 248 8 204 Z" fill="#b5653a"/>
</svg>
SVG
for size in 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$out/taolinshe.svg" -o "$out/taolinshe-$size.png"
done

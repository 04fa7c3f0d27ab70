#!/bin/bash
# Regenerates Lumivane's built-in artwork (splash, about-box logo, program
# icon, hand cursor) into this script's own folder.  Needs ImageMagick 6
# (`convert`) and the DejaVu fonts.  Random sources use fixed seeds and no
# metadata or time stamps are written, so reruns give identical files.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

FONTS=/usr/share/fonts/truetype/dejavu
SANS=$FONTS/DejaVuSans.ttf
BOLD=$FONTS/DejaVuSans-Bold.ttf
im() { convert -limit thread 1 "$@"; }
PNG=(-strip -define png:exclude-chunks=date,time)

# --- splash.jpg, 340x243 -------------------------------------------------------
# Blue sky plus plasma clouds (flipped so they gather low, leaving the top clear
# for the small line).  The window shows only the top-left 335x239 pixels, so
# the text is laid out on a layer of exactly that size to stay centred in what
# is really seen.  Text gets a soft dark-blue shadow so it reads over clouds.
im -size 340x243 gradient:'#1d5fb4'-'#bfe3fb' \
   \( -size 340x243 -seed 7 plasma:fractal -colorspace gray -blur 0x3 \
      -auto-level -level 55%,92% -flip \) \
   \( -size 340x243 xc:white \) +swap -compose over -composite \
   \( -size 335x239 xc:none -fill '#0a2450' \
      -font "$SANS" -pointsize 13 -gravity north  -annotate +1+15 'Quorvin presents' \
      -font "$BOLD" -pointsize 52 -gravity center -annotate +2+3  'Lumivane' \
      -channel A -blur 0x2 -evaluate multiply 0.8 +channel -fill white \
      -font "$SANS" -pointsize 13 -gravity north  -annotate +0+14 'Quorvin presents' \
      -font "$BOLD" -pointsize 52 -gravity center -annotate +0+0  'Lumivane' \) \
   -gravity northwest -composite -strip -quality 90 splash.jpg

# --- logo.jpg, 140x180 ---------------------------------------------------------
# A sun behind a lens ring over a night-blue gradient, with the maker's name.
# Drawn four times larger and scaled down so the curves come out smooth.
RAYS=$(awk 'BEGIN { for (i = 0; i < 12; i++) { a = i * atan2(0, -1) / 6
    printf "line %.1f,%.1f %.1f,%.1f ", 280 + 176 * cos(a), 288 + 176 * sin(a),
                                       280 + 224 * cos(a), 288 + 224 * sin(a) } }')
im -size 560x720 gradient:'#0d1b3d'-'#2a5c8f' \
   \( -size 288x288 -define gradient:center=120,110 -define gradient:radii=170,170 \
      radial-gradient:'#fff8d0'-'#f08418' \
      \( -size 288x288 xc:black -fill white -draw 'circle 144,144 144,1' \) \
      -alpha off -compose copy_opacity -composite \) \
   -compose over -geometry +136+144 -composite \
   -fill none -stroke '#ffc847' -strokewidth 20 -draw "stroke-linecap round $RAYS" \
   -stroke 'rgba(255,255,255,0.6)' -strokewidth 6 -draw 'circle 280,288 280,172' \
   -stroke none -fill '#ffc847' -draw 'roundrectangle 150,560 410,568 4,4' \
   -font "$BOLD" -pointsize 88 -fill white -gravity south -annotate +0+40 'Quorvin' \
   -resize 25% -strip -quality 90 logo.jpg

# --- lumivane.png (32x32) and lumivane-256.png ---------------------------------
# A framed landscape on a dark rounded tile.  Every edge sits on the 8-pixel
# grid of the large drawing, so a plain box reduction gives crisp 32x32 pixels.
im -size 256x256 xc:none -fill '#1f2b3e' -draw 'roundrectangle 8,8 247,247 40,40' \
   -fill '#f4f1e8' -draw 'roundrectangle 32,48 223,207 10,10' \
   \( -size 160x128 gradient:'#2f7fd8'-'#bfe3fb' \
      -fill '#ffd23f' -draw 'circle 118,36 118,14' \
      -fill '#7a8fa6' -draw 'polygon 58,128 110,60 160,118 160,128' \
      -fill '#2f8a4f' -draw 'polygon 0,128 0,106 48,48 106,128' \) \
   -geometry +48+64 -composite -depth 8 "${PNG[@]}" lumivane-256.png
im lumivane-256.png -filter box -resize 32x32 -colors 256 "${PNG[@]}" png8:lumivane.png

# --- the desktop's icon theme: ../dist/icons/hicolor/NxN/apps/<app id>.png ----
# The same drawing at the sizes menus and docks ask for.  Sizes that divide
# 256 evenly use the box filter like the 32x32 above; the others need a
# smoothing one.
APPID=org.example.quorvin.Lumivane
for size in 16 22 24 32 48 64 128 256; do
  dir=../dist/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  if ((256 % size == 0)); then filter=box; else filter=triangle; fi
  im lumivane-256.png -filter "$filter" -resize "${size}x${size}" -depth 8 "${PNG[@]}" "$dir/$APPID.png"
done

# --- hand.png, 32x32 cursor ----------------------------------------------------
# X = black, o = white, . = transparent.  The tip of the index finger is the
# hot spot (5,0), so the single black pixel in the top row must stay there.
HAND='
.....X..........................
....XoX.........................
...XoooX........................
...XoooX........................
...XoooX........................
...XoooX........................
...XoooX........................
...XoooXXXX.....................
...XoooXoooXXXX.................
...XoooXoooXoooXXX..............
...XoooXoooXoooXoooX............
.XXXoooXoooXoooXoooX............
XoooXooooooooooooooX............
XooooXoooooooooooooX............
.XoooooooooooooooooX............
.XoooooooooooooooooX............
..XooooooooooooooooX............
..XooooooooooooooooX............
...XoooooooooooooooX............
...XoooooooooooooooX............
....XoooooooooooooX.............
....XoooooooooooooX.............
....XoooooooooooooX.............
....XXXXXXXXXXXXXXX.............
................................
................................
................................
................................
................................
................................
................................
................................'
# The grid is already an XPM body; wrap it and let ImageMagick read it.
{ printf '/* XPM */\nstatic char *hand[] = {\n"32 32 3 1",\n'
  printf '". c None",\n"X c #000000",\n"o c #FFFFFF",\n'
  sed -n 's/.\+/"&",/p' <<<"$HAND"
  printf '};\n'; } | im xpm:- "${PNG[@]}" hand.png

#!/usr/bin/env bash
# Refreshes the README's screenshots in docs/screenshots/ from the ones the
# end-to-end test keeps of the real program (build/tests/e2e/e2e-shots/, one
# per case and step; run the test first).  A dialog is cut out of its
# 1024 x 768 screen with a margin of what lies behind it: its box is found as
# the area of the dialogs' background grey.  Everything is stored as small
# palette PNGs without metadata.  Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=build/tests/e2e/e2e-shots
out=docs/screenshots
grey='rgb(239,239,239)'
margin=24
mkdir -p "$out"
PNG=(-strip -define png:exclude-chunks=date,time)

# The whole show, at half size.
show() {
  convert "$shots/$1" -filter triangle -resize 50% -colors 256 "${PNG[@]}" "png8:$out/$2"
}

# The dialogs' box (and those of any dialog beneath) with the margin round it.
dialog() {
  local src=$shots/$1 w h x y
  read -r w h x y < <(convert "$src" -fill black +opaque "$grey" -trim \
                        -format '%w %h %X %Y\n' info: | tr -d '+')
  [[ -n ${w:-} && $w -gt 1 ]] || { echo "no dialog found in $src" >&2; return 1; }
  x=$((x > margin ? x - margin : 0))
  y=$((y > margin ? y - margin : 0))
  convert "$src" -crop "$((w + 2 * margin))x$((h + 2 * margin))+$x+$y" +repage \
    -colors 256 "${PNG[@]}" "png8:$out/$2"
}

show aboutBoxOpensFromSetup-show.png show.png
dialog firstRunWalksThroughDialogs-OK__the_show__Escape-chooser-in-pics.png chooser.png
dialog aboutBoxOpensFromSetup-setup.png setup.png
dialog aboutBoxOpensFromSetup-about.png about.png
dialog helpStaysOpenOnEscape-H-after-escape.png help.png
dialog "$(cd "$shots" && ls deletionAsksFirst-*-question.png | head -n1)" delete.png
ls -l "$out"

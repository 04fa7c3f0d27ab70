#!/usr/bin/env bash
# Tries the Debian package on a clean Debian 12: a minimal bookworm root made
# by debootstrap from Debian's own packages, the package installed there with
# `apt install ./lumivane_*.deb`, then the program started on a private Xvfb,
# first as `lumivane` and then through its menu entry (`gio launch`, which
# runs the entry's Exec line), each time judged by its window and a
# screenshot.  Needs root, debootstrap and the network, and takes minutes,
# so it is run by hand, not by the tests:
#   tools/try-package-in-chroot.sh build/lumivane_1.0.35-1_amd64.deb ROOT [OUT]
# ROOT is made when it does not exist yet; the screenshots go to OUT
# (default: ROOT/../shots).  Remove ROOT afterwards (it holds /proc only
# while this runs).
set -euo pipefail

deb=$(readlink -f "$1")
root=$(readlink -m "$2")
out=$(readlink -m "${3:-$root/../shots}")
mirror=http://deb.debian.org/debian
user_id=4242        # a user of its own, so the one-show-per-user lock is its own
display=:47

[[ -d $root/etc ]] || debootstrap --variant=minbase bookworm "$root" "$mirror"
mkdir -p "$out"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
cp "$(dirname "$0")/../resources/splash.jpg" "$root/tmp/sky.jpg"
cp "$(dirname "$0")/../resources/logo.jpg" "$root/tmp/logo.jpg"

cat >"$root/tmp/try.sh" <<SCRIPT
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 DISPLAY=$display
cd /tmp
apt-get update -q
echo "=== apt install ./$(basename "$deb")"
apt install -y ./$(basename "$deb")
dpkg -s lumivane | grep -E '^(Status|Version|Depends|Recommends):'
echo "=== tools for the check: a display and a launcher"
apt-get install -y -q --no-install-recommends xvfb x11-apps xdotool libglib2.0-bin >/dev/null
id viewer >/dev/null 2>&1 || useradd -m -u $user_id viewer
install -d -o viewer -g viewer /home/viewer/Pictures
install -o viewer -g viewer -m 644 /tmp/sky.jpg /tmp/logo.jpg /home/viewer/Pictures/
Xvfb $display -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=\$!
prog=
trap 'kill \$prog \$xvfb 2>/dev/null || true' EXIT
sleep 2
as_viewer() { runuser -u viewer -- env HOME=/home/viewer DISPLAY=$display "\$@"; }

# Waits up to 90 s (a first start builds the font cache) for a window named \$1; prints its id.
wait_window() {
  local i id
  for i in \$(seq 1 180); do
    id=\$(xdotool search --name "^\$1\\\$" 2>/dev/null | head -n1 || true)
    if [[ -n \$id ]]; then echo "\$id"; return 0; fi
    sleep 0.5
  done
  return 1
}
shot() { xwd -root -silent -display $display >"/tmp/\$1.xwd"; }

echo "=== lumivane from the shell, first run"
as_viewer lumivane >/tmp/lumivane.log 2>&1 &
prog=\$!
chooser=\$(wait_window "Lumivane Directory") || { cat /tmp/lumivane.log; exit 1; }
prog=\$(xdotool getwindowpid \$chooser)
echo "folder chooser window \$chooser: \$(xdotool getwindowgeometry \$chooser | tr '\n' ' ')"
shot 1-chooser
xdotool windowfocus --sync \$chooser key Return
setup=\$(wait_window "Lumivane Setup") && {
  echo "setup dialog window \$setup"
  shot 2-setup
  xdotool windowfocus --sync \$setup key Return
  sleep 6
  echo "windows now: \$(xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname \$w; done | tr '\n' ';')"
  shot 3-show
} || echo "no setup dialog after Enter in the chooser"
kill \$prog; while kill -0 \$prog 2>/dev/null; do sleep 0.2; done; prog=
cat /tmp/lumivane.log

echo "=== lumivane through its menu entry"
desktop=/usr/share/applications/org.example.quorvin.Lumivane.desktop
grep -E '^(Exec|Icon)=' \$desktop
as_viewer gio launch \$desktop >/tmp/gio.log 2>&1 || { cat /tmp/gio.log; exit 1; }
chooser=\$(wait_window "Lumivane Directory") || { cat /tmp/gio.log; exit 1; }
echo "folder chooser window \$chooser from the menu entry, process: \$(pgrep -a -u viewer lumivane)"
shot 4-menu-entry
prog=\$(xdotool getwindowpid \$chooser)
echo "=== done"
SCRIPT

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /tmp/try.sh
for f in "$root"/tmp/*.xwd; do
  convert "xwd:$f" "$out/$(basename "$f" .xwd).png"
done
ls -l "$out"

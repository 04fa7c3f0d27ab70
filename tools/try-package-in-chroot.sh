#!/usr/bin/env bash
# Tries the Debian package on a clean Debian 12: a minimal bookworm root made
# by debootstrap from Debian's own packages, the package installed there with
# `apt install ./lumivane_*.deb`, then the program started on a private Xvfb,
# first as `lumivane` and then through its menu entry (`gio launch`, which
# runs the entry's Exec line), each time judged by its window and a
# screenshot; last, "Open with" on a .jpeg in a folder of its own (gio
# launch of the entry on that file) must show it.  With the file manager
# pcmanfm installed beside it, a folder must still open in pcmanfm
# (`xdg-mime query default inode/directory`).  The first run walks through
# the folder chooser and the setup dialog and ends with Escape; the settings must then be in the user's
# ~/.config/lumivane/ (an installed program never writes beside itself), and
# the next starts must go straight back to the show and count their runs.
# The root has no session bus, as on many plain X11 logins: the program must
# say nothing about it, and the X server's own screen saver must still stay
# off while the show runs (and come on when it is paused).  Needs root,
# debootstrap and the network, and takes minutes, so it is run by hand, not
# by the tests:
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
# Nothing from an earlier try may pass for this one's.
rm -f "$root"/tmp/*.xwd "$root/tmp/resume-expected"
cp "$deb" "$root/tmp/"
# Pictures that cannot be mistaken for one another, nor for the splash (a
# sky): a plain colour each, named in their show order, so that a screenshot
# tells which one is on the screen.
pictures=(1-red.jpg 2-green.jpg 3-blue.jpg)
colours=('rgb(220,40,40)' 'rgb(40,200,40)' 'rgb(40,80,230)')
for i in 0 1 2; do
  convert -size 640x480 "xc:${colours[i]}" "$root/tmp/${pictures[i]}"
done
# A photo as cameras name it, for "Open with" in a folder of its own.
convert -size 640x480 'xc:rgb(230,220,40)' "$root/tmp/photo.jpeg"

cat >"$root/tmp/try.sh" <<SCRIPT
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 DISPLAY=$display
cd /tmp
apt-get update -q
echo "=== apt install ./$(basename "$deb")"
apt install -y ./$(basename "$deb")
dpkg -s lumivane | grep -E '^(Status|Version|Depends|Recommends):'
echo "=== tools for the check: a display, a launcher and a file manager"
apt-get install -y -q --no-install-recommends xvfb x11-apps x11-xserver-utils xdotool libglib2.0-bin pcmanfm >/dev/null
dpkg -s pcmanfm xdg-utils | grep -E '^(Package|Version):'
# "Open with" in a file manager comes from the MIME cache that the package's
# install brings up to date: Lumivane must be offered for each kind of
# picture it shows, and a folder must stay the file manager's.
echo "=== Open with"
for type in image/jpeg image/bmp image/gif; do
  offered=\$(gio mime \$type 2>&1)
  grep -q org.example.quorvin.Lumivane.desktop <<<"\$offered" || { echo "\$type: not offered"; echo "\$offered"; exit 1; }
  echo "\$offered"
done
offered=\$(gio mime inode/directory 2>&1)
echo "\$offered"
! grep -q org.example.quorvin.Lumivane.desktop <<<"\$offered" || { echo "Lumivane is offered for folders"; exit 1; }
id viewer >/dev/null 2>&1 || useradd -m -u $user_id viewer
folders=\$(runuser -u viewer -- env HOME=/home/viewer xdg-mime query default inode/directory)
echo "xdg-mime query default inode/directory: \$folders"
[[ \$folders == pcmanfm.desktop ]] || { echo "a folder does not open in pcmanfm"; exit 1; }
# A root used before keeps its user: the first run must be a first run again.
rm -rf /home/viewer/.config /home/viewer/Pictures
install -d -o viewer -g viewer /home/viewer/Pictures
install -o viewer -g viewer -m 644 ${pictures[*]/#//tmp/} /home/viewer/Pictures/
# What a login would give the user: a private runtime folder, and no session
# bus (nothing here starts one).
install -d -o viewer -g viewer -m 700 /run/user/$user_id
Xvfb $display -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=\$!
prog=
trap 'kill \$prog \$xvfb 2>/dev/null || true' EXIT
sleep 2
as_viewer() { runuser -u viewer -- env HOME=/home/viewer DISPLAY=$display XDG_RUNTIME_DIR=/run/user/$user_id "\$@"; }
[[ -z \${DBUS_SESSION_BUS_ADDRESS:-} ]] && echo "no session bus (DBUS_SESSION_BUS_ADDRESS unset)"

# Waits up to 90 s (a first start builds the font cache) for a window named \$1; prints its id.
wait_window() {
  local i id
  for i in \$(seq 1 180); do
    id=\$(xdotool search --onlyvisible --name "^\$1\\\$" 2>/dev/null | head -n1 || true)
    if [[ -n \$id ]]; then echo "\$id"; return 0; fi
    sleep 0.5
  done
  return 1
}
shot() { xwd -root -silent -display $display >"/tmp/\$1.xwd"; }
windows() { xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do xdotool getwindowname \$w; done | tr '\n' ';'; }

# Ends the show in window \$1 the way a user does, with Escape, which saves
# the settings; waits up to 20 s for the program to go.
escape_show() {
  local i
  xdotool windowfocus --sync \$1 key Escape
  for i in \$(seq 1 100); do
    kill -0 \$prog 2>/dev/null || { prog=; echo "ended by Escape"; return 0; }
    sleep 0.2
  done
  echo "still running 20 s after Escape; windows: \$(windows)"
  return 1
}
# Nothing at all on stdout and stderr: no word about the missing session bus.
silent() {
  if [[ -s \$1 ]]; then echo "the program wrote:"; cat "\$1"; return 1; fi
  echo "program output: none"
}
ini=/home/viewer/.config/lumivane/Lumivane.ini
runs() { sed -n 8p \$ini | tr -d '\r'; }
show_ini() { echo "\$ini:"; cat -n \$ini | tr -d '\r'; }

touch /tmp/before-first-run
echo "=== lumivane from the shell, first run"
as_viewer lumivane >/tmp/lumivane.log 2>&1 &
prog=\$!
chooser=\$(wait_window "Lumivane Directory") || { cat /tmp/lumivane.log; exit 1; }
prog=\$(xdotool getwindowpid \$chooser)
echo "folder chooser window \$chooser: \$(xdotool getwindowgeometry \$chooser | tr '\n' ' ')"
shot 1-chooser
xdotool windowfocus --sync \$chooser key Return
setup=\$(wait_window "Lumivane Setup") || { echo "no setup dialog after Enter in the chooser; windows: \$(windows)"; exit 1; }
echo "setup dialog window \$setup"
shot 2-setup
xdotool windowfocus --sync \$setup key Return
sleep 6
echo "windows now: \$(windows)"
shot 3-show
show=\$(wait_window "Lumivane") || exit 1
escape_show \$show
silent /tmp/lumivane.log

echo "=== the settings after Escape"
[[ -f \$ini ]] || { echo "no \$ini; files of the user:"; find /home/viewer; exit 1; }
echo "modes: \$(stat -c '%a %U %n' /home/viewer/.config /home/viewer/.config/lumivane \$ini | tr '\n' ';')"
[[ \$(stat -c %a /home/viewer/.config/lumivane) == 700 ]] || { echo "the settings folder is not private"; exit 1; }
# The program folder is root's; nothing may have appeared or changed there.
written=\$(find /usr/bin -newer /tmp/before-first-run)
[[ -z \$written ]] || { echo "written in /usr/bin: \$written"; exit 1; }
echo "nothing written in /usr/bin"
show_ini
before=\$(runs)
# The first line is the place in the show: the picture that was waiting,
# loaded but not yet shown, at Escape.  The next start goes on from there
# and passes over that one, so in folder order it shows the one after it.
pictures=(${pictures[*]})
resume=\${pictures[(\$(sed -n 1p \$ini | tr -d '\r') + 1) % \${#pictures[@]}]}
echo "the next start must show \$resume first"
echo "\$resume" >/tmp/resume-expected

echo "=== lumivane from the shell again: the show resumes"
as_viewer lumivane >/tmp/lumivane2.log 2>&1 &
prog=\$!
show=\$(wait_window "Lumivane") || { cat /tmp/lumivane2.log; exit 1; }
prog=\$(xdotool getwindowpid \$show)
# The first picture stays for 5 s from about when the window comes up.
shot 4-resume
echo "show window \$show: \$(xdotool getwindowgeometry \$show | tr '\n' ' '); windows: \$(windows)"
if xdotool search --onlyvisible --name "^Lumivane (Directory|Setup)\\\$" >/dev/null 2>&1; then
  echo "a dialog came up instead of the show"; exit 1
fi
# The X server's own screen saver now comes on after 3 s without input, as a
# black window over everything; while the show runs it must not.
as_viewer xset s 3 0
as_viewer xset s noblank
sleep 8
shot 5-running
# Paused, the show lets the screen saver have its way again: the screen
# must be black in this one, which shows that the one above could tell.
xdotool windowfocus --sync \$show key p
sleep 8
shot 6-paused
escape_show \$show
as_viewer xset s default
silent /tmp/lumivane2.log
show_ini
after=\$(runs)
echo "run count \$before -> \$after"
(( after > before )) || { echo "the run count did not go up"; exit 1; }

echo "=== lumivane through its menu entry"
desktop=/usr/share/applications/org.example.quorvin.Lumivane.desktop
grep -E '^(Exec|Icon)=' \$desktop
as_viewer gio launch \$desktop >/tmp/gio.log 2>&1 || { cat /tmp/gio.log; exit 1; }
show=\$(wait_window "Lumivane") || { cat /tmp/gio.log; exit 1; }
prog=\$(xdotool getwindowpid \$show)
echo "show window \$show from the menu entry, process: \$(pgrep -a -u viewer lumivane); windows: \$(windows)"
sleep 3
shot 7-menu-entry
escape_show \$show
silent /tmp/gio.log
echo "run count \$after -> \$(runs)"
(( \$(runs) > after )) || { echo "the run count did not go up"; exit 1; }

echo "=== Open with on a .jpeg"
install -d -o viewer -g viewer /home/viewer/Holiday
install -o viewer -g viewer -m 644 /tmp/photo.jpeg /home/viewer/Holiday/
as_viewer gio launch \$desktop /home/viewer/Holiday/photo.jpeg >/tmp/gio2.log 2>&1 || { cat /tmp/gio2.log; exit 1; }
echo "gio launch returned 0"
show=\$(wait_window "Lumivane") || { echo "no window"; cat /tmp/gio2.log; exit 1; }
prog=\$(xdotool getwindowpid \$show)
sleep 3
shot 8-open-with-jpeg
escape_show \$show
silent /tmp/gio2.log
echo "=== done"
SCRIPT

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /tmp/try.sh
for f in "$root"/tmp/*.xwd; do
  convert "xwd:$f" "$out/$(basename "$f" .xwd).png"
done
ls -l "$out"
# A picture on the screen is far from black; the screen saver's window is black.
brightness() { convert "$out/$1.png" -colorspace Gray -format '%[fx:mean]' info:; }
for shot in 3-show 4-resume 5-running 7-menu-entry 8-open-with-jpeg; do
  echo "$shot: mean brightness $(brightness $shot)"
  awk -v b="$(brightness $shot)" 'BEGIN { exit !(b > 0.02) }' || { echo "no picture in $shot"; exit 1; }
done
echo "6-paused: mean brightness $(brightness 6-paused)"
awk -v b="$(brightness 6-paused)" 'BEGIN { exit !(b < 0.005) }' || { echo "the screen saver did not come on while paused"; exit 1; }
# The plain colour in the middle of the screen names the picture shown there.
shown() {
  local rgb
  rgb=($(convert "$out/$1.png" -format '%[fx:int(255*p{512,384}.r)] %[fx:int(255*p{512,384}.g)] %[fx:int(255*p{512,384}.b)]' info:))
  if ((rgb[0] > 150 && rgb[1] < 100 && rgb[2] < 100)); then echo "${pictures[0]}"
  elif ((rgb[1] > 150 && rgb[0] < 100 && rgb[2] < 100)); then echo "${pictures[1]}"
  elif ((rgb[2] > 150 && rgb[0] < 100 && rgb[1] < 100)); then echo "${pictures[2]}"
  elif ((rgb[0] > 150 && rgb[1] > 150 && rgb[2] < 100)); then echo photo.jpeg
  else echo "no known picture (${rgb[*]})"; fi
}
for shot in 3-show 4-resume 5-running 7-menu-entry; do
  echo "$shot shows $(shown $shot)"
done
[[ $(shown 4-resume) == $(cat "$root/tmp/resume-expected") ]] || { echo "the show did not resume at its place"; exit 1; }
echo "8-open-with-jpeg shows $(shown 8-open-with-jpeg)"
[[ $(shown 8-open-with-jpeg) == photo.jpeg ]] || { echo "Open with on a .jpeg did not show it"; exit 1; }
echo "=== all checks passed"

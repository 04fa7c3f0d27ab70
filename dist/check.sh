#!/usr/bin/env bash
# Checks of what Lumivane installs, run by ctest:
#   check.sh man FILE                       the manual page formats without a warning
#   check.sh metainfo FILE SHOTS            the AppStream metadata is valid and each
#                                           screenshot it names is kept in SHOTS
#   check.sh install BUILD WORK APPID       `cmake --install` lays out exactly the
#                                           expected files, and they agree
#   check.sh deb BUILD WORK APPID BASE PREFIX
#                                           `cpack -G DEB` makes BASE_<arch>.deb with
#                                           the expected files, fields and Depends
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# The files below the prefix, in the order `sort` gives.
expected_files() {
  local appid=$1
  {
    echo bin/lumivane
    echo "share/applications/$appid.desktop"
    for size in 16 22 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/$appid.png"
    done
    echo share/doc/lumivane/changelog.Debian.gz
    echo share/doc/lumivane/copyright
    echo share/man/man1/lumivane.1.gz
    echo "share/metainfo/$appid.metainfo.xml"
  } | LC_ALL=C sort
}

check_man() {
  local page=$1 warnings
  # groff reports problems on stderr but still succeeds.
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed: $warnings"
  [[ -z $warnings ]] || fail "groff warns about $page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION ARGUMENTS OPTIONS 'EXIT STATUS' KEYS FILES; do
    grep -q "^\.SH $section\$" "$page" || fail "$page has no $section section"
  done
  grep -q 'XDG_CONFIG_HOME/lumivane/Lumivane.ini' "$page" || fail "$page does not say where the settings live"
  grep -q 'a second start while one runs' "$page" || fail "$page does not say that one show runs at a time"
}

check_metainfo() {
  local metainfo=$1 shots=$2 url n=0
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
  for url in $(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' "$metainfo"); do
    [[ -f $shots/$(basename "$url") ]] || fail "the screenshot $url is not in $shots"
    n=$((n + 1))
  done
  ((n > 0)) || fail "$metainfo shows no screenshot"
}

# What the desktop makes of the menu entry in ROOT, beside the entries of
# the file managers Debian users have (as their packages write them): a
# folder still opens in the file manager, whichever desktop asks (xdg-open
# and GIO both take the first entry of the MIME cache when the user has
# chosen none), and the pictures are offered to the show.
check_open_with() {
  local root=$1 appid=$2 work desktop got fm
  work=$(mktemp -d)
  mkdir -p "$work/share/applications" "$work/home" "$work/config"
  cp "$root/share/applications/$appid.desktop" "$work/share/applications/"
  local managers=('pcmanfm:File Manager PCManFM:pcmanfm'
                  'thunar:Thunar File Manager:thunar'
                  'org.gnome.Nautilus:Files:nautilus --new-window')
  for fm in "${managers[@]}"; do
    IFS=: read -r id name exec <<<"$fm"
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%U\nMimeType=inode/directory;\n' \
      "$name" "$exec" >"$work/share/applications/$id.desktop"
  done
  update-desktop-database "$work/share/applications"
  # Nothing of the machine's own: no user choice, no other program. GIO
  # offers only a program that it finds on the PATH.
  local env=(env -i PATH="$root/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config"
             XDG_DATA_HOME="$work/home" XDG_DATA_DIRS="$work/share")
  for desktop in LXDE XFCE GNOME X-Generic; do
    got=$("${env[@]}" XDG_CURRENT_DESKTOP=$desktop xdg-mime query default inode/directory)
    [[ $got != "$appid.desktop" && -n $got ]] ||
      fail "on $desktop, xdg-open opens a folder with '$got', not the file manager"
  done
  got=$("${env[@]}" gio mime inode/directory 2>&1)
  ! grep -q "$appid" <<<"$got" || fail "GIO offers the show for a folder: $got"
  for type in image/jpeg image/bmp image/gif; do
    got=$("${env[@]}" gio mime "$type" 2>&1)
    grep -q "^	$appid.desktop\$" <<<"$got" || fail "GIO does not offer the show for $type: $got"
  done
  rm -rf "$work"
}

# Checks that hold for an installed tree at ROOT (the prefix's contents).
check_tree() {
  local root=$1 appid=$2 size got
  [[ -x $root/bin/lumivane ]] || fail "bin/lumivane is not an executable"
  local desktop=$root/share/applications/$appid.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  grep -qx "Icon=$appid" "$desktop" || fail "the desktop entry's Icon is not $appid"
  grep -qx 'Exec=lumivane %f' "$desktop" || fail "the desktop entry does not start lumivane with a file"
  # "Open with" offers the program for what it shows, and the metadata
  # says the same.
  local type
  for type in image/jpeg image/bmp image/gif; do
    grep -qE "^MimeType=(.*;)?$type;" "$desktop" || fail "the desktop entry's MimeType lacks $type"
  done
  check_open_with "$root" "$appid"
  grep -qx 'StartupWMClass=Lumivane' "$desktop" || fail "the desktop entry does not name the windows' class"
  local metainfo=$root/share/metainfo/$appid.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
  grep -q "<id>$appid</id>" "$metainfo" || fail "the metainfo id is not $appid"
  grep -q "<launchable type=\"desktop-id\">$appid.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $appid.desktop"
  grep -q '<release version="1\.0\.35"' "$metainfo" || fail "the metainfo has no release 1.0.35"
  for type in image/jpeg image/bmp image/gif; do
    grep -q "<mediatype>$type</mediatype>" "$metainfo" || fail "the metainfo does not provide $type"
  done
  ! grep -q "<mediatype>inode/directory</mediatype>" "$metainfo" || fail "the metainfo provides folders"
  for size in 16 22 24 32 48 64 128 256; do
    got=$(identify -format '%m %wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/$appid.png")
    [[ $got == "PNG ${size}x${size}" ]] || fail "the ${size}x${size} icon is $got"
  done
  local page
  page=$(mktemp)
  gzip -dc "$root/share/man/man1/lumivane.1.gz" >"$page"
  check_man "$page"
  rm -f "$page"
}

check_install() {
  local build=$1 work=$2 appid=$3
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$work/root" >"$work/install.log"
  local got
  got=$(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  if [[ $got != "$(expected_files "$appid")" ]]; then
    diff <(expected_files "$appid") <(echo "$got") >&2 || true
    fail "the installed files differ from the expected ones (- expected, + installed)"
  fi
  check_tree "$work/root" "$appid"
  rm -rf "$work"
  echo "install layout OK"
}

check_deb() {
  local build=$1 work=$2 appid=$3 base=$4 prefix=$5
  local arch deb
  arch=$(dpkg --print-architecture)
  rm -rf "$work"
  mkdir -p "$work"
  cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  deb=$work/${base}_$arch.deb
  [[ -f $deb ]] || fail "cpack made $(ls "$work"/*.deb 2>/dev/null || echo nothing), not $deb"

  # Contents: the installed files under the prefix and nothing else, so no
  # test or benchmark program either.
  local rel=${prefix#/} got
  got=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
  if [[ $got != "$(expected_files "$appid" | sed "s|^|$rel/|")" ]]; then
    diff <(expected_files "$appid" | sed "s|^|$rel/|") <(echo "$got") >&2 || true
    fail "the package's files differ from the expected ones (- expected, + packed)"
  fi
  dpkg-deb -x "$deb" "$work/x"
  check_tree "$work/x/$rel" "$appid"

  # Fields.
  local field
  [[ $(dpkg-deb -f "$deb" Package) == lumivane ]] || fail "the package is not named lumivane"
  [[ $(dpkg-deb -f "$deb" Version) == "${base#lumivane_}" ]] || fail "the version is $(dpkg-deb -f "$deb" Version)"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "the architecture is not $arch"
  for field in Maintainer Description Section; do
    [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "the package has no $field"
  done
  [[ $(dpkg-deb -f "$deb" Description | wc -l) -gt 2 ]] || fail "the description has no long text"

  # Depends names the package of every shared library the program needs,
  # with a lowest version, as dpkg-shlibdeps works it out.
  local depends multiarch lib owner
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  [[ -n $depends ]] || fail "the package has no Depends"
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  local libs
  libs=$(readelf -d "$work/x/$rel/bin/lumivane" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [[ $libs == *libQt6Widgets.so.6* ]] || fail "the program does not link Qt Widgets? NEEDED: $libs"
  for lib in $libs; do
    owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n1 | cut -d: -f1) ||
      fail "no installed package holds $lib"
    [[ -n $owner ]] || fail "no installed package holds $lib"
    # dpkg-shlibdeps leaves the version off where every symbol used is as
    # old as the library's symbols file, as for libX11 and libXss.
    [[ ", $depends," =~ ,\ "$owner"(\ \(\>=\ [^\)]+\))?, ]] ||
      fail "Depends lacks $owner for $lib: $depends"
  done
  # The face the dialogs are laid out for comes with the program.
  [[ ", $depends," == *", fonts-liberation,"* ]] || fail "Depends lacks fonts-liberation: $depends"
  [[ -f $work/x/$rel/share/doc/lumivane/copyright ]] || fail "the package has no copyright file"

  # The program reads untrusted pictures: it is built hardened, as Debian
  # builds its own (lintian below sees relro, BIND_NOW, PIE and
  # _FORTIFY_SOURCE; the stack protector is seen here).
  local program=$work/x/$rel/bin/lumivane elf
  elf=$(readelf --dyn-syms --dynamic -W "$program")
  grep -q ' __stack_chk_fail@' <<<"$elf" || fail "the program is built without the stack protector"
  grep -q 'FLAGS.*BIND_NOW' <<<"$elf" || fail "the program is not linked with BIND_NOW"

  # Debian's own check of the package, with its pedantic and informational
  # tags. Left alone, on purpose:
  #   initial-upload-closes-no-bugs: the package is not uploaded to Debian,
  #     so there is no ITP bug for its first changelog entry to close.
  local lint
  lint=$(lintian --allow-root --pedantic --display-info --suppress-tags initial-upload-closes-no-bugs "$deb" 2>&1) ||
    fail "lintian finds fault with the package: $lint"
  [[ -z $lint ]] || fail "lintian finds fault with the package: $lint"
  rm -rf "$work/x" "$work/_CPack_Packages"
  echo "package $(basename "$deb") OK"
}

mode=${1:-}
shift || true
case $mode in
  man) check_man "$@" ;;
  metainfo) check_metainfo "$@" ;;
  install) check_install "$@" ;;
  deb) check_deb "$@" ;;
  *) fail "usage: check.sh man|metainfo|install|deb ..." ;;
esac

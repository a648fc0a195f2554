#!/usr/bin/env bash
# Checks the Debian package as a user and the distribution's tools meet it: unpacked into a
# scratch root (dpkg-deb -x), the program found there answers --version without a display and
# takes a snapshot from a test camera on a display of its own; lintian, desktop-file-validate, appstreamcli and
# hardening-check pass; the icons are the Windows icon's pictures; the debug symbols package
# holds the program's debug information.
#   tests/package/linux_package_test.sh PACKAGE_DIR     (scripts/package's build/packages)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:?usage: linux_package_test.sh PACKAGE_DIR}" && pwd)
id=com.quorve.CameraSnapshot
deb=$(ls "$packages"/camera-snapshot_*_amd64.deb)
ddeb=$(ls "$packages"/camera-snapshot-dbgsym_*_amd64.ddeb)
scratch=$(mktemp -d /tmp/camsnap-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=tests/package/package_checks.sh
. "$root/tests/package/package_checks.sh"

dest=$scratch/root
dpkg-deb -x "$deb" "$dest"
program=$dest/usr/bin/camera-snapshot
share=$dest/usr/share

# The package's fields: the libraries' packages computed from the program, the GStreamer
# plugins it loads by name and the image libraries it loads on first use listed.
depends() {
  local field
  field=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $field"
  for p in libqt6widgets6 libgstreamer1.0-0 libc6 gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
    libtiff6 libgif7 libjxr0; do
    grep -qE "(^|, )$p( |,|$)" <<<"$field" || { echo "missing: $p"; return 1; }
  done
}
check "Depends names the program's libraries and GStreamer plugins" depends

check "lintian reports no error or warning" \
  lintian --fail-on error,warning --tag-display-limit 0 "$deb"

installed_files() {
  for f in "$program" "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
    "$share/man/man1/camera-snapshot.1.gz" "$share/icons/hicolor/scalable/apps/$id.svg" \
    "$share/doc/camera-snapshot/copyright"; do
    [ -f "$f" ] || { echo "missing: ${f#"$dest"}"; return 1; }
  done
  [ -x "$program" ] || { echo "not executable: /usr/bin/camera-snapshot"; return 1; }
}
check "the program in /usr/bin, desktop entry, metainfo, manual page, icon, copyright" installed_files

check "desktop-file-validate passes" desktop-file-validate "$share/applications/$id.desktop"
check "appstreamcli validate passes" \
  appstreamcli validate --no-net --strict "$share/metainfo/$id.metainfo.xml"

# The names that tie the desktop entry, the icon and the software-centre data together.
names_match() {
  grep -qx "Icon=$id" "$share/applications/$id.desktop" || { echo "Icon= is not $id"; return 1; }
  grep -qx "Exec=camera-snapshot" "$share/applications/$id.desktop" || { echo "Exec= is not camera-snapshot"; return 1; }
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$share/metainfo/$id.metainfo.xml" ||
    { echo "the metainfo's launchable is not $id.desktop"; return 1; }
  # The screenshot is one of docs/.
  local shot
  shot=$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$share/metainfo/$id.metainfo.xml")
  if [ -z "$shot" ] || [ ! -f "$root/docs/$shot" ]; then
    echo "screenshot '$shot' is not in docs/"
    return 1
  fi
}
check "desktop entry, icon, metainfo and screenshot names agree" names_match

# The bitmap icons: each the Windows icon's picture of its size; the scalable one the same
# drawing (rendered at 256 pixels, only edge pixels may differ).
icons_match() {
  /usr/bin/python3 - "$share/icons/hicolor" "$root/app/windows/camera_snapshot.ico" "$scratch" <<'EOF'
import subprocess, sys
from PIL import Image, ImageChops
hicolor, ico, scratch = sys.argv[1:4]
name = "com.quorve.CameraSnapshot"
frames = {}
icon = Image.open(ico)
for size in icon.info["sizes"]:
    icon.size = size
    frames[size[0]] = icon.convert("RGBA")
bad = 0
for size in (16, 24, 32, 48, 256):
    png = Image.open(f"{hicolor}/{size}x{size}/apps/{name}.png").convert("RGBA")
    if png.size != (size, size) or ImageChops.difference(png, frames[size]).getbbox():
        print(f"{size}x{size}: not the icon file's {size}-pixel picture ({png.size})"); bad += 1
subprocess.run(["rsvg-convert", "-w", "256", "-h", "256", "-o", f"{scratch}/svg.png",
                f"{hicolor}/scalable/apps/{name}.svg"], check=True)
svg = Image.open(f"{scratch}/svg.png").convert("RGBA")
diff = ImageChops.difference(svg, frames[256])
off = sum(1 for p in diff.getdata() if max(p) > 32)
print(f"scalable: {off} of {256 * 256} pixels differ from the 256-pixel picture")
if off > 256 * 256 // 50:
    bad += 1
sys.exit(1 if bad else 0)
EOF
}
check "the icons are the Windows icon's pictures, 16 to 256 pixels and scalable" icons_match

check "hardening-check: PIE, stack protector, fortify, RELRO, BIND_NOW" \
  hardening-check --nocfprotection "$program"

libraries_found() {
  ! ldd "$program" | grep "not found"
}
check "every library of the program is found" libraries_found

# The debug symbols package holds the stripped program's debug information, by build id.
debug_info() {
  local build_id
  build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: //p')
  file "$program" | grep -q ", stripped" || { echo "the program is not stripped"; return 1; }
  dpkg-deb -x "$ddeb" "$scratch/dbgsym"
  local debug=$scratch/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
  [ -f "$debug" ] || { echo "no $debug"; return 1; }
  readelf -S "$debug" | grep -q debug_info || { echo "no debug_info in $debug"; return 1; }
}
check "the dbgsym package holds the program's debug information" debug_info

# The program from the scratch root answers --version without a display.
version_answer() {
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || { echo "exit $?: $out"; return 1; }
  [ "$out" = "camera-snapshot $(dpkg-deb -f "$deb" Version)" ] || { echo "'$out'"; return 1; }
}
check "the unpacked program answers --version without a display" version_answer

# The program from the scratch root takes a snapshot through its window from a test camera
# (its pictures go beside it there). Skipped where the machine's data directory exists, which
# the picture would go to.
snapshot() {
  "$root/scripts/with-x" "$root/scripts/take-snapshot" "$scratch/run" 1 "$dest/usr/bin" \
    -- "$program" --test-camera
}
if [ -d /srv/Quorve/Database ]; then
  echo "skipped: a snapshot from the unpacked program (/srv/Quorve/Database exists)"
else
  check "the unpacked program takes a snapshot from a test camera" snapshot
fi

checks_done "linux package"

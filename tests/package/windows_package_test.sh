#!/usr/bin/env bash
# Checks the Windows packages: the .zip holds the stripped program (its debug information in
# the -debug.zip), the virtual camera and the README; the installer, under Wine in a prefix of
# its own, installs silently for the whole machine (64-bit Program Files, the Start menu of all
# users, an uninstall entry), the installed program answers --version and takes a snapshot from
# the virtual camera,
# the virtual camera registers as the README says, and a silent uninstall leaves nothing of it
# behind (files, folder, shortcut, uninstall entry, registry) but the user's pictures; a newer
# version replaces the installed one and an older one is refused.
# Run on a display with a window manager (scripts/with-x).
#   tests/package/windows_package_test.sh PACKAGE_DIR     (scripts/package's build/packages)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(cd "${1:?usage: windows_package_test.sh PACKAGE_DIR}" && pwd)
zips=("$packages"/camera-snapshot-*-windows-x64.zip)
zip=${zips[0]}
debug_zip=${zip%.zip}-debug.zip
msi=${zip%.zip}.msi
top=$(basename "${zip%.zip}")
version=${top#camera-snapshot-}
version=${version%-windows-x64}
scratch=$(mktemp -d /tmp/camsnap-msi.XXXXXX)
# Without winemenubuilder: Wine would copy the Start menu entry into the machine user's own menus
# (~/.local/share/applications).
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  set +e
  wineserver -k >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=tests/package/package_checks.sh
. "$root/tests/package/package_checks.sh"

zip_contents() {
  local listed expected
  listed=$(unzip -Z1 "$zip" | sort)
  expected=$(printf '%s\n' "$top/README.txt" "$top/camera-snapshot.exe" "$top/camera-snapshot.com" \
    "$top/virtual_camera.dll" | sort)
  [ "$listed" = "$expected" ] || { echo "listed:"; echo "$listed"; return 1; }
  unzip -q "$zip" -d "$scratch/zip"
  grep -q $'regsvr32 virtual_camera.dll\r$' "$scratch/zip/$top/README.txt" ||
    { echo "README.txt: no regsvr32 line with Windows line ends"; return 1; }
}
check "the .zip holds the program and its console twin, the virtual camera and the README" zip_contents

stripped() {
  local f sections
  for f in camera-snapshot.exe camera-snapshot.com virtual_camera.dll; do
    sections=$(x86_64-w64-mingw32-objdump -h "$scratch/zip/$top/$f")
    ! grep -q '\.debug_' <<<"$sections" || { echo "$f has debug sections"; return 1; }
    grep -q '\.gnu_debuglink' <<<"$sections" || { echo "$f does not name its debug file"; return 1; }
  done
  echo "camera-snapshot.exe: $(stat -c %s "$scratch/zip/$top/camera-snapshot.exe") bytes"
  unzip -q "$debug_zip" -d "$scratch/debug"
  for f in camera-snapshot.exe camera-snapshot.com virtual_camera.dll; do
    x86_64-w64-mingw32-objdump -h "$scratch/debug/$f.debug" | grep -q '\.debug_info' ||
      { echo "$f.debug holds no debug information"; return 1; }
  done
}
check "the shipped files are stripped, their debug information in the -debug.zip" stripped

# A prefix of Wine's defaults; its server and services started detached from our output.
mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1 &
wine wineboot </dev/null >/dev/null 2>&1

drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Camera snapshot"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Camera snapshot.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
msi_path=$(winepath -w "$msi")
# What the prefix holds before the install, to compare with what is left after the uninstall
# (Wine's temporary files, the user's pictures and Windows Installer's own cache folder aside;
# what the cache holds is compared).
listing() {
  find "$drive_c" -path "$drive_c/users/*/Temp" -prune -o -path "$drive_c/windows/temp" -prune \
    -o -path "$drive_c/Quorve" -prune -o -path "$drive_c/windows/Installer" -o -print | sort
}
listing >"$scratch/before"
uninstall_entry() {
  wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | grep -A20 -i "DisplayName *REG_SZ *Camera snapshot$"
}

check "msiexec /i /qn installs" wine msiexec /i "$msi_path" /qn
installed_files() {
  local f
  for f in camera-snapshot.exe camera-snapshot.com virtual_camera.dll README.txt; do
    [ -f "$installed/$f" ] || { echo "missing: Program Files/Camera snapshot/$f"; return 1; }
  done
  ! find "$drive_c/Program Files (x86)" -iname '*camera*' | grep . || { echo "files in Program Files (x86)"; return 1; }
}
check "the files are in Program Files (64-bit), not Program Files (x86)" installed_files
start_menu() {
  [ -f "$shortcut" ] || { echo "no shortcut in the Start menu of all users"; return 1; }
  ! find "$drive_c/users" -iname 'Camera snapshot.lnk' | grep . || { echo "a shortcut of one user"; return 1; }
}
check "the Start menu of all users has the shortcut" start_menu
entry_present() {
  local entry
  entry=$(uninstall_entry) || { echo "no uninstall entry"; return 1; }
  grep -q "DisplayVersion *REG_SZ *$version$" <<<"$entry" || { echo "$entry"; return 1; }
}
check "the uninstall entry names the product and its version" entry_present

# The installed program answers --version in a console (the .com, as "camera-snapshot" typed
# there finds it), and the windows program through cmd /c.
version_answer() {
  local program out
  for program in camera-snapshot camera-snapshot.exe; do
    out=$(cd "$installed" && wine cmd /c "$program" --version </dev/null | tr -d '\r') ||
      { echo "$program --version failed: $out"; return 1; }
    [ "$out" = "camera-snapshot $version" ] || { echo "$program --version: '$out'"; return 1; }
  done
}
check "the installed program answers --version" version_answer

# The installed program, started as its shortcut starts it, takes a snapshot from the virtual
# camera beside it into the data directory.
mkdir -p "$drive_c/Quorve/Database"
snapshot() {
  (cd "$installed" && "$root/scripts/take-snapshot" "$scratch/run" 0 "$drive_c/Quorve/Database/images" \
    -- wine "C:\\Program Files\\Camera snapshot\\camera-snapshot.exe" --test-camera)
}
check "the installed program takes a snapshot from the virtual camera" snapshot

# The README's registration of the virtual camera, and its removal.
cameras() { wine reg query 'HKCR\CLSID\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\Instance' /s 2>/dev/null | tr -d '\r'; }
registration() {
  wine regsvr32 /s "C:\\Program Files\\Camera snapshot\\virtual_camera.dll" || { echo "regsvr32 failed"; return 1; }
  cameras | grep -q "FriendlyName *REG_SZ *Virtual Camera$" || { echo "not registered"; return 1; }
  wine regsvr32 /u /s "C:\\Program Files\\Camera snapshot\\virtual_camera.dll" || { echo "regsvr32 /u failed"; return 1; }
  ! cameras | grep -q "Virtual Camera" || { echo "still registered"; return 1; }
}
check "the installed virtual camera registers and unregisters as the README says" registration

# An upgrade: the same files as the next version (patch + 1), made with the build's installer
# source, replace the installed version (one uninstall entry, the new version's); installing the
# older one again is refused.
next_version=${version%.*}.$((${version##*.} + 1))
upgrade() {
  sed "s/Version=\"$version\"/Version=\"$next_version\"/" "$wxs" >"$scratch/next.wxs"
  # (wixl takes file sources relative to the working directory only)
  (cd "$scratch/zip" && wixl -a x64 -D SourceDir="$top" -o "$scratch/next.msi" "$scratch/next.wxs")
  wine msiexec /i "$(winepath -w "$scratch/next.msi")" /qn || { echo "the upgrade failed"; return 1; }
  msi_path=$(winepath -w "$scratch/next.msi")  # the installed product's
  local entry
  entry=$(uninstall_entry) || { echo "no uninstall entry"; return 1; }
  [ "$(grep -c "DisplayName *REG_SZ" <<<"$entry")" -eq 1 ] || { echo "$entry"; return 1; }
  grep -q "DisplayVersion *REG_SZ *$next_version$" <<<"$entry" || { echo "$entry"; return 1; }
  [ -f "$installed/camera-snapshot.exe" ] || { echo "the program went"; return 1; }
  ! wine msiexec /i "$(winepath -w "$msi")" /qn || { echo "the older version installed"; return 1; }
  grep -q "DisplayVersion *REG_SZ *$next_version$" <<<"$(uninstall_entry)" || { echo "$(uninstall_entry)"; return 1; }
}
wxs=$root/build/package-windows/packaging/camera_snapshot.wxs
check "version $next_version replaces $version; $version is then refused" upgrade

check "msiexec /x /qn uninstalls" wine msiexec /x "$msi_path" /qn
nothing_left() {
  local left=0
  [ ! -e "$installed" ] || { echo "left: Program Files/Camera snapshot"; ls -la "$installed"; left=1; }
  [ ! -e "$shortcut" ] || { echo "left: the shortcut"; left=1; }
  ! uninstall_entry || { echo "left: the uninstall entry"; left=1; }
  listing >"$scratch/after"
  diff "$scratch/before" "$scratch/after" || { echo "the prefix's files differ from before"; left=1; }
  ls "$drive_c/Quorve/Database/images/"*.bmp >/dev/null || { echo "the user's picture went too"; left=1; }
  # Wine writes its registry files when its server ends.
  wineserver -k
  wineserver -w
  ! grep -i "camera snapshot\|camera-snapshot" "$WINEPREFIX"/*.reg || { echo "left in the registry"; left=1; }
  return $left
}
check "nothing of it is left, but the user's picture" nothing_left

checks_done "windows package"

#!/usr/bin/env bash
# The include-order check on small trees: each case writes a few files (PATH=CONTENT, "\n" for a
# new line), runs the check on that tree and expects its exit code and a line of its output.
#   tests/scripts/check_includes_test.sh [CHECK]     (default: scripts/check-includes)
set -uo pipefail
check=${1:-"$(dirname "$0")/../../scripts/check-includes"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree that keeps the order, the start of every case.
base=(
  'runtime/object.h=#pragma once'
  'runtime/qt/qt_text.h=#include "runtime/object.h"'
  'imaging/imaging_errors.h=#include "runtime/object.h"'
  'imaging/bitmap/bitmap.h=#include "imaging/imaging_errors.h"\n#include <vector>'
  'imaging/codecs/codec.h=#include "imaging/bitmap/bitmap.h"'
  'imaging/codecs/linux/png.cpp=#include "imaging/codecs/codec.h"\n#include <png.h>'
  'capture/device/device.h=#include "imaging/bitmap/bitmap.h"'
  'capture/windows/virtual_camera/filter.h=#include "capture/windows/com/com_ptr.h"'
  'capture/windows/com/com_ptr.h=#pragma once'
  'capture/windows/manager.cpp=#include "capture/windows/virtual_camera/filter.h"'
  'ui/forms/form.h=#include "ui/controls/control.h"'
  'ui/controls/control.h=// #include "ui/forms/form.h" (a comment, not an include)'
  'ui/qt/widget_set.cpp=#include "ui/forms/form.h"'
  'app/main.cpp=#include "app/camera/camera_form.h"\n#include "app/version.h"'
  'app/camera/camera_form.h=#include "ui/forms/form.h"\n#include "capture/device/device.h"'
  'tests/app/camera_test.cpp=#include "tests/support/fake.h"\n#include "app/main.cpp"'
)

# name | files added to the base tree | exit code | a line the output must hold
cases=(
  'a tree in order passes||0|check-includes: 15 files include only downward'
  'a layer includes a higher layer|runtime/stream.cpp=#include "runtime/object.h"\n#include "ui/forms/form.h"|1|runtime/stream.cpp:2: layer runtime includes ui/forms/form.h of the higher layer ui (layers: runtime < imaging < capture < ui < app)'
  'a folder includes a higher folder of its layer|imaging/bitmap/bitmap.cpp=#include "imaging/codecs/codec.h"|1|imaging/bitmap/bitmap.cpp:1: folder "bitmap" of imaging includes imaging/codecs/codec.h of the higher folder "codecs" (imaging: . < bitmap < codecs < control)'
  'a relative include runs back up|imaging/bitmap/bitmap.cpp=#include "../codecs/codec.h"|1|imaging/bitmap/bitmap.cpp:1: folder "bitmap" of imaging includes imaging/codecs/codec.h of the higher folder "codecs"'
  'a platform folder is its parent folder|imaging/codecs/codec.cpp=#include "imaging/codecs/linux/png.h"\n#include "imaging/codecs/windows/wic.h"|0|include only downward'
  'a folder includes the layer top above it|ui/forms/form.cpp=#include "ui/qt/widget_set.h"|1|ui/forms/form.cpp:1: folder "forms" of ui includes ui/qt/widget_set.h of the higher folder "." (ui: peers < controls < forms < .)'
  'a nested folder of a platform folder is ordered itself|capture/windows/virtual_camera/config.h=#include "capture/windows/manager.h"|1|capture/windows/virtual_camera/config.h:1: folder "virtual_camera" of capture includes capture/windows/manager.h of the higher folder "."'
  'a folder missing from the order|capture/windows/filter_base/pin.h=#include "capture/windows/com/com_ptr.h"|1|capture/windows/filter_base/pin.h:1: folder "filter_base" of layer capture is not in the include order (capture: com < device < grabber < virtual_camera < mjpeg < .); add it to the order in scripts/check-includes'
  'an include of a folder missing from the order|capture/device/device.cpp=#include "capture/pipewire/node.h"|1|capture/device/device.cpp:1: folder "pipewire" of layer capture is not in the include order'
  'a library includes the tests|app/camera/camera_form.cpp=#include "tests/support/fake_camera.h"|1|app/camera/camera_form.cpp:1: the library includes tests/support/fake_camera.h, a file of tests/ (only tests, benchmarks and fuzz targets may)'
  'a library includes a benchmark|ui/controls/control.cpp=#include "benchmarks/bench.h"|1|ui/controls/control.cpp:1: the library includes benchmarks/bench.h, a file of benchmarks/'
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r name added want_rc want_line <<<"$c"
  tree="$work/tree"
  rm -rf "$tree"
  files=("${base[@]}")
  [ -n "$added" ] && files+=("$added")
  for f in "${files[@]}"; do
    path=${f%%=*}
    mkdir -p "$tree/$(dirname "$path")"
    printf '%b\n' "${f#*=}" >"$tree/$path"
  done
  out=$("$check" "$tree" 2>&1)
  rc=$?
  if [ "$rc" != "$want_rc" ] || ! grep -qF -- "$want_line" <<<"$out"; then
    printf 'FAILED: %s\n  exit %s (expected %s)\n  expected a line holding: %s\n  output:\n%s\n' \
      "$name" "$rc" "$want_rc" "$want_line" "$out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
[ "$failures" = 0 ] || { echo "$failures of ${#cases[@]} cases failed"; exit 1; }
echo "all ${#cases[@]} cases passed"

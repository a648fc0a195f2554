#!/usr/bin/env bash
# Reads the pictures that bitmap_codec_wic_export_test wrote under Wine with the host's
# ImageMagick, which shares no code with the imaging component, and compares every pixel.
#   read_exported_pictures.sh DIR
set -euo pipefail
dir=$1
convert=/usr/bin/convert
identify=/usr/bin/identify
if [ ! -x "$convert" ] || [ ! -x "$identify" ]; then
  echo "ImageMagick is not installed; skipped"
  exit 77
fi
[ -s "$dir/expected.rgba" ] || { echo "no exported pictures in $dir" >&2; exit 1; }
read -r width height <"$dir/expected.size" || true
status=0
check() {  # file, expected format (a glob: BMP files read as BMP or BMP3), raw layout[, expected]
  local file=$dir/$1 format=$2 layout=$3 expected=$dir/${4:-expected.$3} got
  got=$("$identify" -format '%m %w %h' "$file" 2>&1) || { echo "FAIL $1: $got"; status=1; return; }
  # shellcheck disable=SC2053  # the format is a glob on purpose
  if [[ "$got" != $format" $width $height" ]]; then
    echo "FAIL $1: '$got', expected '$format $width $height'"; status=1; return
  fi
  if ! "$convert" "$file" -depth 8 "$layout:-" | cmp -s - "$expected"; then
    echo "FAIL $1: pixels differ"; status=1; return
  fi
  echo "ok   $1: $got, $(stat -c %s "$file") bytes, every pixel equal ($layout)"
}
check picture.bmp 'BMP*' rgb
check picture_capitals.BMP 'BMP*' rgb
check picture_translucent.bmp 'BMP*' rgb expected_translucent.rgb
check picture.png PNG rgba
check picture.tif TIFF rgba
check picture.gif GIF rgb
# An .ico file holds PNG data: the PNG signature, then a PNG picture.
signature=$(od -An -tx1 -N8 "$dir/picture.ico" | tr -d ' \n')
if [ "$signature" = "89504e470d0a1a0a" ]; then
  cp "$dir/picture.ico" "$dir/ico-as.png"
  check ico-as.png PNG rgba
  rm -f "$dir/ico-as.png"
else
  echo "FAIL picture.ico: signature $signature is not PNG's"; status=1
fi
exit $status

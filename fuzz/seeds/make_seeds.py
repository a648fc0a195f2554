#!/usr/bin/python3
# Writes the fuzz seeds: small pictures of each registered type in the variants the readers
# handle, made by PIL (a writer that shares no code with ours). The JPEG XR seeds come from our
# own encoder (fuzz/seeds/wmp, written by the codec tests' pictures) and are kept as they are.
#   /usr/bin/python3 fuzz/seeds/make_seeds.py
import zlib
import os
import struct

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))


def picture(mode, size=(13, 7)):
    im = Image.new('RGBA', size)
    for y in range(size[1]):
        for x in range(size[0]):
            im.putpixel((x, y), ((x * 37) % 256, (y * 53) % 256, (x * y * 11) % 256,
                                 255 if (x + y) % 4 else 96))
    return im.convert(mode) if mode != 'RGBA' else im


def save(folder, name, im, **options):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    im.save(os.path.join(here, folder, name), **options)


save('bmp', 'rgb24.bmp', picture('RGB'))
save('bmp', 'palette8.bmp', picture('P'))
save('bmp', 'mono1.bmp', picture('1'))
save('bmp', 'grey8.bmp', picture('L'))
save('bmp', 'rgba32.bmp', picture('RGBA'))
save('png', 'rgba.png', picture('RGBA'))
save('png', 'palette.png', picture('P'))
save('png', 'grey16.png', picture('L').convert('I'))
save('gif', 'plain.gif', picture('P'))
save('gif', 'interlaced.gif', picture('P', (40, 30)), interlace=True)  # PIL interlaces from 16 pixels on
save('gif', 'transparent.gif', picture('P'), transparency=0)
save('jpg', 'baseline.jpg', picture('RGB'), quality=80)
save('jpg', 'progressive.jpg', picture('RGB'), progressive=True)
save('jpg', 'grey.jpg', picture('L'))
save('jpg', 'cmyk.jpg', picture('CMYK'))
save('tif', 'lzw.tif', picture('RGBA'), compression='tiff_lzw')
save('tif', 'deflate.tif', picture('RGB'), compression='tiff_adobe_deflate')
save('tif', 'packbits_grey.tif', picture('L'), compression='packbits')
save('tif', 'raw.tif', picture('RGB'))


# 16-bit BMPs with bit fields and a V5 header, written by hand (PIL writes neither).
def bmp16(masks):
    w, h = 5, 3
    rows = b''.join(struct.pack('<5H', *[(x * 0x1234 + y * 0x777) & 0xFFFF for x in range(w)])
                    + b'\0\0' for y in range(h))
    info = struct.pack('<IiiHHIIiiII', 124, w, h, 1, 16, 3, len(rows), 2835, 2835, 0, 0)
    info += struct.pack('<4I', *masks) + b'\0' * (124 - 56)
    offset = 14 + len(info)
    return b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + info + rows


os.makedirs(os.path.join(here, 'bmp'), exist_ok=True)
with open(os.path.join(here, 'bmp', 'v5_565.bmp'), 'wb') as f:
    f.write(bmp16((0xF800, 0x07E0, 0x001F, 0)))


# An interlaced PNG (PIL writes none): the seven passes of an RGBA picture, unfiltered.
def interlaced_png(im):
    w, h = im.size
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    raw = b''
    for x0, y0, dx, dy in passes:
        for y in range(y0, h, dy):
            row = b''.join(bytes(im.getpixel((x, y))) for x in range(x0, w, dx))
            if row:
                raw += b'\0' + row

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 1)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw)) +
            chunk(b'IEND', b''))


with open(os.path.join(here, 'png', 'interlaced.png'), 'wb') as f:
    f.write(interlaced_png(picture('RGBA')))


# Run-length encoded BMPs (PIL writes none): runs, absolute runs (odd ones padded), a delta, ends
# of lines and the end of the bitmap, for 8 and 4 bits per pixel, 13 x 7, bottom line first.
def rle_bmp(bits, lines):
    w, h = 13, 7
    data = b''.join(lines) + b'\0\1'
    colours = 16
    palette = b''.join(struct.pack('<4B', (i * 53) % 256, (i * 97) % 256, (i * 29) % 256, 0)
                       for i in range(colours))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 1 if bits == 8 else 2, len(data), 2835,
                       2835, colours, 0)
    offset = 14 + len(info) + len(palette)
    return (b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + palette +
            data)


rle8_lines = [
    bytes([13, 3]) + b'\0\0',                              # one run filling the line
    bytes([5, 1, 0, 3, 7, 8, 9, 0, 5, 2]) + b'\0\0',       # run, odd absolute run padded, run
    bytes([2, 4, 0, 2, 3, 1, 4, 6]) + b'\0\0',             # run, delta, run
    bytes([0, 4, 1, 2, 3, 4, 9, 15]) + b'\0\0',            # even absolute run, run
]
rle4_lines = [
    bytes([13, 0x12]) + b'\0\0',
    bytes([0, 5, 0x34, 0x56, 0x70, 0, 8, 0x9A]) + b'\0\0',
    bytes([3, 0xBC, 0, 2, 4, 1, 6, 0xDE]) + b'\0\0',
]
with open(os.path.join(here, 'bmp', 'rle8.bmp'), 'wb') as f:
    f.write(rle_bmp(8, rle8_lines))
with open(os.path.join(here, 'bmp', 'rle4.bmp'), 'wb') as f:
    f.write(rle_bmp(4, rle4_lines))

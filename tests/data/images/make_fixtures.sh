#!/usr/bin/env bash
# Remakes the image fixtures of the codec tests with Debian tools (run from
# this folder). Each output line below says how its file is made; the tests
# compare decoded pixels against the .pam/.ppm goldens made here.
set -euo pipefail
IM=/usr/bin/convert-im6.q16 # ImageMagick itself

# src_rgba.pam: 8 x 6 RGBA test card (colour ramps, alpha 0/128/255 bands), written by python3.
python3 - <<'PY'
w, h = 8, 6
px = bytearray()
for y in range(h):
    for x in range(w):
        a = (0, 128, 255)[y % 3] if x % 4 != 3 else 255
        px += bytes((x * 32 + 7, y * 40 + 5, (x * y * 13) % 256, a))
open("src_rgba.pam", "wb").write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h) + px)
rgb = bytearray()
for i in range(w * h):
    rgb += px[i * 4:i * 4 + 3]
open("src_rgb.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
# src_rgb8.ppm: 8 x 8 RGB (smooth ramps), for the block codecs that need powers of two.
rgb8 = bytearray()
for y in range(8):
    for x in range(8):
        rgb8 += bytes((x * 30 + 10, y * 28 + 20, 200 - x * 10 - y * 10))
open("src_rgb8.ppm", "wb").write(b"P6\n8 8\n255\n" + rgb8)
PY

# rgba.png: ImageMagick, 8-bit RGBA.
$IM src_rgba.pam PNG32:rgba.png
# rgba16_interlaced.png: ImageMagick, 16 bits a channel, Adam7 interlacing.
$IM src_rgba.pam -depth 16 -interlace PNG PNG64:rgba16_interlaced.png
# palette_trns.png / palette_trns.pam: netpbm palette PNG whose colour (7,5,0) is transparent, and its RGBA decoding.
pnmtopng -transparent =rgb:07/05/00 src_rgb.ppm > palette_trns.png
pngtopam -alphapam palette_trns.png > palette_trns.pam
# palette.png: netpbm palette PNG without a transparency chunk (decodes to src_rgb.ppm).
pnmtopng src_rgb.ppm > palette.png
# gray1.png / gray1.pgm: ImageMagick 1-bit greyscale and its 0/255 picture.
$IM src_rgb.ppm -threshold 50% -depth 1 -type bilevel PNG8:gray1_tmp.png
$IM gray1_tmp.png -depth 1 -define png:bit-depth=1 -define png:color-type=0 gray1.png
rm gray1_tmp.png
pngtopam gray1.png | pamdepth 255 > gray1.pgm
python3 - <<'PY'
import struct, zlib
# gray2.png, gray4.png: 8 x 2 greyscale of 2 and 4 bits a sample, every level in turn, and
# palette2.png: the same 2-bit samples as indices into a palette of 4 colours; written by python3's zlib.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
for depth, colour in ((2, 0), (4, 0), (2, 3)):
    w, h = 8, 2
    levels = 1 << depth
    rows = b""
    for y in range(h):
        bits = 0
        nbits = 0
        row = bytearray()
        for x in range(w):
            bits = (bits << depth) | ((x + y * w) % levels)
            nbits += depth
            if nbits == 8:
                row.append(bits)
                bits = nbits = 0
        rows += b"\0" + bytes(row)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 0))
    if colour == 3:
        png += chunk(b"PLTE", bytes((10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220)))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    open(("palette%d.png" if colour == 3 else "gray%d.png") % depth, "wb").write(png)
PY
# rgb.jpg / rgb_jpg.ppm: cjpeg at quality 90 (baseline), and djpeg's RGB decoding of it.
cjpeg -quality 90 -baseline src_rgb.ppm > rgb.jpg
djpeg -pnm rgb.jpg > rgb_jpg.ppm
# progressive.jpg: cjpeg progressive (refused by the loader).
cjpeg -quality 90 -progressive src_rgb.ppm > progressive.jpg
# cmyk.jpg: ImageMagick, Adobe CMYK JPEG (refused by the loader).
$IM src_rgb.ppm -colorspace CMYK -quality 90 cmyk.jpg
# rgba_lossless.webp: cwebp lossless keeping the colour under transparent pixels (decodes to src_rgba.pam).
$IM src_rgba.pam PNG32:tmp_rgba.png
cwebp -quiet -lossless -exact tmp_rgba.png -o rgba_lossless.webp
rm tmp_rgba.png
# dxt1_mips.dds / dxt1_mips.pam: ImageMagick DXT1 with 3 levels after the base, and its decoding of the base level.
$IM src_rgb8.ppm -define dds:compression=dxt1 -define dds:mipmaps=3 dxt1_mips.dds
$IM dxt1_mips.dds -depth 8 dxt1_mips.pam
# bgra.dds: ImageMagick uncompressed 32-bit BGRA, base level only (decodes to src_rgba.pam).
$IM src_rgba.pam -define dds:compression=none bgra.dds
# bgr8_mips.dds: ImageMagick uncompressed 24-bit BGR with 3 levels after the base (base decodes to src_rgb8.ppm).
$IM src_rgb8.ppm -define dds:compression=none -define dds:mipmaps=3 bgr8_mips.dds
# rgb8_etc1.pkm / rgb8_etc1.ppm: etc1tool encoding of src_rgb8.ppm and its decoding.
$IM src_rgb8.ppm PNG24:tmp_rgb8.png
etc1tool tmp_rgb8.png --encode -o rgb8_etc1.pkm
etc1tool rgb8_etc1.pkm --decode -o tmp_etc1.png
$IM tmp_etc1.png -depth 8 rgb8_etc1.ppm
rm tmp_rgb8.png tmp_etc1.png

#!/usr/bin/env python3
"""Looks at a window dump from xwd: writes it as a PNG for a person to see and prints how
many colours it shows (1 for a window left unpainted). Reads the 16-, 24- and 32-bit
TrueColor dumps X servers write; anything else is refused with a reason."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _colormap_entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (16, 24, 32):
        sys.exit(f"look_at_xwd: {path}: not a 16/24/32-bit ZPixmap dump (version {version}, "
                 f"format {pixmap_format}, {bits_per_pixel} bits per pixel)")
    start = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    # Each channel scaled to 8 bits, whatever its width in the pixel.
    shifts = [(mask, shift(mask), 255 / (mask >> shift(mask))) for mask in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = bytearray()
        for x in range(width):
            raw = line[x * step:(x + 1) * step]
            value = int.from_bytes(raw, "little" if order == "<" else "big")
            row += bytes(round(((value & mask) >> s) * scale) for mask, s, scale in shifts)
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    open(path, "wb").write(png)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: look_at_xwd.py DUMP.xwd PICTURE.png")
    width, height, rows = read_xwd(sys.argv[1])
    write_png(sys.argv[2], width, height, rows)
    colours = set()
    for row in rows:
        for x in range(0, len(row), 3):
            colours.add(row[x:x + 3])
            if len(colours) > 1000:
                break
    print(len(colours))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Looks at part of the X screen as it is shown: writes it as a PNG for a person to see and
prints how many colours it shows (1 for a blank area). Usage: look_at_screen.py PICTURE.png
[X Y WIDTH HEIGHT]; without the numbers, the whole screen.

It reads the root window's pixels with one XGetImage. `xwd -root` is not used for this: where
the screen has more than one visual, xwd rebuilds the picture window by window, and it draws a
window that lies wholly inside another one black although the screen shows it."""
import ctypes
import ctypes.util
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from look_at_xwd import write_png  # noqa: E402


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def main():
    if len(sys.argv) not in (2, 6):
        sys.exit("usage: look_at_screen.py PICTURE.png [X Y WIDTH HEIGHT]")
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("look_at_screen: cannot open the display " + os.environ.get("DISPLAY", "(none)"))
    screen_width, screen_height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
    x, y, width, height = (int(n) for n in sys.argv[2:]) if len(sys.argv) == 6 else (0, 0, screen_width, screen_height)
    # Only what lies on the screen can be read.
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + width, screen_width), min(y + height, screen_height)
    if left >= right or top >= bottom:
        sys.exit(f"look_at_screen: {width}x{height}+{x}+{y} is off the screen")
    all_planes, z_pixmap = 0xFFFFFFFF, 2
    image = x11.XGetImage(display, x11.XDefaultRootWindow(display), left, top, right - left, bottom - top,
                          all_planes, z_pixmap)
    if not image:
        sys.exit("look_at_screen: XGetImage failed")
    picture = image.contents
    if picture.bits_per_pixel not in (16, 24, 32):
        sys.exit(f"look_at_screen: {picture.bits_per_pixel} bits per pixel are not read here")
    step = picture.bits_per_pixel // 8
    raw = ctypes.string_at(picture.data, picture.bytes_per_line * picture.height)
    order = "little" if picture.byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    channels = [(mask, shift(mask), 255 / (mask >> shift(mask)))
                for mask in (picture.red_mask, picture.green_mask, picture.blue_mask)]
    rows, colours = [], set()
    for row_index in range(picture.height):
        line = raw[row_index * picture.bytes_per_line:row_index * picture.bytes_per_line + picture.width * step]
        row = bytearray()
        for column in range(picture.width):
            value = int.from_bytes(line[column * step:(column + 1) * step], order)
            pixel = bytes(round(((value & mask) >> s) * scale) for mask, s, scale in channels)
            row += pixel
            if len(colours) <= 1000:
                colours.add(pixel)
        rows.append(bytes(row))
    write_png(sys.argv[1], picture.width, picture.height, rows)
    print(len(colours))


if __name__ == "__main__":
    main()

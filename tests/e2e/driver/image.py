"""The window as a picture: Xvfb keeps its screen in an XWD file (-fbdir); this
reads a rectangle of it and writes PNG without any image library."""

import struct
import zlib


class Picture:
    """RGB pixels of a rectangle of the screen, rows top to bottom."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i : i + 3])

    def colours(self, x, y, w, h):
        """The distinct colours inside a rectangle (clipped to the picture)."""
        seen = set()
        for row in range(max(0, y), min(self.height, y + h)):
            start = (row * self.width + max(0, x)) * 3
            end = (row * self.width + min(self.width, x + w)) * 3
            line = self.rgb[start:end]
            for i in range(0, len(line), 3):
                seen.add(bytes(line[i : i + 3]))
        return seen

    def save_png(self, path):
        raw = bytearray()
        stride = self.width * 3
        for row in range(self.height):
            raw.append(0)
            raw += self.rgb[row * stride : (row + 1) * stride]

        def chunk(kind, body):
            return (
                struct.pack(">I", len(body))
                + kind
                + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
            )

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", header))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 6)))
            f.write(chunk(b"IEND", b""))


def read_xwd(path, x, y, w, h):
    """Reads the rectangle (x, y, w, h) of a 24/32-bit TrueColor XWD screen."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size = fields[0]
    width, height = fields[4], fields[5]
    byte_order = fields[7]
    bits_per_pixel = fields[11]
    bytes_per_line = fields[12]
    ncolors = fields[19]
    if bits_per_pixel != 32:
        raise RuntimeError(f"unexpected XWD pixel size {bits_per_pixel}")
    pixels = header_size + ncolors * 12
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(width, x + w), min(height, y + h)
    out_w, out_h = max(0, x1 - x0), max(0, y1 - y0)
    rgb = bytearray(out_w * out_h * 3)
    # LSBFirst pixels are B G R X in memory; MSBFirst are X R G B.
    r, g, b = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    for row in range(out_h):
        start = pixels + (y0 + row) * bytes_per_line + x0 * 4
        line = data[start : start + out_w * 4]
        o = row * out_w * 3
        rgb[o : o + out_w * 3 : 3] = line[r::4]
        rgb[o + 1 : o + out_w * 3 : 3] = line[g::4]
        rgb[o + 2 : o + out_w * 3 : 3] = line[b::4]
    return Picture(out_w, out_h, rgb)

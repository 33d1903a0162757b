#!/usr/bin/python3
"""Writes the data the default theme is built from, both committed:

- scene/resources/default_theme/default_theme_images.h: 75 PNG images
  (8-bit RGBA, colour type 6) as byte arrays, and a table of them with their
  sizes and flat centre colours.
- scene/resources/default_theme/default_theme_fonts.h: three bitmap fonts
  rasterised from DejaVu (fonts-dejavu-core) with PIL (python3-pil): a
  W x 256 grey+alpha glyph image, 191 records {code, x, y, w, h, v_offset,
  h_offset, advance} for the codes 32-126 and 160-255, and one all-zero
  kerning record.

Run with Debian's interpreter from the repository root:
  /usr/bin/python3 scripts/make_default_theme_data.py

The images are drawn for their nine-patch use: detail only within the
smallest border margin an image is used with (a one-pixel frame), and the
rest of the border band and the centre one flat colour, distinct per image,
so that a pixel of a screenshot names the image that drew it. Icons are a
shape on a transparent ground: a tick on the checked box and a dot in the
checked radio button (in a light colour), arrows, crosses and the folder in
the image's colour, a rounded box for the rest. error_icon_png, the
fallback, is loud magenta.
A newer FreeType may move glyph pixels: the output is committed so that the
goldens do not depend on the machine.
"""

import struct
import zlib

from PIL import Image, ImageDraw, ImageFont

OUT_DIR = "scene/resources/default_theme/"
DEJAVU = "/usr/share/fonts/truetype/dejavu/"

# name, width, height, kind: "box" (nine-patch, one-pixel frame), "icon",
# or a special drawing named below.
IMAGES = [
    ("button_disabled", 16, 16, "box"),
    ("button_hover", 16, 16, "box"),
    ("button_normal", 16, 16, "box"),
    ("button_pressed", 16, 16, "box"),
    ("checked", 16, 16, "icon"),
    ("close_hl", 16, 16, "icon"),
    ("close", 16, 16, "icon"),
    ("focus", 16, 16, "outline"),
    ("hslider_bg", 16, 16, "box"),
    ("hslider_grabber_hl", 16, 16, "box"),
    ("hslider_grabber", 16, 16, "icon"),
    ("icon_close", 16, 16, "icon"),
    ("icon_folder", 16, 16, "icon"),
    ("line_edit_disabled", 16, 16, "box"),
    ("line_edit", 16, 16, "box"),
    ("option_arrow", 16, 16, "icon"),
    ("popup_bg_disabled", 16, 16, "box"),
    ("popup_bg", 16, 16, "box"),
    ("progress_bar", 16, 16, "box"),
    ("progress_fill", 16, 16, "box"),
    ("radio_checked", 16, 16, "icon"),
    ("radio_unchecked", 16, 16, "icon"),
    ("reference_border", 16, 16, "box"),
    ("scroll_button_left_hl", 16, 16, "icon"),
    ("scroll_button_left", 16, 16, "icon"),
    ("scroll_button_right_hl", 16, 16, "icon"),
    ("scroll_button_right", 16, 16, "icon"),
    ("selection_oof", 16, 16, "box"),
    ("selection", 16, 16, "box"),
    ("spinbox_updown", 16, 16, "icon"),
    ("tab_behind", 16, 16, "box"),
    ("tab_container_bg", 16, 16, "box"),
    ("tab_current", 16, 16, "box"),
    ("tab_menu_hl", 16, 16, "icon"),
    ("tab_menu", 16, 16, "icon"),
    ("tool_button_pressed", 16, 16, "box"),
    ("tooltip_bg", 16, 16, "light_box"),
    ("tree_bg", 16, 16, "box"),
    ("tree_title", 16, 16, "box"),
    ("tree_title_pressed", 16, 16, "box"),
    ("unchecked", 16, 16, "icon"),
    ("vslider_bg", 16, 16, "box"),
    ("vslider_grabber_hl", 16, 16, "box"),
    ("vslider_grabber", 16, 16, "icon"),
    ("dropdown", 8, 8, "icon"),
    ("hseparator", 8, 8, "box"),
    ("hsplit_bg", 8, 8, "box"),
    ("panel_bg", 8, 8, "flat"),
    ("scroll_bg", 8, 8, "box"),
    ("scroll_grabber_hl", 8, 8, "box"),
    ("scroll_grabber", 8, 8, "box"),
    ("submenu", 8, 8, "icon"),
    ("tab", 8, 8, "icon"),
    ("vseparator", 8, 8, "box"),
    ("vsplit_bg", 8, 8, "box"),
    ("option_button_disabled", 32, 16, "box"),
    ("option_button_hover", 32, 16, "box"),
    ("option_button_normal", 32, 16, "box"),
    ("option_button_pressed", 32, 16, "box"),
    ("arrow_down", 12, 12, "icon"),
    ("arrow_right", 12, 12, "icon"),
    ("graph_node_close", 12, 12, "icon"),
    ("graph_node", 16, 64, "titled:24"),
    ("popup_window", 16, 64, "titled:28"),
    ("error_icon", 32, 32, "error"),
    ("full_panel_bg", 32, 32, "box"),
    ("toggle_off", 64, 32, "icon"),
    ("toggle_on", 64, 32, "icon"),
    ("hslider_tick", 4, 16, "icon"),
    ("vslider_tick", 16, 4, "icon"),
    ("updown", 8, 16, "icon"),
    ("hsplitter", 8, 64, "icon"),
    ("vsplitter", 64, 8, "icon"),
    ("graph_port", 10, 10, "icon"),
    ("logo", 128, 128, "logo"),
]


def centre_colour(index, kind):
    """A colour no other image has: dark faces (their text is light), light
    ones where the text is black."""
    a, b, c = index % 5, (index // 5) % 5, index // 25
    if kind == "light_box" or kind.startswith("titled"):
        return (0xE0 + a * 4, 0xE0 + b * 4, 0xD0 + c * 4)
    return (0x30 + a * 8, 0x30 + b * 8, 0x30 + c * 8)


def darker(rgb):
    return tuple(max(0, v - 0x20) for v in rgb)


def draw_image(name, w, h, kind, rgb):
    """Pixels as a list of rows of (r, g, b, a)."""
    clear = (0, 0, 0, 0)
    face = rgb + (255,)
    frame = darker(rgb) + (255,)
    px = [[clear] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            edge = x == 0 or y == 0 or x == w - 1 or y == h - 1
            if kind in ("box", "light_box"):
                px[y][x] = frame if edge else face
            elif kind == "flat":
                px[y][x] = face
            elif kind == "outline":
                px[y][x] = face if edge else clear
            elif kind == "error":
                px[y][x] = (255, 0, 255, 255)
            elif kind.startswith("titled"):
                band = int(kind.split(":")[1])
                body = (0x48, 0x48, 0x50, 255)
                px[y][x] = frame if edge else (face if y < band else body)
            elif kind == "logo":
                d = ((x - 63.5) ** 2 + (y - 63.5) ** 2) ** 0.5
                grey = 0x90 if d < 40 else 0x60
                px[y][x] = (grey, grey, grey, 255) if d < 60 else clear
            else:
                part = icon_part(name, w, h, x, y)
                if part is not None:
                    px[y][x] = {"face": face, "frame": frame, "mark": MARK}[part]
    return px


MARK = (0xF0, 0xF0, 0xF0, 255)
ARROWS = {
    "option_arrow": "down", "arrow_down": "down", "dropdown": "down",
    "arrow_right": "right", "submenu": "right",
    "scroll_button_right": "right", "scroll_button_right_hl": "right",
    "scroll_button_left": "left", "scroll_button_left_hl": "left",
}
CROSSES = ("close", "close_hl", "icon_close", "graph_node_close")


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5


def in_triangle(cx, cy, direction, left, top, right, bottom):
    """Whether (cx, cy) lies in the arrow pointing `direction` that fills
    the box left..right, top..bottom."""
    if direction in ("down", "up"):
        if not top <= cy <= bottom:
            return False
        depth = (bottom - cy) if direction == "down" else (cy - top)
        half = (right - left) / 2.0 * depth / (bottom - top)
        return abs(cx - (left + right) / 2.0) <= half
    if not left <= cx <= right:
        return False
    depth = (right - cx) if direction == "right" else (cx - left)
    half = (bottom - top) / 2.0 * depth / (right - left)
    return abs(cy - (top + bottom) / 2.0) <= half


def icon_part(name, w, h, x, y):
    """What covers pixel (x, y) of an icon: "face", "frame", "mark" or None
    (transparent). Check boxes carry a tick and radio buttons a dot; arrows,
    crosses and the folder are the shape itself; anything else is a rounded
    box inset by one pixel."""
    cx, cy = x + 0.5, y + 0.5
    if name in ARROWS:
        m = w * 0.25
        return "face" if in_triangle(cx, cy, ARROWS[name], m, m, w - m, h - m) else None
    if name in ("spinbox_updown", "updown"):
        m = w * 0.2
        if in_triangle(cx, cy, "up", m, h * 0.1, w - m, h * 0.45):
            return "face"
        return "face" if in_triangle(cx, cy, "down", m, h * 0.55, w - m, h * 0.9) else None
    if name in CROSSES:
        m = w * 0.22
        d = min(segment_distance(cx, cy, m, m, w - m, h - m), segment_distance(cx, cy, w - m, m, m, h - m))
        return "face" if d <= w / 12.0 + 0.25 else None
    if name in ("radio_checked", "radio_unchecked"):
        r = ((cx - w / 2.0) ** 2 + (cy - h / 2.0) ** 2) ** 0.5
        if r > w / 2.0 - 1:
            return None
        if name == "radio_checked" and r <= w / 6.0:
            return "mark"
        return "frame" if r > w / 2.0 - 2 else "face"
    if name == "icon_folder":
        body = 1 <= x <= w - 2 and 4 <= y <= h - 3
        tab = 1 <= x <= w // 2 - 2 and 2 <= y <= 3
        if not (body or tab):
            return None
        edge = x in (1, w - 2) or y in (2, h - 3) or (y == 4 and x > w // 2 - 2) or (y in (2, 3) and x == w // 2 - 2)
        return "frame" if edge else "face"
    inset = 1 if min(w, h) > 4 else 0
    inside = inset <= x < w - inset and inset <= y < h - inset
    corner = (x in (inset, w - 1 - inset)) and (y in (inset, h - 1 - inset))
    if not inside or (corner and min(w, h) > 6):
        return None
    if name == "checked":
        tick = min(segment_distance(cx, cy, 3.5, 8.0, 6.5, 11.0), segment_distance(cx, cy, 6.5, 11.0, 12.5, 4.5))
        if tick <= 1.1:
            return "mark"
    border = x in (inset, w - 1 - inset) or y in (inset, h - 1 - inset)
    return "frame" if border else "face"


def png(px):
    h, w = len(px), len(px[0])
    rows = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def c_bytes(data, per_line=24):
    return "\n".join("\t" + ",".join(str(b) for b in data[i:i + per_line]) + ","
                     for i in range(0, len(data), per_line))


def write_images():
    out = [
        "// Generated by scripts/make_default_theme_data.py; do not edit.",
        "// The default theme's images: complete PNG files (8-bit RGBA). An",
        "// array's address is the image's identity (the style-box texture cache",
        "// is keyed by it). Included once, by default_theme.cpp.",
        "",
        "#include <cstdint>",
        "",
    ]
    table = []
    for i, (name, w, h, kind) in enumerate(IMAGES):
        rgb = centre_colour(i, kind)
        if kind == "error":
            rgb = (255, 0, 255)
        data = png(draw_image(name, w, h, kind, rgb))
        out.append("static const unsigned char %s_png[%d] = {" % (name, len(data)))
        out.append(c_bytes(data))
        out.append("};")
        table.append('\t{ "%s_png", %s_png, (int)sizeof(%s_png), %d, %d, 0x%02X%02X%02Xu },'
                     % (name, name, name, w, h, rgb[0], rgb[1], rgb[2]))
    out.append("")
    out.append("static const DefaultThemeImage default_theme_image_table[%d] = {" % len(IMAGES))
    out.extend(table)
    out.append("};")
    with open(OUT_DIR + "default_theme_images.h", "w") as f:
        f.write("\n".join(out) + "\n")


# font, file, pixel size, height, ascent, image width, advance range, space
# advance (None: monospaced, every advance this), v range, h range.
FONTS = [
    ("normal", "DejaVuSans.ttf", 11, 13, 11, 256, (2, 12), 3, None, (-3, 11), (-1, 1)),
    ("source", "DejaVuSansMono.ttf", 13, 15, 11, 128, (8, 8), 8, 8, (-2, 11), (-1, 3)),
    ("large", "DejaVuSans.ttf", 14, 16, 13, 256, (3, 14), 4, None, (-2, 13), (-1, 1)),
]

CODES = list(range(32, 127)) + list(range(160, 256))


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def make_font(spec):
    name, file, size, height, ascent, width, adv_range, space, mono, v_range, h_range = spec
    font = ImageFont.truetype(DEJAVU + file, size)
    font_ascent = font.getmetrics()[0]
    atlas = Image.new("L", (width, 256), 0)
    records = []
    x = y = 0
    shelf = 0
    for code in CODES:
        ch = chr(code)
        l, t, r, b = font.getbbox(ch)
        glyph = None
        if code not in (32, 160) and r > l and b > t:
            # Rendered with a margin, then cropped to the pixels with ink, so
            # that a glyph's rectangle is exactly its ink.
            pad = 2
            canvas = Image.new("L", (r - l + 2 * pad, b - t + 2 * pad), 0)
            ImageDraw.Draw(canvas).text((pad - l, pad - t), ch, font=font, fill=255)
            ink = canvas.getbbox()
            if ink:
                glyph = canvas.crop(ink)
                l, t = l - pad + ink[0], t - pad + ink[1]
        if glyph is None:
            advance = mono if mono is not None else space
            records.append((code, 0, 0, 0, 0, 0, 0, advance))
            continue
        gw, gh = glyph.size
        v_off = clamp(t + ascent - font_ascent, *v_range)
        h_off = clamp(l, *h_range)
        if mono is not None:
            advance = mono
        else:
            # The pen passes the whole glyph: a string's ink stays within its
            # measured width.
            advance = clamp(max(round(font.getlength(ch)), h_off + gw), *adv_range)
        if x + gw > width:
            x, y, shelf = 0, y + shelf + 1, 0
        if y + gh > 256:
            raise SystemExit("font %s does not fit its glyph image" % name)
        atlas.paste(glyph, (x, y))
        records.append((code, x, y, gw, gh, v_off, h_off, advance))
        x += gw + 1
        shelf = max(shelf, gh)
    pixels = atlas.tobytes()
    data = bytearray()
    for a in pixels:
        data += bytes((255, a))
    return records, bytes(data)


def write_fonts():
    out = [
        "// Generated by scripts/make_default_theme_data.py; do not edit.",
        "// The three built-in fonts, rasterised from DejaVu. Per font: the glyph",
        "// image (image width x 256, grey then alpha per pixel, rows from the",
        "// top), 191 records {code, x, y, width, height, vertical offset,",
        "// horizontal offset, advance} and one unused kerning record.",
        "// Included once, by default_theme.cpp.",
        "",
    ]
    for spec in FONTS:
        name, width = spec[0], spec[5]
        records, data = make_font(spec)
        assert len(records) == 191
        out.append("static const int _builtin_%s_font_height = %d;" % (name, spec[3]))
        out.append("static const int _builtin_%s_font_ascent = %d;" % (name, spec[4]))
        out.append("static const int _builtin_%s_font_charcount = %d;" % (name, len(records)))
        out.append("static const int _builtin_%s_font_img_width = %d;" % (name, width))
        out.append("static const int _builtin_%s_font_img_height = 256;" % name)
        out.append("static const int _builtin_%s_font_charrects[%d][8] = {" % (name, len(records)))
        for r in records:
            out.append("\t{ " + ", ".join(str(v) for v in r) + " },")
        out.append("};")
        out.append("static const int _builtin_%s_font_kerning_pairs[1][3] = { { 0, 0, 0 } };" % name)
        out.append("static const unsigned char _builtin_%s_font_img_data[%d] = {" % (name, len(data)))
        out.append(c_bytes(data, 40))
        out.append("};")
        out.append("")
    with open(OUT_DIR + "default_theme_fonts.h", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    write_images()
    write_fonts()

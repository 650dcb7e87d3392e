#!/usr/bin/env python3
"""Draws the header's two logo images, our own artwork, into resources/images.

    /usr/bin/python3 tools/brand-art/draw_brand_art.py

Needs Debian's python3-pil. Both images have a transparent background, are
drawn at four times their size and scaled down for smooth edges, and come out
the same on every run.
"""
from pathlib import Path

from PIL import Image, ImageDraw

TEAL = (0, 168, 150, 255)
ORANGE = (240, 133, 48, 255)
INK = (24, 26, 28, 255)
GRAPHITE = (40, 42, 44, 255)
OFF_WHITE = (240, 241, 242, 255)
SS = 4  # supersampling factor

OUT = Path(__file__).resolve().parents[2] / "resources" / "images"


def canvas(size):
    return Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))


def finish(image, size, name):
    image.resize((size, size), Image.LANCZOS).save(OUT / name, optimize=True)


def s(*values):
    return [v * SS for v in values]


def color_symbol():
    """A teal disc with three dune waves and an orange sun."""
    size = 256
    image = canvas(size)
    d = ImageDraw.Draw(image)
    d.ellipse(s(8, 8, 248, 248), fill=TEAL, outline=GRAPHITE, width=6 * SS)
    d.ellipse(s(148, 52, 204, 108), fill=ORANGE)
    for i, top in enumerate((132, 158, 184)):
        shade = (OFF_WHITE, (200, 236, 230, 255), (120, 210, 198, 255))[i]
        d.chord(s(28 + i * 6, top, 228 - i * 6, top + 120), 180, 360, fill=shade)
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).ellipse(s(11, 11, 245, 245), fill=255)
    inner = Image.new("RGBA", image.size, (0, 0, 0, 0))
    inner.paste(image, mask=mask)
    ring = canvas(size)
    ImageDraw.Draw(ring).ellipse(s(8, 8, 248, 248), outline=GRAPHITE, width=6 * SS)
    finish(Image.alpha_composite(inner, ring), size, "QHV_color_symbol.png")


def cat_headphones():
    """A cat's head wearing headphones, in ink, teal and orange."""
    size = 256
    image = canvas(size)
    d = ImageDraw.Draw(image)
    # ears
    d.polygon(s(58, 104, 72, 30, 118, 76), fill=INK)
    d.polygon(s(198, 104, 184, 30, 138, 76), fill=INK)
    d.polygon(s(70, 92, 78, 50, 104, 78), fill=ORANGE)
    d.polygon(s(186, 92, 178, 50, 152, 78), fill=ORANGE)
    # head
    d.ellipse(s(50, 62, 206, 214), fill=INK)
    # headband over the head
    d.arc(s(30, 28, 226, 224), 200, 340, fill=TEAL, width=14 * SS)
    # ear cups
    d.rounded_rectangle(s(22, 118, 60, 190), radius=14 * SS, fill=TEAL, outline=GRAPHITE, width=3 * SS)
    d.rounded_rectangle(s(196, 118, 234, 190), radius=14 * SS, fill=TEAL, outline=GRAPHITE, width=3 * SS)
    # eyes
    for x in (96, 160):
        d.ellipse(s(x - 16, 118, x + 16, 150), fill=OFF_WHITE)
        d.ellipse(s(x - 6, 120, x + 6, 148), fill=ORANGE)
    # nose and whiskers
    d.polygon(s(120, 166, 136, 166, 128, 176), fill=ORANGE)
    for dy in (-6, 4):
        d.line(s(112, 174 + dy, 70, 168 + dy * 2), fill=OFF_WHITE, width=2 * SS)
        d.line(s(144, 174 + dy, 186, 168 + dy * 2), fill=OFF_WHITE, width=2 * SS)
    finish(image, size, "QHV_cat_headphones.png")


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    color_symbol()
    cat_headphones()

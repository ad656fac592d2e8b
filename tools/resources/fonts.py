"""The four Inter faces as TrueType fonts.

Debian's fonts-inter ships the static weights as OpenType with CFF outlines. The
editor embeds TrueType files, so the cubic outlines are turned into quadratic
ones ('glyf' table) with fontTools' cu2qu. The head table keeps the source
font's dates, which makes the output the same on every run.
"""
import pathlib

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

INTER_DIR = pathlib.Path("/usr/share/fonts/opentype/inter")
FACES = ["Regular", "SemiBold", "Bold", "Thin"]

# Outline error allowed when approximating the cubic curves, in font units (2816 per em):
# far below a pixel at any size the editor draws text.
MAX_ERROR = 1.0


def quadratic_glyphs(font):
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyphs[name] = pen.glyph()
    return glyphs


def to_truetype(font):
    order = font.getGlyphOrder()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = quadratic_glyphs(font)
    del font["CFF "]
    glyf.compile(font)

    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        width, _ = hmtx[name]
        hmtx[name] = (width, getattr(glyph, "xMin", 0))

    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions"):
        setattr(maxp, field, 0)
    maxp.maxComponentElements = max(len(getattr(g, "components", [])) for g in glyf.glyphs.values())
    maxp.compile(font)

    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\x00\x01\x00\x00"


def generate(out_dir: pathlib.Path):
    for face in FACES:
        source = INTER_DIR / f"Inter-{face}.otf"
        if not source.is_file():
            raise FileNotFoundError(f"{source} is missing: install the Debian package fonts-inter")
        font = TTFont(source, recalcTimestamp=False)
        to_truetype(font)
        font.save(out_dir / f"Inter-{face}.ttf")

"""The editor's small interface pictures and the two logos.

Where the editor draws one of these at a fixed offset instead of centring it,
the shape sits where that offset puts it in line with the text beside it: the
add and check marks of the preset menu are drawn 6 px into a 24 px row, so
their shapes centre on y = 6 of their 16 px box; the category chevron of the
space picker is drawn 9 px into its row, so it centres on y = 3.5.
"""
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

from artwork_svg import Svg, arc, num
from fonts import INTER_DIR

# The picker swaps exactly this colour for a lighter one under the pointer.
PICKER_CLOSE_BACKGROUND = "#363636"
PICKER_CLOSE_CROSS = "#cfcfcf"


def icon_off():
    s = Svg(24, 24)
    s.stroke_path(arc(12, 13, 7.5, 40, 320), 2)
    s.line([(12, 3), (12, 11)], 2)
    return s


def menu_arrow_right():
    s = Svg(8, 8)
    s.line([(2.75, 1), (5.25, 3.5), (2.75, 6)], 1.5)
    return s


def menu_dots():
    s = Svg(16, 16, view_box_only=True)
    for x in (3.5, 8, 12.5):
        s.fill_circle(x, 8, 1.5)
    return s


def picker_close_x():
    s = Svg(24, 24)
    s.fill_circle(12, 12, 12, colour=PICKER_CLOSE_BACKGROUND)
    s.line([(8, 8), (16, 16)], 1.5, colour=PICKER_CLOSE_CROSS)
    s.line([(16, 8), (8, 16)], 1.5, colour=PICKER_CLOSE_CROSS)
    return s


def preset_add():
    s = Svg(16, 16)
    s.fill_rect(3, 5, 9, 1)
    s.fill_rect(7, 1, 1, 9)
    return s


def preset_checkbox():
    s = Svg(16, 16)
    s.line([(3.5, 6), (6.5, 9), (12.5, 3)], 1.5)
    return s


def preset_delete():
    s = Svg(16, 16)
    s.fill_rect(3, 4, 10, 1)
    s.fill_rect(6, 2, 4, 1)
    s.stroke_path("M4.5 5v7.5a1 1 0 0 0 1 1h5a1 1 0 0 0 1 -1v-7.5", 1, cap="butt")
    s.fill_rect(7, 7, 1, 5)
    s.fill_rect(9, 7, 1, 5)
    return s


def preset_dropdown():
    s = Svg(16, 16)
    s.line([(4.5, 6.5), (8, 10), (11.5, 6.5)], 1.5)
    return s


def text_outline(font_file, text, x, baseline, cap_height, tracking):
    """Path data of text set in one of the Inter faces, and its advance width in pixels.

    The logo is drawn from the letter shapes so that it needs no font when the editor draws it.
    """
    font = TTFont(INTER_DIR / font_file)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = cap_height / font["OS/2"].sCapHeight
    pen = SVGPathPen(glyphs, ntos=num)
    cursor = x
    for i, char in enumerate(text):
        name = cmap[ord(char)]
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, cursor, baseline)))
        cursor += glyphs[name].width * scale + (tracking if i < len(text) - 1 else 0)
    return pen.getCommands(), cursor - x


def centred_text(font_file, text, width, baseline, cap_height, tracking):
    _, advance = text_outline(font_file, text, 0, baseline, cap_height, tracking)
    return text_outline(font_file, text, (width - advance) / 2, baseline, cap_height, tracking)[0]


def logo():
    s = Svg(96, 28)
    s.fill_path(centred_text("Inter-SemiBold.otf", "TOLVERN", 96, 7, 5, 2.2))
    s.fill_path(centred_text("Inter-Bold.otf", "KORVANE", 96, 24, 12, 1.6))
    return s


def logo_in_tolvern():
    s = Svg(96, 24)
    s.fill_path(centred_text("Inter-Bold.otf", "KORVANE", 96, 18, 12, 1.6))
    return s


PICTURES = {
    "icon_off.svg": icon_off,
    "logo.svg": logo,
    "logo_in_tolvern.svg": logo_in_tolvern,
    "menu_arrow_right.svg": menu_arrow_right,
    "menu_dots.svg": menu_dots,
    "picker_close_x.svg": picker_close_x,
    "preset_add.svg": preset_add,
    "preset_checkbox.svg": preset_checkbox,
    "preset_delete.svg": preset_delete,
    "preset_dropdown.svg": preset_dropdown,
}

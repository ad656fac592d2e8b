"""The embedded pictures: catalogue icons, interface icons and logos, the knob picture and
the easter-egg animations. Everything is drawn here; nothing is read from outside."""
import pathlib

import artwork_eggs
import artwork_knob
from artwork_sources import ICONS as SOURCE_ICONS
from artwork_spaces import ICONS as SPACE_ICONS
from artwork_svg import Svg
from artwork_ui import PICTURES

ICON_SIZES = (16, 32)


def generate(out_dir: pathlib.Path):
    for key, drawings in {**SOURCE_ICONS, **SPACE_ICONS}.items():
        for size, draw in zip(ICON_SIZES, drawings):
            svg = Svg(size, size)
            draw(svg)
            svg.write(out_dir / f"{key}_{size}.svg")
    for file_name, make in PICTURES.items():
        make().write(out_dir / file_name)
    artwork_knob.generate(out_dir)
    artwork_eggs.generate(out_dir)

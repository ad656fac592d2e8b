"""A small SVG writer for the icon artwork.

The editor parses these files with JUCE's SVG reader, so only plain elements with
presentation attributes are written: no CSS, no classes, no transforms. Shapes
are opaque white, which the editor recolours. Every document starts with an
invisible frame rectangle the size of the picture: JUCE centres and stretches a
drawable by the bounds of its shapes, and the frame makes those bounds the whole
picture, so an icon lands on the same pixels wherever it is placed. For the same
reason no shape, stroke ends and joins included, may reach past the frame.
"""
import math

WHITE = "#ffffff"


def num(value):
    text = f"{value:.3f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def points_text(points):
    return " ".join(f"{num(x)},{num(y)}" for x, y in points)


class Svg:
    """Collects shapes and renders one SVG document of width x height user units (= pixels)."""

    def __init__(self, width, height, frame=True, view_box_only=False):
        self.width = width
        self.height = height
        self.view_box_only = view_box_only
        self.items = []
        if frame:
            self.items.append(f'<rect width="{num(width)}" height="{num(height)}" fill="none"/>')

    # Filled shapes ---------------------------------------------------------
    def fill_path(self, d, colour=WHITE, evenodd=False):
        rule = ' fill-rule="evenodd"' if evenodd else ""
        self.items.append(f'<path d="{d}" fill="{colour}"{rule}/>')

    def fill_rect(self, x, y, w, h, r=0, colour=WHITE):
        corner = f' rx="{num(r)}"' if r else ""
        self.items.append(
            f'<rect x="{num(x)}" y="{num(y)}" width="{num(w)}" height="{num(h)}"{corner} fill="{colour}"/>')

    def fill_circle(self, cx, cy, r, colour=WHITE):
        self.items.append(f'<circle cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}" fill="{colour}"/>')

    # Stroked shapes --------------------------------------------------------
    @staticmethod
    def _stroke(width, cap, join, colour):
        return (f' fill="none" stroke="{colour}" stroke-width="{num(width)}"'
                f' stroke-linecap="{cap}" stroke-linejoin="{join}"')

    def stroke_path(self, d, width, cap="round", join="round", colour=WHITE):
        self.items.append(f'<path d="{d}"{self._stroke(width, cap, join, colour)}/>')

    def line(self, points, width, cap="round", join="round", colour=WHITE):
        self.items.append(f'<polyline points="{points_text(points)}"{self._stroke(width, cap, join, colour)}/>')

    def outline_polygon(self, points, width, join="round", colour=WHITE):
        self.items.append(f'<polygon points="{points_text(points)}"{self._stroke(width, "round", join, colour)}/>')

    def outline_rect(self, x, y, w, h, width, r=0, join="miter", colour=WHITE):
        corner = f' rx="{num(r)}"' if r else ""
        self.items.append(f'<rect x="{num(x)}" y="{num(y)}" width="{num(w)}" height="{num(h)}"{corner}'
                          f'{self._stroke(width, "butt", join, colour)}/>')

    def outline_circle(self, cx, cy, r, width, colour=WHITE):
        self.items.append(f'<circle cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}"'
                          f'{self._stroke(width, "butt", "round", colour)}/>')

    def outline_ellipse(self, cx, cy, rx, ry, width, colour=WHITE):
        self.items.append(f'<ellipse cx="{num(cx)}" cy="{num(cy)}" rx="{num(rx)}" ry="{num(ry)}"'
                          f'{self._stroke(width, "butt", "round", colour)}/>')

    # Output -----------------------------------------------------------------
    def document(self):
        size = f'viewBox="0 0 {num(self.width)} {num(self.height)}"'
        if not self.view_box_only:
            size = f'width="{num(self.width)}" height="{num(self.height)}" ' + size
        body = "\n".join("  " + item for item in self.items)
        return f'<svg xmlns="http://www.w3.org/2000/svg" {size}>\n{body}\n</svg>\n'.encode("ascii")

    def write(self, path):
        path.write_bytes(self.document())


def polar(cx, cy, r, degrees):
    """Point at angle degrees clockwise from 12 o'clock."""
    a = math.radians(degrees)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def arc(cx, cy, r, start, end):
    """Path data of a circular arc from start to end degrees (clockwise from 12 o'clock)."""
    x0, y0 = polar(cx, cy, r, start)
    x1, y1 = polar(cx, cy, r, end)
    large = 1 if (end - start) % 360 > 180 else 0
    return f"M{num(x0)} {num(y0)}A{num(r)} {num(r)} 0 {large} 1 {num(x1)} {num(y1)}"


def rect_d(x, y, w, h):
    return f"M{num(x)} {num(y)}h{num(w)}v{num(h)}h{num(-w)}Z"


def poly_d(points, closed=True):
    text = "M" + "L".join(f"{num(x)} {num(y)}" for x, y in points)
    return text + ("Z" if closed else "")

"""Speaker icons: one drawing for 16 px and one for 32 px per icon key.

Style of the whole icon set: white outlines, 1 px wide on half-pixel centres at
16 px and 2 px wide on whole-pixel centres at 32 px, so straight edges fill
whole pixels; small solid parts where an outline would close up.
"""
from artwork_svg import arc, poly_d, polar


def earbuds_16(s):
    for head, stem in ((4, 5), (12, 9)):
        s.fill_circle(head, 5, 3)
        s.fill_rect(stem, 5, 2, 9, r=1)


def earbuds_32(s):
    for head, stem in ((9, 11), (23, 17)):
        s.fill_circle(head, 10, 6.5)
        s.fill_rect(stem, 10, 4, 19, r=2)


def handset(s, size, width):
    """A telephone receiver: a quarter-circle handle between two pads, centred in the icon."""
    def sector(r0, r1, a0, a1):
        steps = 12
        outer = [polar(0, 0, r1, a0 + (a1 - a0) * i / steps) for i in range(steps + 1)]
        inner = [polar(0, 0, r0, a1 - (a1 - a0) * i / steps) for i in range(steps + 1)]
        return outer + inner

    shapes = [sector(14.5, 19.5, 182, 268), sector(11, 21, 258, 290), sector(11, 21, 160, 192)]
    xs = [x for shape in shapes for x, _ in shape]
    ys = [y for shape in shapes for _, y in shape]
    scale = (size - 2 - width) / max(max(xs) - min(xs), max(ys) - min(ys))
    dx = size / 2 - scale * (max(xs) + min(xs)) / 2
    dy = size / 2 - scale * (max(ys) + min(ys)) / 2
    d = "".join(poly_d([(dx + scale * x, dy + scale * y) for x, y in shape]) for shape in shapes)
    s.fill_path(d)
    s.stroke_path(d, width)


def phone_16(s):
    handset(s, 16, 1)


def phone_32(s):
    handset(s, 32, 1.5)


def phonespeaker_16(s):
    s.outline_rect(1.5, 1.5, 7, 13, 1, r=1.5)
    s.fill_rect(4, 12, 2, 1)
    s.stroke_path(arc(9, 8, 3, 50, 130), 1)
    s.stroke_path(arc(9, 8, 5.5, 45, 135), 1)


def phonespeaker_32(s):
    s.outline_rect(4, 3, 14, 26, 2, r=3)
    s.fill_rect(9, 6, 4, 2, r=1)
    s.fill_rect(9, 24, 4, 2, r=1)
    s.stroke_path(arc(18, 16, 5, 45, 135), 2)
    s.stroke_path(arc(18, 16, 9.5, 42, 138), 2)


def walkietalkie_16(s):
    s.outline_rect(3.5, 5.5, 9, 10, 1, r=1.5)
    s.fill_rect(5, 0, 2, 6, r=1)
    s.fill_rect(9, 4, 2, 2)
    for y in (8, 10, 12):
        s.fill_rect(6, y, 4, 1)


def walkietalkie_32(s):
    s.outline_rect(8, 11, 16, 19, 2, r=3)
    s.fill_rect(10, 1, 4, 11, r=2)
    s.fill_rect(18, 8, 3, 4)
    s.fill_rect(5, 15, 2, 6, r=1)
    for y in (15, 18, 21):
        s.fill_rect(12, y, 8, 1.5)
    s.fill_rect(12, 25, 8, 2, r=1)


def radio_16(s):
    s.outline_rect(1.5, 6.5, 13, 8, 1, r=1.5)
    s.line([(4, 6), (13, 1.5)], 1)
    s.fill_circle(5.5, 10.5, 2)
    s.fill_rect(9, 9, 4, 1)
    s.fill_rect(9, 11, 4, 1)


def radio_32(s):
    s.outline_rect(3, 12, 26, 17, 2, r=3)
    s.line([(7, 12), (26, 3)], 2)
    s.fill_circle(26, 3, 1.5)
    s.outline_circle(11, 20.5, 4.5, 2)
    s.fill_circle(11, 20.5, 1.5)
    s.fill_rect(18, 16, 7, 1.5)
    s.fill_rect(18, 19, 7, 1.5)
    s.fill_circle(19.5, 24.5, 1.5)
    s.fill_circle(23.5, 24.5, 1.5)


def tv_16(s):
    s.outline_rect(1.5, 5.5, 13, 8, 1, r=1.5)
    s.line([(4.5, 1.5), (8, 5), (11.5, 1.5)], 1)
    s.fill_rect(3, 14, 2, 2)
    s.fill_rect(11, 14, 2, 2)


def tv_32(s):
    s.outline_rect(3, 11, 26, 16, 2, r=3)
    s.line([(9, 3), (16, 10), (23, 3)], 2)
    s.fill_circle(16, 10, 1.5)
    s.outline_rect(7, 15, 15, 8, 1.5, r=1.5)
    s.fill_circle(25, 16, 1.25)
    s.fill_circle(25, 20, 1.25)
    s.line([(8, 27), (7, 30)], 2)
    s.line([(24, 27), (25, 30)], 2)


def laptop_16(s):
    s.outline_rect(3.5, 3.5, 9, 7, 1, r=1)
    s.fill_path(poly_d([(1, 12), (15, 12), (14, 14), (2, 14)]))


def laptop_32(s):
    s.outline_rect(6, 6, 20, 15, 2, r=2)
    s.fill_path(poly_d([(2, 23), (30, 23), (28.5, 27), (3.5, 27)]) + "M13 23h6v1.5h-6Z", evenodd=True)


def boombox_16(s):
    s.outline_rect(0.5, 6.5, 15, 8, 1, r=1.5)
    s.line([(4.5, 6.5), (4.5, 3.5), (11.5, 3.5), (11.5, 6.5)], 1, cap="butt", join="miter")
    s.fill_circle(4.5, 10.5, 2.5)
    s.fill_circle(11.5, 10.5, 2.5)


def boombox_32(s):
    s.outline_rect(2, 12, 28, 16, 2, r=3)
    s.line([(8, 12), (8, 6), (24, 6), (24, 12)], 2, join="round")
    for x in (9.5, 22.5):
        s.outline_circle(x, 20, 4.5, 2)
        s.fill_circle(x, 20, 1.75)
    s.fill_rect(14, 16, 4, 5, r=0.5)
    s.fill_rect(14, 23, 4, 1.5)


def announcementspeaker_16(s):
    s.fill_rect(1, 1, 1, 14)
    s.fill_rect(2, 7, 2, 1)
    s.fill_rect(3, 5, 4, 5, r=0.5)
    s.fill_path(poly_d([(6, 6), (9, 5), (11, 3.5), (13, 1), (13, 14), (11, 11.5), (9, 10), (6, 9)]))
    s.fill_rect(13, 0, 2, 15, r=1)


def announcementspeaker_32(s):
    s.line([(3, 2), (3, 30)], 2, cap="butt")
    s.line([(3, 16), (8, 16)], 2, cap="butt")
    s.fill_rect(7, 11, 7, 10, r=1.5)
    flare = []
    for i in range(9):
        t = i / 8
        flare.append((14 + 13 * t, 16 - (2.5 + 9.5 * t ** 2.2)))
    lower = [(x, 32 - y) for x, y in reversed(flare)]
    s.outline_polygon(flare + lower, 2)
    s.outline_ellipse(27, 16, 2.5, 12, 2)


def megaphone_16(s):
    s.fill_rect(1, 6, 2, 4, r=0.5)
    s.fill_path(poly_d([(3, 6), (10, 2), (11, 2), (11, 13), (10, 13), (3, 10)]))
    s.fill_rect(5, 10, 2, 5, r=1)
    s.stroke_path(arc(11, 7.5, 3.5, 55, 125), 1)


def megaphone_32(s):
    s.fill_rect(2, 12, 4, 8, r=1)
    s.outline_polygon([(7, 12.5), (21, 5), (21, 27), (7, 19.5)], 2)
    s.line([(11, 21), (12.5, 29)], 3.5)
    s.line([(16, 24), (16, 25)], 2)
    s.stroke_path(arc(21, 16, 5, 55, 125), 2)
    s.stroke_path(arc(21, 16, 9, 50, 130), 2)


ICONS = {
    "icon_source_earbuds": (earbuds_16, earbuds_32),
    "icon_source_phone": (phone_16, phone_32),
    "icon_source_phonespeaker": (phonespeaker_16, phonespeaker_32),
    "icon_source_walkietalkie": (walkietalkie_16, walkietalkie_32),
    "icon_source_radio": (radio_16, radio_32),
    "icon_source_tv": (tv_16, tv_32),
    "icon_source_laptop": (laptop_16, laptop_32),
    "icon_source_boombox": (boombox_16, boombox_32),
    "icon_source_announcementspeaker": (announcementspeaker_16, announcementspeaker_32),
    "icon_source_megaphone": (megaphone_16, megaphone_32),
}

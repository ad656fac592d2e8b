"""Space icons: one drawing for 16 px and one for 32 px per icon key, in the style of the speaker icons."""
from artwork_svg import num, polar, poly_d, rect_d


def airplane(s, size):
    """Top view of an airliner pointing up, scaled from a 32-unit drawing."""
    k = size / 32
    body = [(16, 1.5), (17.6, 3), (18, 6), (18, 11), (30, 18), (30, 20.5), (18, 17), (18, 24),
            (22, 27.5), (22, 29.5), (16, 28), (10, 29.5), (10, 27.5), (14, 24), (14, 17),
            (2, 20.5), (2, 18), (14, 11), (14, 6), (14.4, 3)]
    s.fill_path(poly_d([(x * k, y * k) for x, y in body]))


def airport_16(s):
    airplane(s, 16)


def airport_32(s):
    airplane(s, 32)


def basement_16(s):
    s.line([(2.5, 15.5), (2.5, 5.5), (8, 0.5), (13.5, 5.5), (13.5, 15.5), (2.5, 15.5)], 1)
    s.fill_rect(0, 7, 16, 1)
    s.line([(4.5, 8), (4.5, 9.5), (6.5, 9.5), (6.5, 11.5), (8.5, 11.5), (8.5, 13.5), (10.5, 13.5), (10.5, 15)],
           1, cap="butt", join="miter")


def basement_32(s):
    s.line([(5, 30), (5, 11), (16, 2), (27, 11), (27, 30), (5, 30)], 2, join="miter")
    s.fill_rect(0, 14, 32, 2)
    s.line([(8, 16), (8, 19), (12, 19), (12, 22), (16, 22), (16, 25), (20, 25), (20, 28), (24, 28)],
           2, cap="butt", join="miter")
    s.fill_circle(22, 20, 1.5)
    s.line([(22, 16), (22, 18)], 1, cap="butt")


def bathroom_16(s):
    s.fill_rect(0, 8, 16, 1)
    s.fill_path("M1.5 9h13v2a3 3 0 0 1 -3 3h-7a3 3 0 0 1 -3 -3Z")
    s.fill_rect(3, 14, 1, 2)
    s.fill_rect(12, 14, 1, 2)
    s.line([(3.5, 8), (3.5, 1.5), (7.5, 1.5), (7.5, 3)], 1, cap="butt", join="round")
    s.fill_rect(6, 3, 3, 1)
    s.fill_rect(7, 5, 1, 1)


def bathroom_32(s):
    s.line([(2, 16), (30, 16)], 2)
    s.stroke_path("M4 16v5a5 5 0 0 0 5 5h14a5 5 0 0 0 5 -5v-5", 2)
    s.line([(9, 26), (8, 29)], 2)
    s.line([(23, 26), (24, 29)], 2)
    s.line([(7, 16), (7, 4), (14, 4), (14, 6)], 2, join="round")
    s.fill_path("M10.5 7a3.5 3.5 0 0 1 7 0Z")
    for x in (12, 14, 16):
        s.line([(x, 10), (x - 0.5, 13)], 1.2)


def bedroom_16(s):
    s.fill_rect(1, 3, 2, 12)
    s.fill_rect(13, 9, 2, 6)
    s.fill_rect(3, 9, 10, 3)
    s.fill_rect(4, 6, 4, 2, r=1)
    s.fill_rect(9, 7, 4, 2)


def bedroom_32(s):
    s.line([(3, 6), (3, 29)], 2.5, cap="round")
    s.line([(29, 17), (29, 29)], 2.5, cap="round")
    s.fill_rect(3, 18, 26, 6)
    s.fill_rect(6, 13, 7, 4, r=2)
    s.fill_path("M14 13h11a3 3 0 0 1 3 3v1h-14Z")


def car_16(s):
    s.stroke_path("M1.5 11.5v-2.5l2 -1 2 -3.5h5l2.5 3.5 1.5 .5v3", 1, join="round")
    s.line([(5.5, 11.5), (9.5, 11.5)], 1, cap="butt")
    s.fill_circle(4, 12, 2)
    s.fill_circle(12, 12, 2)


def car_32(s):
    s.stroke_path("M3 23v-5l4 -2 4 -6a3 3 0 0 1 2.5 -1.5h7.5a3 3 0 0 1 2.5 1.5l4 6 2.5 1v6", 2)
    s.line([(3, 23), (5, 23)], 2)
    s.line([(13, 23), (19, 23)], 2)
    s.line([(27, 23), (29, 23)], 2)
    s.stroke_path("M12 16l3 -4.5h2v4.5Z", 1.5)
    s.stroke_path("M19.5 16v-4.5h2l3 4.5Z", 1.5)
    for x in (9, 23):
        s.outline_circle(x, 23.5, 3, 2)


def cathedral_16(s):
    for x in (1, 12):
        s.fill_path(poly_d([(x, 16), (x, 5), (x + 1.5, 1), (x + 3, 5), (x + 3, 16)]))
    s.line([(4, 8.5), (8, 4.5), (12, 8.5)], 1, cap="butt", join="miter")
    s.fill_rect(5, 8, 1, 8)
    s.fill_rect(10, 8, 1, 8)
    s.fill_rect(4, 15, 8, 1)
    s.fill_rect(7, 2, 2, 3)
    s.fill_path("M7 15v-3a1 1 0 0 1 2 0v3Z")
    s.fill_rect(7, 9, 2, 1)


def cathedral_32(s):
    for x in (3, 23):
        s.outline_polygon([(x, 30), (x, 11), (x + 3, 2), (x + 6, 11), (x + 6, 30)], 2)
        s.fill_path(f"M{x + 2} 17a1 1 0 0 1 2 0v4h-2Z")
    s.line([(9, 17), (16, 8), (23, 17)], 2, join="miter")
    s.line([(9, 30), (23, 30)], 2)
    s.line([(16, 5), (16, 8)], 1.5)
    s.line([(14.5, 6), (17.5, 6)], 1.5)
    s.outline_circle(16, 17, 2.5, 1.5)
    s.fill_path("M13 30v-4.5a3 3 0 0 1 6 0v4.5Z")


def cave_16(s):
    rock = poly_d([(0, 16), (0, 11), (2, 7), (5, 4), (8, 2), (11, 3), (14, 7), (16, 10), (16, 16)])
    mouth = poly_d([(4, 16), (4, 13), (5, 11), (7, 9), (9, 9), (11, 10.5), (12, 13), (12, 16)])
    s.fill_path(rock + mouth, evenodd=True)


def cave_32(s):
    rock = poly_d([(0, 30), (1, 23), (4, 16), (8, 11), (12, 8), (16, 4), (21, 4), (25, 8), (28, 13),
                   (31, 19), (32, 30)])
    mouth = poly_d([(8, 30), (8, 25), (10, 21), (13, 18.5), (15, 18.5), (17, 17), (20, 17.5), (22.5, 20),
                    (24, 24), (24.5, 30)])
    cracks = "M14 10.5l2 -2.5 .8 .6 -2 2.4ZM24 12l2 2 -.7 .7 -2 -2ZM4 24l2 -3 .8 .5 -2 3Z"
    s.fill_path(rock + mouth + cracks, evenodd=True)
    s.fill_rect(0, 30, 32, 2)


def classroom_16(s):
    s.outline_rect(1.5, 1.5, 13, 9, 1)
    s.line([(3.5, 8), (5.5, 3.5), (7.5, 8)], 1, cap="butt", join="miter")
    s.fill_rect(9, 4, 4, 1)
    s.fill_rect(9, 6, 3, 1)
    s.line([(3.5, 11), (2.5, 15.5)], 1, cap="butt")
    s.line([(12.5, 11), (13.5, 15.5)], 1, cap="butt")


def classroom_32(s):
    s.outline_rect(3, 3, 26, 17, 2)
    s.line([(7, 15), (10, 7), (13, 15)], 2, join="round")
    s.line([(8.2, 12), (11.8, 12)], 1.5)
    s.line([(17, 10), (25, 10)], 2)
    s.line([(17, 14), (23, 14)], 2)
    s.line([(5, 20), (4, 30)], 2)
    s.line([(27, 20), (28, 30)], 2)
    s.fill_rect(12, 21, 8, 1.5)


def person(s, x, y, size):
    """A pictogram figure standing on (x, y); size 16 or 32 picks the drawing."""
    if size == 16:
        s.fill_circle(x, y - 9.5, 1.5)
        s.fill_rect(x - 1.5, y - 7, 3, 4, r=0.5)
        s.fill_rect(x - 1.5, y - 3, 1, 3)
        s.fill_rect(x + 0.5, y - 3, 1, 3)
    else:
        s.fill_circle(x, y - 18, 2.75)
        s.fill_rect(x - 3, y - 14.5, 6, 8, r=1.5)
        s.fill_rect(x - 3, y - 7.5, 2.5, 7.5, r=0.5)
        s.fill_rect(x + 0.5, y - 7.5, 2.5, 7.5, r=0.5)


def conifer(s, x, base, height, width, trunk):
    """A fir tree centred on x with its trunk standing on base."""
    top = base - height
    tiers = 3 if height >= 12 else 2
    crown = height - trunk
    d = ""
    for i in range(tiers):
        t0 = top + crown * i / (tiers + 0.5)
        t1 = top + crown * (i + 1.5) / (tiers + 0.5)
        half = width / 2 * (i + 1.5) / (tiers + 0.5)
        d += poly_d([(x, t0), (x + half, t1), (x - half, t1)])
    s.fill_path(d)
    s.fill_rect(x - max(1, width / 10), base - trunk - 0.5, 2 * max(1, width / 10), trunk + 0.5)


def outdoor(s, size, trees):
    ground = 15 if size == 16 else 30
    s.fill_rect(0, ground, size, size - ground)
    person(s, 3.5 if size == 16 else 6, ground, size)
    for x, height, width, trunk in trees:
        conifer(s, x, ground, height, width, trunk)


def near_16(s):
    outdoor(s, 16, [(11.5, 15, 9, 2)])


def near_32(s):
    outdoor(s, 32, [(20, 29, 20, 3)])


def medium_16(s):
    outdoor(s, 16, [(11.5, 9, 7, 1)])


def medium_32(s):
    outdoor(s, 32, [(22, 17, 11, 2)])


def far_16(s):
    outdoor(s, 16, [])
    s.fill_path(poly_d([(7, 15), (10, 11), (11.5, 12.5), (13.5, 10), (16, 13), (16, 15)]))


def far_32(s):
    outdoor(s, 32, [])
    s.fill_path(poly_d([(13, 30), (18, 24), (21, 26), (25.5, 20), (29, 24), (30.5, 23), (32, 24.5), (32, 30)]))


def kitchen_16(s):
    s.outline_rect(2.5, 9.5, 11, 6, 1)
    s.fill_rect(5, 12, 6, 2)
    s.fill_rect(4, 4, 8, 4, r=1)
    s.fill_rect(2, 5, 2, 1)
    s.fill_rect(12, 5, 2, 1)
    s.fill_rect(7, 3, 2, 1)
    s.fill_rect(6, 0, 1, 2)
    s.fill_rect(9, 0, 1, 2)


def kitchen_32(s):
    s.outline_rect(4, 16, 24, 14, 2, r=1)
    s.outline_rect(8, 22, 16, 5, 1.5)
    for x in (9, 13, 19, 23):
        s.fill_circle(x, 19, 1)
    s.fill_rect(9, 8, 14, 8, r=1.5)
    s.fill_rect(5, 9.5, 4, 2, r=1)
    s.fill_rect(23, 9.5, 4, 2, r=1)
    s.fill_rect(14, 6, 4, 1.5, r=0.75)
    s.stroke_path("M12 4c-1 -1 1 -2 0 -3M16 4c-1 -1 1 -2 0 -3M20 4c-1 -1 1 -2 0 -3", 1.5)


def livingroom_16(s):
    s.outline_rect(3.5, 4.5, 9, 6, 1, r=1.5)
    s.fill_rect(0, 8, 3, 6, r=1)
    s.fill_rect(13, 8, 3, 6, r=1)
    s.fill_rect(3, 11, 10, 3)
    s.fill_rect(1, 14, 1, 2)
    s.fill_rect(14, 14, 1, 2)


def livingroom_32(s):
    s.outline_rect(7, 9, 18, 11, 2, r=3)
    s.outline_rect(2, 15, 5, 11, 2, r=2)
    s.outline_rect(25, 15, 5, 11, 2, r=2)
    s.outline_rect(7, 20, 18, 6, 2)
    s.line([(4, 26), (4, 29)], 2)
    s.line([(28, 26), (28, 29)], 2)


def office_16(s):
    s.fill_rect(0, 10, 16, 1)
    s.fill_rect(1, 11, 1, 5)
    s.outline_rect(10.5, 11.5, 4, 4, 1)
    s.outline_rect(2.5, 2.5, 7, 5, 1)
    s.fill_rect(5, 8, 2, 2)
    s.fill_rect(12, 4, 1, 6)
    s.fill_rect(11, 3, 3, 1)


def office_32(s):
    s.line([(1, 20), (31, 20)], 2)
    s.line([(3, 20), (3, 30)], 2)
    s.outline_rect(20, 21, 9, 9, 2)
    s.line([(22, 25), (27, 25)], 1.5)
    s.outline_rect(5, 6, 13, 9, 2, r=1)
    s.line([(11.5, 15), (11.5, 19)], 2)
    s.line([(8, 19), (15, 19)], 2)
    s.line([(25, 19), (23, 11), (26, 7)], 2)
    s.fill_path("M24.5 5l5 3 -2 2.5 -4 -3Z")


def parkinggarage_16(s):
    s.fill_rect(0, 0, 16, 1)
    s.fill_path(rect_d(2, 2, 8, 8) + "M4 3v6h1v-2h3v-4ZM5 4h2v2h-2Z", evenodd=True)
    s.fill_path(poly_d([(10, 12), (11, 10), (14, 10), (15, 12), (16, 12), (16, 15), (9, 15), (9, 12)])
                + rect_d(10, 13, 1, 1) + rect_d(14, 13, 1, 1), evenodd=True)


def parkinggarage_32(s):
    s.line([(0, 2), (32, 2)], 2, cap="butt")
    s.line([(4, 3), (4, 30)], 2, cap="butt")
    s.outline_rect(9, 6, 11, 11, 2, r=2)
    s.stroke_path("M13 14v-6h2.5a2 2 0 0 1 0 4h-2.5", 2)
    s.stroke_path("M15 30v-4l2 -5h10l2 5v4", 2)
    s.line([(15, 26), (29, 26)], 2)
    s.fill_circle(18.5, 28.5, 1)
    s.fill_circle(25.5, 28.5, 1)
    s.line([(0, 31), (32, 31)], 2, cap="butt")


def stairway_16(s):
    s.fill_path(poly_d([(1, 15), (1, 12), (4, 12), (4, 9), (7, 9), (7, 6), (10, 6), (10, 3), (15, 3), (15, 15)]))
    s.line([(1.5, 8.5), (8.5, 1.5)], 1)


def stairway_32(s):
    s.outline_polygon([(3, 29), (3, 24), (8, 24), (8, 19), (13, 19), (13, 14), (18, 14), (18, 9), (23, 9),
                       (23, 4), (29, 4), (29, 29)], 2, join="miter")
    s.line([(3, 15.5), (20, 1.5)], 2)
    for x, y in ((3, 19), (8, 14), (13, 10), (18, 6)):
        s.line([(x, y - 3.5), (x, y + 4)], 1.5)


def van_16(s):
    s.stroke_path("M1.5 12.5v-9h8.5l3 4 1.5 .5v4.5", 1, join="round")
    s.fill_rect(10, 4, 2, 3)
    s.fill_rect(3, 5, 5, 2)
    s.fill_circle(4, 13, 2)
    s.fill_circle(12, 13, 2)


def van_32(s):
    s.stroke_path("M2 24v-16a2 2 0 0 1 2 -2h15.5a2 2 0 0 1 1.6 .8l5.4 7.2 3 1.2v8.8", 2)
    s.line([(2, 24), (4, 24)], 2)
    s.line([(12, 24), (20, 24)], 2)
    s.stroke_path("M20 10h1.5l3.5 5h-5Z", 1.5)
    s.outline_rect(5, 10, 11, 5, 1.5, r=1)
    s.line([(17.5, 16), (17.5, 22)], 1.5)
    for x in (8, 24):
        s.outline_circle(x, 24.5, 3, 2)


def kelvoria_16(s):
    s.stroke_path("M1.5 15V8.5a6.5 6.5 0 0 1 13 0V15", 1, cap="butt")
    s.stroke_path("M4.5 15V10a3.5 3.5 0 0 1 7 0V15", 1, cap="butt")
    s.fill_rect(0, 15, 16, 1)
    s.fill_rect(7, 12, 2, 3)


def kelvoria_32(s):
    """A stone vault seen down its length, its arches shrinking towards the far end, a tiny figure
    under it for scale."""
    vx, vy = 16, 22

    def arch_d(scale):
        x0, y0 = vx + (2.5 - vx) * scale, vy + (31 - vy) * scale
        x1 = vx + (29.5 - vx) * scale
        spring = vy + (16 - vy) * scale
        r = (x1 - x0) / 2
        return f"M{num(x0)} {num(y0)}V{num(spring)}A{num(r)} {num(r)} 0 0 1 {num(x1)} {num(spring)}V{num(y0)}"

    s.stroke_path(arch_d(1), 2, cap="butt")
    for scale in (0.8, 0.5, 0.25):
        s.stroke_path(arch_d(scale), 1.5, cap="butt")
    for a in (290, 315, 340, 0, 20, 45, 70):
        s.line([polar(16, 16, 11.3, a), polar(16, 16, 13.5, a)], 1.5, cap="butt")
    s.fill_rect(0, 30, 32, 2)
    s.line([(8, 30), (11, 26)], 1)
    s.line([(24, 30), (21, 26)], 1)
    s.fill_circle(16, 24.6, 0.8)
    s.fill_rect(15.3, 25.5, 1.4, 3.5)


ICONS = {
    "icon_space_airport": (airport_16, airport_32),
    "icon_space_basement": (basement_16, basement_32),
    "icon_space_bathroom": (bathroom_16, bathroom_32),
    "icon_space_bedroom": (bedroom_16, bedroom_32),
    "icon_space_car": (car_16, car_32),
    "icon_space_cathedral": (cathedral_16, cathedral_32),
    "icon_space_cave": (cave_16, cave_32),
    "icon_space_classroom": (classroom_16, classroom_32),
    "icon_space_far": (far_16, far_32),
    "icon_space_kitchen": (kitchen_16, kitchen_32),
    "icon_space_livingroom": (livingroom_16, livingroom_32),
    "icon_space_medium": (medium_16, medium_32),
    "icon_space_near": (near_16, near_32),
    "icon_space_office": (office_16, office_32),
    "icon_space_parkinggarage": (parkinggarage_16, parkinggarage_32),
    "icon_space_stairway": (stairway_16, stairway_32),
    "icon_space_van": (van_16, van_32),
    "icon_space_kelvoria": (kelvoria_16, kelvoria_32),
}

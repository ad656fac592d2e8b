"""The five easter-egg animations: 48 frames of 64 x 64 side by side, looping every 48 frames.

Each frame is drawn four times larger and reduced, which smooths the edges. The
editor shows a frame at 32 x 32 over its near-black background, so the pictures
use bold, bright shapes; every motion repeats a whole number of times per loop.
"""
import math

from PIL import Image, ImageDraw

from artwork_png import rng_for, save_png

FRAMES = 48
FRAME_SIZE = 64
OVERSAMPLE = 4


class Canvas:
    """One frame being drawn, in 64-unit coordinates; colours with alpha below 255 blend."""

    def __init__(self):
        size = FRAME_SIZE * OVERSAMPLE
        self.image = Image.new("RGBA", (size, size), (0, 0, 0, 0))

    def _draw(self, colour, paint):
        if len(colour) == 4 and colour[3] < 255:
            layer = Image.new("RGBA", self.image.size, (0, 0, 0, 0))
            paint(ImageDraw.Draw(layer))
            self.image.alpha_composite(layer)
        else:
            paint(ImageDraw.Draw(self.image))

    @staticmethod
    def _scaled(points):
        return [(x * OVERSAMPLE, y * OVERSAMPLE) for x, y in points]

    def ellipse(self, cx, cy, rx, ry, colour):
        box = [(cx - rx) * OVERSAMPLE, (cy - ry) * OVERSAMPLE, (cx + rx) * OVERSAMPLE, (cy + ry) * OVERSAMPLE]
        self._draw(colour, lambda d: d.ellipse(box, fill=colour))

    def circle(self, cx, cy, r, colour):
        self.ellipse(cx, cy, r, r, colour)

    def polygon(self, points, colour):
        scaled = self._scaled(points)
        self._draw(colour, lambda d: d.polygon(scaled, fill=colour))

    def line(self, points, width, colour):
        scaled = self._scaled(points)
        w = max(1, round(width * OVERSAMPLE))
        self._draw(colour, lambda d: d.line(scaled, fill=colour, width=w, joint="curve"))
        r = width / 2
        for x, y in (points[0], points[-1]):
            self.circle(x, y, r, colour)

    def rect(self, x0, y0, x1, y1, colour, radius=0):
        box = [x0 * OVERSAMPLE, y0 * OVERSAMPLE, x1 * OVERSAMPLE, y1 * OVERSAMPLE]
        self._draw(colour, lambda d: d.rounded_rectangle(box, radius * OVERSAMPLE, fill=colour))

    def frame(self):
        return self.image.resize((FRAME_SIZE, FRAME_SIZE), Image.BOX)


def with_alpha(colour, alpha):
    return colour[:3] + (max(0, min(255, round(alpha))),)


def wave(frame, cycles, phase=0.0):
    """A sine that completes a whole number of cycles per loop."""
    return math.sin(2 * math.pi * (cycles * frame / FRAMES + phase))


def rotate(points, cx, cy, angle):
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def star_points(cx, cy, outer, inner, tips=5, angle=0.0):
    points = []
    for i in range(tips * 2):
        r = outer if i % 2 == 0 else inner
        a = angle + math.pi * i / tips - math.pi / 2
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


# New year: three rockets burst in turn -------------------------------------------------------

def fireworks(file_name):
    rng = rng_for(file_name)
    rockets = [
        {"start": 0, "x": 21, "y": 22, "colour": (255, 200, 60), "second": (255, 250, 200)},
        {"start": 16, "x": 43, "y": 18, "colour": (255, 70, 160), "second": (255, 200, 235)},
        {"start": 32, "x": 32, "y": 28, "colour": (70, 200, 255), "second": (210, 255, 190)},
    ]
    for rocket in rockets:
        count = 14
        rocket["sparks"] = [(2 * math.pi * (i + rng.uniform(-0.15, 0.15)) / count, rng.uniform(0.85, 1.05))
                            for i in range(count)]
        rocket["glitter"] = [(rng.uniform(0, 2 * math.pi), rng.uniform(0.3, 1.0)) for _ in range(8)]
    rise, burst = 7, 28

    def draw(canvas, f):
        for rocket in rockets:
            t = (f - rocket["start"]) % FRAMES
            x, y = rocket["x"], rocket["y"]
            if t < rise:
                p = (t + 1) / rise
                head = 64 - (64 - y) * (1 - (1 - p) ** 2)
                canvas.line([(x, min(66, head + 10)), (x, head)], 2, with_alpha(rocket["colour"], 170))
                canvas.circle(x, head, 2, (255, 255, 255, 255))
                continue
            t -= rise
            if t >= burst:
                continue
            p = t / burst
            spread = 19 * (1 - (1 - p) ** 3)
            drop = 8 * p * p
            fade = 1 - p ** 2
            if t < 4:
                canvas.circle(x, y, 7 - t * 1.5, with_alpha((255, 255, 230), 255 - 50 * t))
            for angle, reach in rocket["sparks"]:
                r = spread * reach
                tail = max(0.0, r - 7 * (1 - p) - 1)
                sx, sy = x + math.cos(angle) * r, y + math.sin(angle) * r + drop
                tx, ty = x + math.cos(angle) * tail, y + math.sin(angle) * tail + drop * 0.7
                canvas.line([(tx, ty), (sx, sy)], 2.2, with_alpha(rocket["colour"], 255 * fade))
                canvas.circle(sx, sy, 1.8, with_alpha(rocket["second"], 255 * fade))
            if p > 0.45:
                for k, (angle, reach) in enumerate(rocket["glitter"]):
                    if (t + k) % 3 == 0:
                        gx = x + math.cos(angle) * spread * reach
                        gy = y + math.sin(angle) * spread * reach + drop * 1.2
                        canvas.polygon(star_points(gx, gy, 2.4, 0.7, tips=4), with_alpha((255, 255, 255), 255 * fade))
    return draw


# April fools: a jester shaking his head and winking --------------------------------------------

def jester(file_name):
    skin, cheek = (255, 214, 170, 255), (255, 140, 130, 200)
    hat_colours = [(230, 40, 50, 255), (60, 190, 80, 255), (70, 110, 240, 255)]
    gold, dark = (255, 205, 50, 255), (60, 30, 30, 255)

    def draw(canvas, f):
        tilt = 0.16 * wave(f, 2)
        pivot = (32, 56)

        def place(points):
            return rotate(points, pivot[0], pivot[1], tilt)

        # Ruff collar.
        for i in range(7):
            x0 = 14 + i * 5.2
            colour = hat_colours[0] if i % 2 == 0 else gold
            canvas.polygon(place([(x0, 50), (x0 + 5.2, 50), (x0 + 2.6, 60)]), colour)

        # Hat points swing behind the head, each a little after the head.
        swing = 0.25 * wave(f, 2, -0.08)
        tips = [(6, 30), (32, 3), (58, 30)]
        bases = [((16, 30), (26, 20)), ((24, 20), (40, 20)), ((38, 20), (48, 30))]
        for (tip, (b0, b1), colour, side) in zip(tips, bases, hat_colours, (-1, 0, 1)):
            tx = tip[0] + 4 * swing * (1 if side == 0 else 0.6)
            ty = tip[1] + 3 * abs(swing) * side * side
            mid = ((b0[0] + b1[0]) / 2 + (tx - (b0[0] + b1[0]) / 2) * 0.5 + 3 * side,
                   (b0[1] + b1[1]) / 2 + (ty - (b0[1] + b1[1]) / 2) * 0.5 - 4)
            canvas.polygon(place([b0, mid, (tx, ty), b1]), colour)
        for side, tip in zip((-1, 0, 1), tips):
            tx = tip[0] + 4 * swing * (1 if side == 0 else 0.6)
            ty = tip[1] + 3 * abs(swing) * side * side
            bounce = 1.2 * wave(f, 4, 0.2 * side)
            (bx, by), = place([(tx, ty + 2.5 + bounce)])
            canvas.circle(bx, by, 3.6, gold)
            canvas.circle(bx - 1, by - 1.2, 1.2, (255, 250, 210, 255))

        # Face.
        (hx, hy), = place([(32, 37)])
        canvas.circle(hx, hy, 13.5, skin)
        band = place([(18.5, 29), (45.5, 29), (45, 25.5), (19, 25.5)])
        canvas.polygon(band, gold)
        for x in (22, 32, 42):
            (dx, dy), = place([(x, 27.3)])
            canvas.circle(dx, dy, 1.3, hat_colours[0])
        for x in (24, 40):
            (cx, cy), = place([(x, 42)])
            canvas.circle(cx, cy, 2.6, cheek)
        (lx, ly), = place([(27, 35)])
        canvas.ellipse(lx, ly, 1.9, 2.6, dark)
        (rx, ry), = place([(37, 35)])
        if 20 <= f < 27:
            canvas.line(place([(34.5, 35.5), (37, 34), (39.5, 35.5)]), 1.6, dark)
        else:
            canvas.ellipse(rx, ry, 1.9, 2.6, dark)
        canvas.circle(*place([(32, 39)])[0], 1.8, (240, 120, 110, 255))
        grin = 1 + 0.15 * wave(f, 4)
        mouth = [(32 + 8 * math.cos(a) * grin, 42 + 6 * math.sin(a) * grin)
                 for a in [math.pi * i / 12 for i in range(13)]]
        canvas.polygon(place(mouth), (150, 30, 40, 255))
        canvas.polygon(place([(25, 42), (39, 42), (38.2, 44), (25.8, 44)]), (255, 255, 255, 255))
    return draw


# Birthday: a cake with flickering candles and falling confetti ---------------------------------

def cake(file_name):
    rng = rng_for(file_name)
    confetti_colours = [(255, 90, 120), (255, 210, 60), (90, 200, 255), (140, 230, 110), (200, 120, 255)]
    confetti = [(rng.uniform(2, 62), rng.uniform(0, 72), int(rng.integers(1, 3)), rng.uniform(0, 1),
                 confetti_colours[i % len(confetti_colours)]) for i in range(12)]
    candles = [(22, (90, 200, 255)), (32, (255, 90, 140)), (42, (140, 230, 110))]
    sprinkle_spots = [(rng.uniform(15, 49), rng.uniform(44, 52), confetti_colours[i % 5]) for i in range(10)]

    def draw(canvas, f):
        for x0, y0, speed, phase, colour in confetti:
            y = (y0 + 1.5 * speed * f) % 72 - 6
            x = x0 + 2 * wave(f, 2, phase)
            turn = 2 * math.pi * (f / FRAMES * 3 + phase)
            w, h = 1.8, 1.0 + 0.8 * abs(math.cos(turn))
            canvas.polygon(rotate([(x - w, y - h), (x + w, y - h), (x + w, y + h), (x - w, y + h)], x, y, turn),
                           colour + (255,))

        canvas.ellipse(32, 57, 26, 4.5, (200, 210, 225, 255))
        canvas.rect(11, 36, 53, 56, (245, 200, 140, 255), radius=3)
        canvas.rect(11, 45, 53, 47.5, (255, 245, 235, 255))
        canvas.ellipse(32, 36, 21, 5, (255, 120, 170, 255))
        canvas.rect(11, 36, 53, 40, (255, 120, 170, 255))
        for x, depth in ((14, 4), (19, 6), (25, 3.5), (31, 6.5), (37, 4), (43, 6), (49, 4.5)):
            canvas.rect(x - 1.8, 38, x + 1.8, 40 + depth, (255, 120, 170, 255), radius=1.8)
        for x, y, colour in sprinkle_spots:
            canvas.rect(x - 0.9, y - 0.6, x + 0.9, y + 0.6, colour + (255,))

        for i, (x, colour) in enumerate(candles):
            canvas.rect(x - 2, 20, x + 2, 36, (255, 255, 255, 255), radius=1)
            for k in range(3):
                y = 22 + k * 5
                canvas.polygon([(x - 2, y + 2), (x + 2, y), (x + 2, y + 2), (x - 2, y + 4)], colour + (255,))
            canvas.line([(x, 20), (x, 17.5)], 0.8, (60, 50, 40, 255))
            flicker = 0.5 * wave(f, 5, 0.3 * i) + 0.3 * wave(f, 11, 0.7 * i)
            lean = 1.2 * wave(f, 3, 0.45 * i)
            height = 8 + 1.5 * flicker
            canvas.circle(x, 14, 6.5 + flicker, (255, 200, 80, 60))
            tip = (x + lean, 18 - height)
            body = [tip, (x + 2.6, 15), (x + 2.2, 17.6), (x, 18.6), (x - 2.2, 17.6), (x - 2.6, 15)]
            canvas.polygon(body, (255, 170, 40, 255))
            inner = [(x + lean * 0.6, 18 - height * 0.65), (x + 1.4, 16), (x, 18), (x - 1.4, 16)]
            canvas.polygon(inner, (255, 240, 150, 255))
    return draw


# Halloween: a glowing jack-o'-lantern and a circling bat ---------------------------------------

def pumpkin(file_name):
    orange, rib = (245, 125, 25, 255), (205, 90, 15, 255)

    def bat(canvas, x, y, flap):
        span = 9
        lift = 4 * flap
        wing = [(x, y), (x - span * 0.5, y - 2 - lift), (x - span, y - 1 - lift * 1.3), (x - span * 0.8, y + 2),
                (x - span * 0.55, y + 1), (x - span * 0.35, y + 3), (x, y + 2)]
        colour = (150, 105, 205, 255)
        canvas.polygon(wing, colour)
        canvas.polygon([(2 * x - px, py) for px, py in wing], colour)
        canvas.ellipse(x, y + 1, 2, 2.8, colour)
        canvas.polygon([(x - 1.8, y - 0.5), (x - 1.2, y - 3), (x - 0.4, y - 1)], colour)
        canvas.polygon([(x + 1.8, y - 0.5), (x + 1.2, y - 3), (x + 0.4, y - 1)], colour)

    def draw(canvas, f):
        glow = 0.88 + 0.12 * (0.6 * wave(f, 4) + 0.4 * wave(f, 9, 0.3))
        a = 2 * math.pi * f / FRAMES
        bx, by = 32 + 22 * math.sin(a), 11 + 5 * math.sin(2 * a)
        behind = math.cos(a) < 0
        if behind:
            bat(canvas, bx, by, wave(f, 8))

        canvas.circle(32, 40, 24, (255, 150, 40, round(40 * glow)))
        canvas.polygon([(30, 20), (33, 12), (36, 13), (34, 21)], (90, 140, 50, 255))
        for cx, rx in ((20, 11), (44, 11), (26, 12), (38, 12)):
            canvas.ellipse(cx, 40, rx, 17, rib)
            canvas.ellipse(cx, 40, rx - 1.3, 16, orange)
        canvas.ellipse(32, 40, 9, 17.5, rib)
        canvas.ellipse(32, 40, 7.8, 16.5, orange)

        light = (255, round(150 + 90 * glow), round(40 + 60 * glow), 255)
        canvas.polygon([(20, 38), (25, 29), (30, 38)], light)
        canvas.polygon([(34, 38), (39, 29), (44, 38)], light)
        canvas.polygon([(30, 44), (32, 40), (34, 44)], light)
        mouth = [(17, 44), (21, 47), (24, 45), (27, 48), (32, 46), (37, 48), (40, 45), (43, 47), (47, 44),
                 (45, 51), (40, 54), (36, 51.5), (32, 55), (28, 51.5), (24, 54), (19, 51)]
        canvas.polygon(mouth, light)

        if not behind:
            bat(canvas, bx, by, wave(f, 8))
    return draw


# Christmas: a tree with blinking lights under falling snow -------------------------------------

def tree(file_name):
    rng = rng_for(file_name)
    flakes = [(rng.uniform(0, 64), rng.uniform(0, 72), int(rng.integers(1, 3)), rng.uniform(0, 1),
               rng.uniform(0.9, 1.5)) for _ in range(18)]
    bulbs = [(27, 22), (36, 24), (23, 33), (32, 35), (41, 32), (19, 45), (28, 47), (37, 46), (46, 44)]
    bulb_colours = [(255, 70, 70), (255, 210, 60), (80, 170, 255), (255, 120, 220)]

    def draw(canvas, f):
        for x0, y0, speed, phase, r in flakes:
            if 14 < x0 < 50 and r > 1.2:
                continue
            y = (y0 + 1.5 * speed * f) % 72 - 4
            x = x0 + 1.5 * wave(f, 2, phase)
            canvas.circle(x, y, r * 0.9, (255, 255, 255, 220))

        canvas.ellipse(32, 60, 30, 4.5, (235, 245, 255, 255))
        canvas.rect(29, 50, 35, 59, (125, 80, 45, 255))
        green, light_green = (30, 150, 70, 255), (60, 190, 90, 255)
        for top, bottom, half in ((10, 28, 10), (18, 40, 15), (28, 53, 20)):
            canvas.polygon([(32, top), (32 + half, bottom), (32 - half, bottom)], green)
            canvas.polygon([(32, top), (32 + half * 0.3, top + (bottom - top) * 0.3), (32, bottom - 4)],
                           light_green)
        for (x0, y0), (x1, y1) in (((24, 25), (40, 21)), ((19, 37), (45, 31)), ((14, 50), (50, 43))):
            canvas.line([(x0, y0), ((x0 + x1) / 2, (y0 + y1) / 2 + 2.5), (x1, y1)], 1.2, (255, 225, 120, 255))

        for i, (x, y) in enumerate(bulbs):
            colour = bulb_colours[i % len(bulb_colours)]
            on = (f // 6 + i) % 4 != 0
            if on:
                canvas.circle(x, y, 4.2, colour + (90,))
                canvas.circle(x, y, 2.1, colour + (255,))
                canvas.circle(x - 0.6, y - 0.6, 0.7, (255, 255, 255, 255))
            else:
                canvas.circle(x, y, 1.8, tuple(c // 2 for c in colour) + (255,))

        twinkle = 0.5 + 0.5 * wave(f, 3)
        canvas.circle(32, 8, 6 + 2 * twinkle, (255, 230, 90, round(60 + 60 * twinkle)))
        canvas.polygon(star_points(32, 8, 6.5, 2.8, angle=0.1 * wave(f, 1)), (255, 215, 50, 255))
        canvas.polygon(star_points(32, 8, 3, 1.3), (255, 250, 200, 255))
    return draw


EGGS = {
    "ee_newyear.png": fireworks,
    "ee_aprilfools.png": jester,
    "ee_birthday.png": cake,
    "ee_halloween.png": pumpkin,
    "ee_xmas.png": tree,
}


def strip(file_name, make):
    draw = make(file_name)
    image = Image.new("RGBA", (FRAME_SIZE * FRAMES, FRAME_SIZE), (0, 0, 0, 0))
    for f in range(FRAMES):
        canvas = Canvas()
        draw(canvas, f)
        image.paste(canvas.frame(), (f * FRAME_SIZE, 0))
    return image


def generate(out_dir):
    for file_name, make in EGGS.items():
        save_png(strip(file_name, make), out_dir / file_name)

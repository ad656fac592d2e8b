"""The picture behind the amount knobs: a dark machined metal knob seen from above.

The editor stretches the 256 px picture into a 127 px circle and covers its
middle with a 71 px disc, so what shows is the ring from radius 72 to 128 (in
picture pixels): the spun face, a bevel and a knurled rim. Light falls from the
upper left. The face darkens a little towards the covering disc, as if in its shadow.
"""
import numpy as np
from PIL import Image

from artwork_png import rng_for, save_png

SIZE = 256
OVERSAMPLE = 3
FACE_RADIUS = 103.0
RIM_RADIUS = 110.0
EDGE_RADIUS = 126.0
COVER_RADIUS = 72.0
RIDGES = 60
LIGHT = np.array([-0.45, -0.65, 1.0]) / np.linalg.norm([-0.45, -0.65, 1.0])
TINT = np.array([0.97, 0.99, 1.03])


def shade(nx, ny, nz, ambient, diffuse, specular, shininess):
    length = np.sqrt(nx * nx + ny * ny + nz * nz)
    nx, ny, nz = nx / length, ny / length, nz / length
    lambert = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0, 1)
    half = LIGHT + np.array([0, 0, 1.0])
    half /= np.linalg.norm(half)
    spec = np.clip(nx * half[0] + ny * half[1] + nz * half[2], 0, 1) ** shininess
    return ambient + diffuse * lambert + specular * spec


def grooves(rng, radius):
    """Fine concentric turning marks: a smoothed random profile along the radius."""
    steps = np.arange(0, SIZE / 2 + 2, 0.2)
    profile = np.convolve(rng.normal(0, 1, steps.size), np.ones(3) / 3, mode="same")
    return np.interp(radius, steps, profile)


def knob_picture(file_name):
    rng = rng_for(file_name)
    n = SIZE * OVERSAMPLE
    c = (np.arange(n) + 0.5) / OVERSAMPLE - SIZE / 2
    x, y = np.meshgrid(c, c)
    r = np.hypot(x, y)
    theta = np.arctan2(y, x)
    ux, uy = x / np.maximum(r, 1e-6), y / np.maximum(r, 1e-6)
    light_angle = np.arctan2(LIGHT[1], LIGHT[0])

    # Spun face: anisotropic highlights along the light's diameter, fine turning marks.
    lobes = (0.5 + 0.5 * np.cos(2 * (theta - light_angle))) ** 5
    ring_strength = 1 + 0.5 * grooves(rng, r)
    face = 0.25 + 0.30 * lobes * ring_strength + 0.035 * grooves(rng, r)
    face += 0.05 * (0.5 + 0.5 * np.cos(theta - light_angle))
    face *= 1 - 0.35 * np.exp(-np.clip(r - COVER_RADIUS, 0, None) / 5)

    # Bevel falling away from the face towards the rim.
    bevel = shade(ux * 0.9, uy * 0.9, np.ones_like(r), 0.10, 0.45, 0.25, 18)

    # Knurled rim: ridges whose two flanks face either way round the knob.
    phase = (theta / (2 * np.pi) * RIDGES) % 1.0
    slope = np.where(phase < 0.5, 1.0, -1.0)
    tx, ty = -uy, ux
    flank = 0.85 * slope
    rim = shade(tx * flank + ux * 0.25, ty * flank + uy * 0.25, np.ones_like(r), 0.08, 0.42, 0.35, 12)
    crest = np.abs(phase - 0.5) * 2
    rim *= 0.8 + 0.2 * np.minimum(crest, 1 - crest) * 2
    rim *= 1 - 0.35 * ((r - RIM_RADIUS) / (EDGE_RADIUS - RIM_RADIUS)).clip(0, 1) ** 2

    value = np.where(r < FACE_RADIUS, face, np.where(r < RIM_RADIUS, bevel, rim))
    value = np.where(r < EDGE_RADIUS, value, 0.07)

    rgb = np.clip(value[..., None] * TINT * 255, 0, 255)
    image = Image.fromarray(rgb.round().astype(np.uint8), "RGB")
    return image.resize((SIZE, SIZE), Image.BOX)


def generate(out_dir):
    save_png(knob_picture("knob_back.png"), out_dir / "knob_back.png")

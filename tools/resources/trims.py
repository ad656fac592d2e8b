"""Writes the 50 trim files: one per space, one per speaker and one for the wall.

Each file is a parameter state tree in the framework's XML form: PARAM children
sorted by ID, floats as the full double text of their step value (see
stepped), booleans as "1"/"0" and equaliser types as their index. Every value
is checked against its parameter's range and step before anything is written.
"""
import re
import struct

from catalogue import SPACES, SPEAKERS, XML_DECLARATION, attributes, write_lines

# Equaliser band types, by index.
HP6, HP12, LOW_SHELF, PEAK, HIGH_SHELF, LP12, LP6 = range(7)

BANDS = 12
DEFAULT_Q = 0.707


def band(kind, f, g=0.0, q=DEFAULT_Q):
    return (kind, f, g, q)


def hp(f, q=DEFAULT_Q):
    return band(HP12, f, q=q)


def lp(f, q=DEFAULT_Q):
    return band(LP12, f, q=q)


def lp6(f):
    return band(LP6, f)


def peak(f, g, q=DEFAULT_Q):
    return band(PEAK, f, g, q)


def high_shelf(f, g, q=DEFAULT_Q):
    return band(HIGH_SHELF, f, g, q)


# A band left off; off bands keep the layout's defaults.
OFF = None

# ---------------------------------------------------------------------------
# The data. Gains in dB, frequencies in Hz. Bands are listed from band 0 on;
# bands not listed are off.

SPACE_GAINS = [  # (category, space, GainL, GainR)
    ("Home", "Basement", 5.0, 5.0),
    ("Home", "Bathroom 1", 6.0, 6.0),
    ("Home", "Bathroom 2", -6.0, -6.0),
    ("Home", "Bathroom 3", -4.0, -4.0),
    ("Home", "Bedroom 1", 11.0, 8.0),
    ("Home", "Bedroom 2", -2.0, -2.0),
    ("Home", "Kitchen", 4.0, 6.0),
    ("Home", "Living Room 1", 7.0, 7.0),
    ("Home", "Living Room 2", 4.0, 4.0),
    ("Home", "Living Room 3", 1.0, 1.0),
    ("Home", "Wardrobe", -4.0, -3.0),
    ("Public Places", "Airport", -3.0, -3.0),
    ("Public Places", "Cathedral", 0.0, 0.0),
    ("Public Places", "Cave", -3.0, -3.0),
    ("Public Places", "Garage 1", -3.0, -3.0),
    ("Public Places", "Garage 2", 1.0, -2.0),
    ("Public Places", "Garage 3", 3.0, 1.0),
    ("Public Places", "Public Bathroom", -5.0, -5.0),
    ("Public Places", "Kelvoria", 2.0, 2.0),
    ("Vehicle", "Sedan", 10.0, 10.0),
    ("Vehicle", "Van 1", -2.0, 0.0),
    ("Vehicle", "Van 2", -2.0, 1.0),
    ("Outdoor", "Near", 12.0, 12.0),
    ("Outdoor", "Medium", 9.0, 9.0),
    ("Outdoor", "Far", 9.0, 9.0),
    ("Outdoor", "Between Buildings", 7.0, 7.0),
    ("Hallways & Stairs", "Hallway 1", -2.0, -2.0),
    ("Hallways & Stairs", "Hallway 2", 0.0, 0.0),
    ("Hallways & Stairs", "Hallway 3", 0.0, 1.0),
    ("Hallways & Stairs", "Hallway 4", -2.0, -2.0),
    ("Hallways & Stairs", "Stairway 1", -1.0, -1.0),
    ("Hallways & Stairs", "Stairway 2", -5.0, -5.0),
    ("School & Workplaces", "Classroom 1", -1.0, -1.0),
    ("School & Workplaces", "Classroom 2", 0.0, 0.0),
    ("School & Workplaces", "Group Room", 1.0, 2.0),
    ("School & Workplaces", "Group Room Small", 1.0, 1.0),
    ("School & Workplaces", "Gym", 1.0, 1.0),
    ("School & Workplaces", "Office 1", 10.0, 10.0),
    ("School & Workplaces", "Office 2", 3.0, 3.0),
]

# A wall lets mostly the lows through.
WALL_EQ = [
    peak(1000, 0.0),
    lp(88),
    high_shelf(2771, -30.0),
    peak(500, -8.2),
    OFF,
    OFF,
    high_shelf(234, -27.4),
]
WALL_MAKE_UP = 9.0

# name: (pre-EQ bands, (gainIn, bias, softness, gainOut), post-EQ bands, make-up gain)
SPEAKER_TRIMS = {
    # A bud heard from outside the ear: only the tiny driver's top end leaks, with its treble peak.
    "In-ear earbuds": (
        [hp(3592), peak(5640, 6.0, 1.4)],
        (25.5, 0.0, 0.0, -18.1),
        [hp(15479)],
        8.0),
    # Receiver pressed to the ear: a narrow band around its resonance, buzz of the overdriven capsule tamed.
    "Phone ear speaker": (
        [hp(735), lp(2296), peak(1480, 5.0, 1.8)],
        (11.5, 0.0, 0.0, -11.0),
        [hp(1614, 2.046), lp(1190, 0.669), peak(1380, 3.0, 1.1), peak(3150, -4.5, 2.0)],
        0.0),
    # Micro-speaker: no body, a strong driver resonance and a harsh port.
    "Phone loudspeaker": (
        [hp(249), lp(4110), peak(420, -5.0, 1.0), peak(930, 7.5, 2.2), peak(2650, 4.0, 1.6)],
        (6.6, 0.0, 0.63, 0.0),
        [hp(473), lp6(5821)],
        -1.0),
    "Walkie Talkie": (
        [hp(1000), lp(1000), peak(775, 7.7, 2.046), peak(1889, 8.5, 1.725), peak(1248, 6.7, 4.248),
         peak(545, 8.3, 4.248)],
        (44.4, 75.0, 0.685, -25.0),
        [hp(1000), lp(1000), peak(1341, 5.7, 3.684), OFF, peak(1000, 0.0)],
        6.0),
    "Radio": (
        [hp(113), lp(3321), peak(755, -4.7), peak(198, 11.4, 2.284), peak(3807, 16.6),
         peak(5618, -21.4, 7.88)],
        (0.0, 1.0, 0.014, 0.0),
        [hp(219), lp(4431), peak(1000, 0.0)],
        -3.0),
    # Downward-firing speakers: boxy cabinet, a notch from the stand's reflection, highs lost to the table.
    "TV": (
        [hp(167), lp(2296), peak(220, 3.5, 1.4), peak(520, 2.5, 1.2), peak(1180, -3.0, 2.5),
         peak(1850, 4.0, 1.8), peak(2900, -4.0, 1.5)],
        (4.1, 16.4, 0.137, -3.0),
        [peak(140, 3.0, 1.1), peak(4200, -5.0, 0.8)],
        0.0),
    # Micro-drivers in the chassis: thin midrange, glare, a chassis notch and no real treble.
    "Laptop": (
        [hp(385), lp6(13963), peak(820, 4.5, 2.0), peak(1500, -2.5, 2.5), peak(2900, 5.0, 1.4),
         peak(5200, -4.0, 3.0), peak(9000, -3.0, 1.0)],
        (0.0, 0.0, 0.0, 0.0),
        [hp(274), lp(13963), peak(480, -3.0, 0.9)],
        3.0),
    # Big cones in a plastic box: port boom, boomy low-mid, scooped honk, cone break-up.
    "Boombox": (
        [hp(65), lp(2945), peak(110, 5.0, 1.2), peak(260, 4.0, 1.0), peak(600, -2.5, 1.4),
         peak(1700, 3.0, 1.6), peak(2400, 2.0, 2.0)],
        (0.0, 0.0, 0.0, -3.0),
        [hp(113), lp(7289)],
        2.0),
    # PA horn: speech band pushed by the horn throat, ripple from the horn mouth.
    "Announcement speaker": (
        [hp(249), lp6(5228), peak(450, -3.0, 1.2), peak(720, 2.0, 3.0), peak(1100, 4.5, 1.6),
         peak(2200, 6.0, 1.8), peak(3300, -3.5, 4.0), peak(4200, 3.0, 2.5)],
        (0.0, 0.0, 0.37, 0.0),
        [peak(300, -4.0, 0.8), peak(1600, 3.0, 1.0)],
        2.0),
    # Honky folded horn driven hard: stacked narrow resonances and dips.
    "Megaphone": (
        [hp(331), lp6(7540), peak(450, -3.0, 1.5), peak(700, 6.0, 2.0), peak(1250, 7.5, 2.5),
         peak(1900, -4.0, 3.0), peak(2600, 5.5, 2.2), peak(3600, -6.0, 3.5), peak(5000, 2.5, 4.0)],
        (17.0, 53.4, 0.411, -16.0),
        [hp(198), lp(5718), peak(320, -5.0, 1.0), peak(1000, 4.0, 1.3), peak(2400, 3.0, 2.0)],
        1.0),
}

# ---------------------------------------------------------------------------
# Parameter ranges and steps of the three layouts: (low, high, step).

FREQUENCY = (15.0, 22000.0, 1.0)
BAND_GAIN = (-30.0, 30.0, 0.1)
QUALITY = (0.05, 20.0, 0.001)
MAKE_UP = (-20.0, 20.0, 0.1)
SPACE_GAIN = (-20.0, 20.0, 0.1)
DISTORTION = {
    "_gainIn": (0.0, 60.0, 0.1),
    "_bias": (0.0, 75.0, 0.1),
    "_softness": (0.0, 1.0, 0.001),
    "_gainOut": (-60.0, 0.0, 0.1),
}
DEFAULT_BAND = (0, PEAK, 1000.0, 0.0, DEFAULT_Q)


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def stepped(param_id, value, limits):
    """The text of a value on its step: the range's single-precision start plus
    a whole number of its single-precision intervals, evaluated in double
    precision and limited to the range. It reads back as exactly that step."""
    low, high, step = limits
    steps = round((value - low) / step)
    if not low <= value <= high or abs(low + steps * step - value) > 1e-9:
        raise ValueError(f"{param_id} = {value} is outside {low}..{high} or off its step {step}")
    snapped = min(max(single(low) + single(step) * steps, single(low)), single(high))
    return re.sub(r"e(-?)0+(?=\d)", r"e\1", repr(snapped))


def band_params(prefix, bands):
    if len(bands) > BANDS:
        raise ValueError(f"{prefix}: {len(bands)} bands, at most {BANDS}")
    params = {}
    for n in range(BANDS):
        entry = bands[n] if n < len(bands) else OFF
        active, kind, f, g, q = DEFAULT_BAND if entry is OFF else (1, *entry)
        band_id = f"{prefix}{n}"
        params[band_id + "_active"] = str(active)
        params[band_id + "_type"] = str(kind)
        params[band_id + "_f"] = stepped(band_id + "_f", f, FREQUENCY)
        params[band_id + "_g"] = stepped(band_id + "_g", g, BAND_GAIN)
        params[band_id + "_Q"] = stepped(band_id + "_Q", q, QUALITY)
    return params


def speaker_params(pre, distortion, post, make_up):
    params = band_params("PreEq_band", pre)
    params["Distortion_active"] = "1"
    gain_in, bias, softness, gain_out = distortion
    for suffix, value in (("_gainIn", gain_in), ("_bias", bias), ("_softness", softness), ("_gainOut", gain_out)):
        params["Distortion" + suffix] = stepped("Distortion" + suffix, value, DISTORTION[suffix])
    params.update(band_params("PostEq_band", post))
    params["Speaker_MakeUpGain"] = stepped("Speaker_MakeUpGain", make_up, MAKE_UP)
    return params


def write_trim(path, root, params):
    lines = [XML_DECLARATION, "", f"<{root}>"]
    for param_id in sorted(params):
        lines.append(f"  <PARAM {attributes([('id', param_id), ('value', params[param_id])])}/>")
    lines.append(f"</{root}>")
    write_lines(path, lines)


def generate(out_dir):
    listed = [(category, item[0]) for category, items in SPACES for item in items]
    if [(category, space) for category, space, _, _ in SPACE_GAINS] != listed:
        raise ValueError("the space gains do not cover the spaces list")
    for category, space, gain_l, gain_r in SPACE_GAINS:
        write_trim(out_dir / f"trim_space_{category}_{space}.xml", "Space",
                   {"GainL": stepped("GainL", gain_l, SPACE_GAIN), "GainR": stepped("GainR", gain_r, SPACE_GAIN)})

    speakers = [item[0] for _, items in SPEAKERS for item in items]
    if sorted(SPEAKER_TRIMS) != sorted(speakers):
        raise ValueError("the speaker trims do not cover the sources list")
    for name in speakers:
        write_trim(out_dir / f"trim_sources_{name}.xml", "Speaker", speaker_params(*SPEAKER_TRIMS[name]))

    wall = band_params("Eq_band", WALL_EQ)
    wall["Wall_MakeUpGain"] = stepped("Wall_MakeUpGain", WALL_MAKE_UP, MAKE_UP)
    write_trim(out_dir / "trim_wall_Wall.xml", "Speaker", wall)

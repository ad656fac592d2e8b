"""Physical model of one space: the box, its surfaces and decay times, image sources and discrete
scatterers for the early reflections, and the two microphones that hear them."""
from dataclasses import dataclass

import numpy as np

from responses_spaces import SAMPLE_RATE

SPEED_OF_SOUND = 343.0
BANDS = np.array([63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000], dtype=float)
MID = [3, 4]
# Energy attenuation of air at 20 degrees C and 50 % humidity, per metre, per band.
AIR = np.array([0.1, 0.4, 1.1, 2.3, 4.2, 8.3, 23.7, 83.8, 280.0]) / 1000 / 4.343
# Where the direct sound starts; the half sample puts the peak of the band-limited pulse on a sample.
DIRECT_SAMPLE = 1.5
MAX_IMAGES = 20000
MODAL_VOLUME = 300.0
BASS_FLOOR = 1.1
# Low-frequency absorption that no real enclosure goes below: doors, windows, light partitions.
LEAKAGE = np.array([0.07, 0.055, 0.04, 0.025, 0.015, 0.01, 0.01, 0.01, 0.01])
# Rough surfaces scatter more of the sound the shorter its wavelength (1 at 1 kHz).
SCATTERING_SHAPE = np.array([0.2, 0.3, 0.5, 0.7, 1.0, 1.2, 1.4, 1.6, 1.6])
# How a free-standing scatterer's echo rises with frequency (foliage, poles), per band.
SCATTERER_SHAPE = np.array([0.1, 0.2, 0.35, 0.55, 0.75, 0.9, 1.0, 1.0, 1.0])
# Absorption per square metre of soft furnishing, per band.
FURNISHING = np.array([0.1, 0.2, 0.4, 0.6, 0.75, 0.85, 0.9, 0.9, 0.9])

# Absorption coefficients at 125 Hz .. 4 kHz; 63 Hz and the two top bands are extended from them.
MATERIALS = {
    "tile": [0.01, 0.01, 0.01, 0.02, 0.02, 0.02],
    "concrete": [0.01, 0.02, 0.02, 0.02, 0.03, 0.04],
    "rough concrete": [0.02, 0.03, 0.03, 0.03, 0.04, 0.07],
    "brick": [0.03, 0.03, 0.03, 0.04, 0.05, 0.07],
    "stone": [0.02, 0.02, 0.03, 0.03, 0.04, 0.05],
    "rock": [0.03, 0.04, 0.04, 0.05, 0.06, 0.08],
    "plaster": [0.02, 0.02, 0.03, 0.04, 0.05, 0.05],
    "painted block": [0.10, 0.05, 0.06, 0.07, 0.09, 0.08],
    "gypsum": [0.15, 0.10, 0.06, 0.05, 0.07, 0.09],
    "wood floor": [0.15, 0.11, 0.10, 0.07, 0.06, 0.07],
    "wood panel": [0.20, 0.15, 0.10, 0.08, 0.08, 0.10],
    "vinyl": [0.02, 0.03, 0.03, 0.03, 0.03, 0.02],
    "carpet": [0.03, 0.08, 0.20, 0.40, 0.55, 0.65],
    "rug and furniture": [0.08, 0.15, 0.25, 0.35, 0.45, 0.50],
    "curtains and bed": [0.10, 0.30, 0.45, 0.60, 0.65, 0.60],
    "cabinets": [0.12, 0.10, 0.08, 0.08, 0.10, 0.12],
    "glass": [0.30, 0.22, 0.15, 0.10, 0.07, 0.04],
    "acoustic ceiling": [0.40, 0.55, 0.65, 0.75, 0.75, 0.70],
    "clothes": [0.10, 0.25, 0.55, 0.75, 0.80, 0.80],
    "upholstery": [0.15, 0.35, 0.55, 0.70, 0.75, 0.75],
    "headliner": [0.10, 0.25, 0.45, 0.60, 0.70, 0.70],
    "sheet metal": [0.10, 0.08, 0.06, 0.05, 0.05, 0.05],
    "pews and stone": [0.08, 0.10, 0.12, 0.12, 0.12, 0.12],
    "terminal floor": [0.02, 0.03, 0.04, 0.05, 0.06, 0.06],
    "asphalt": [0.02, 0.03, 0.03, 0.03, 0.04, 0.05],
    "grass": [0.10, 0.20, 0.40, 0.55, 0.65, 0.70],
    "facade": [0.10, 0.10, 0.12, 0.15, 0.18, 0.20],
    "house front": [0.55, 0.60, 0.65, 0.70, 0.75, 0.75],
    "open": [1.0] * 6,
}


def band_absorption(name):
    a = MATERIALS[name]
    return np.clip(np.array([a[0] * 0.8, *a, min(a[5] * 1.15, 1.0), min(a[5] * 1.25, 1.0)]), 0.005, 1.0)


@dataclass(frozen=True)
class Room:
    """A box of size (width, depth, height); surfaces x0 x1 y0 y1 floor ceiling; positions in metres."""
    size: tuple
    surfaces: tuple
    sources: tuple
    mic_centre: tuple
    mic_spacing: float
    mic_pattern: float = 1.0
    mic_angle: float = 0.0
    scattering: float = 0.3
    open_air: bool = False
    tail_db: float = 0.0
    decay_shape: tuple = (1.5, 1.3, 1.15, 1.0, 1.0, 0.9, 0.75, 0.55, 0.4)
    flutter: float = 0.0
    flutter_axis: int = 0
    leakage: float = 1.0
    bass_cap: float = 1.3
    high_pass_hz: float = 40.0
    hf_shelf_db: float = 0.0
    scatterers: tuple = ()
    notes: str = ""

    @property
    def volume(self):
        return float(np.prod(self.size))

    @property
    def modal(self):
        """Small enclosures whose low end is a handful of separate modes."""
        return not self.open_air and self.volume < MODAL_VOLUME

    @property
    def surface_areas(self):
        w, d, h = self.size
        return np.array([d * h, d * h, w * h, w * h, w * d, w * d])

    def mic_positions(self):
        """Left and right microphone positions and their look directions (unit vectors)."""
        centre = np.array(self.mic_centre, dtype=float)
        front = np.array(self.sources[0]) + np.array(self.sources[1]) - 2 * centre
        front[2] = 0
        front /= np.linalg.norm(front)
        right = np.array([front[1], -front[0], 0.0])
        mics, looks = [], []
        for sign in (-1, 1):
            mics.append(centre + sign * right * self.mic_spacing / 2)
            angle = np.radians(self.mic_angle) * sign
            looks.append(front * np.cos(angle) + right * np.sin(angle))
        return mics, looks


def absorption_matrix(room, scale=1.0, extra=0.0):
    """Absorption per surface and band: the materials (never below the leakage of doors, windows and
    light walls at low frequencies) scaled by `scale`, plus `extra` square metres of furnishing
    spread over all closed surfaces."""
    closed = np.array([s != "open" for s in room.surfaces])
    areas = room.surface_areas
    alpha = np.array([np.maximum(band_absorption(s), room.leakage * LEAKAGE) for s in room.surfaces])
    alpha[closed] *= scale
    alpha[closed] += extra * FURNISHING / areas[closed].sum()
    alpha[~closed] = 1.0
    return np.clip(alpha, 0.0, 0.98)


def eyring_t60(room, alpha):
    closed = np.array([s != "open" for s in room.surfaces])
    areas = room.surface_areas[closed]
    mean = np.clip(areas @ alpha[closed] / areas.sum(), 1e-4, 0.99)
    return 0.161 * room.volume / (-areas.sum() * np.log(1 - mean) + 4 * AIR * room.volume)


def band_decay_times(room, target):
    """Octave-band decay times and absorption. An enclosed room that rings too long for its target
    gets furnishing (porous absorption, strongest at mid and high frequencies); one that is too
    dead has its surfaces made harder. Open spaces take the target with a typical band shape."""
    if room.open_air:
        return target * np.array(room.decay_shape), absorption_matrix(room)

    def mid(alpha):
        return np.mean(eyring_t60(room, alpha)[MID])

    if mid(absorption_matrix(room)) > target:
        lo, hi = 0.0, 20 * room.volume ** (2 / 3)
        make = lambda x: absorption_matrix(room, extra=x)
    else:
        lo, hi = 0.02, 1.0
        make = lambda x: absorption_matrix(room, scale=x)
    for _ in range(60):
        x = 0.5 * (lo + hi)
        if mid(make(x)) > target:
            lo = x
        else:
            hi = x
    alpha = make(0.5 * (lo + hi))
    return cap_bass(eyring_t60(room, alpha), room.bass_cap), alpha


def cap_bass(t60, cap):
    """Furnishing, doors and light walls absorb the low end too: below 500 Hz the decay stays between
    a little over the mid band's and `cap` times it, so no room booms."""
    mid = np.mean(t60[MID])
    low = BANDS < 500
    t60 = t60.copy()
    t60[low] = np.clip(t60[low], BASS_FLOOR * mid, cap * mid)
    return t60


def decay_times_at(freqs, t60):
    """Decay time at any frequency: the octave values joined smoothly in log frequency and log time,
    never longer than air absorption allows."""
    x = np.log2(np.clip(freqs, BANDS[0], BANDS[-1]))
    t = np.exp(np.interp(x, np.log2(BANDS), np.log(t60)))
    air = np.exp(np.interp(x, np.log2(BANDS), np.log(AIR)))
    return np.minimum(t, 0.161 / (4 * air))


def image_sources(room, source, alpha, t_max):
    """Image positions with the octave-band amplitude left after their wall reflections."""
    size = np.array(room.size, dtype=float)
    reflect = np.sqrt(np.clip(1 - alpha, 0, 1))
    specular = np.sqrt(1 - np.clip(room.scattering * SCATTERING_SHAPE, 0, 0.95))
    reach = SPEED_OF_SOUND * t_max
    ranges = [np.arange(-int(reach / (2 * s)) - 1, int(reach / (2 * s)) + 2) for s in size]
    nx, ny, nz, px, py, pz = [a.ravel() for a in np.meshgrid(*ranges, [0, 1], [0, 1], [0, 1], indexing="ij")]
    n = np.stack([nx, ny, nz], 1)
    p = np.stack([px, py, pz], 1)
    src = np.array(source, dtype=float)
    pos = 2 * n * size + np.where(p == 1, -src, src)
    # Hits on the low and high wall of each axis for image index n and mirror flag p.
    low = np.abs(n - p)
    high = np.abs(n)
    keep = np.linalg.norm(pos - src, axis=1) <= reach + np.linalg.norm(size)
    pos, low, high = pos[keep], low[keep], high[keep]
    hits = np.stack([low[:, 0], high[:, 0], low[:, 1], high[:, 1], low[:, 2], high[:, 2]], 1)
    open_surface = np.array([s == "open" for s in room.surfaces])
    usable = ~np.any(hits[:, open_surface] > 0, axis=1)
    pos, hits = pos[usable], hits[usable]
    log_gain = hits @ np.log(np.maximum(reflect, 1e-9)) + hits.sum(1, keepdims=True) * np.log(specular)
    return pos, np.exp(log_gain)


def band_interpolation(freqs):
    """For every FFT bin the lower neighbouring band and the weight of the upper one, linear in log
    frequency (elementwise, so the result does not depend on the machine's linear algebra)."""
    x = np.log2(np.clip(freqs, BANDS[0], BANDS[-1]))
    centres = np.log2(BANDS)
    lower = np.clip(np.searchsorted(centres, x) - 1, 0, len(BANDS) - 2)
    return lower, (x - centres[lower]) / (centres[lower + 1] - centres[lower])


def synthesise(delays, amps, length):
    """Band-limited pulses at the given delays (seconds after time zero) with octave-band amplitudes,
    interpolated smoothly over frequency."""
    size = 1 << int(np.ceil(np.log2(length + 256)))
    freqs = np.fft.rfftfreq(size, 1 / SAMPLE_RATE)
    lower, upper_weight = band_interpolation(freqs)
    omega = 2 * np.pi * freqs
    spectrum = np.zeros(len(freqs), dtype=complex)
    for start in range(0, len(delays), 400):
        sl = slice(start, start + 400)
        phase = np.outer(delays[sl] + DIRECT_SAMPLE / SAMPLE_RATE, omega)
        g = amps[sl][:, lower] * (1 - upper_weight) + amps[sl][:, lower + 1] * upper_weight
        spectrum += (g * np.cos(phase)).sum(0) - 1j * (g * np.sin(phase)).sum(0)
    return np.fft.irfft(spectrum, size)[:length]


def render_early(room, source, alpha, mic, look, t_start, length):
    """Direct sound, specular reflections and echoes off free-standing scatterers heard by one
    microphone, time zero at t_start seconds after emission; frequency-dependent wall and air
    absorption, spherical spreading, mic pattern."""
    positions, gains = image_sources(room, source, alpha, t_start + length / SAMPLE_RATE)
    vec = positions - mic
    dist = np.linalg.norm(vec, axis=1)
    path = dist
    if room.scatterers:
        # A scatterer (a tree, a lamp post) sends back a small share of what reaches it, more of the
        # treble than of the bass; the ground doubles each echo path.
        spots = np.array([s[:3] for s in room.scatterers], dtype=float)
        strength = np.array([s[3] for s in room.scatterers])[:, None] * SCATTERER_SHAPE
        ground = band_absorption(room.surfaces[4])
        for mirror in (False, True):
            src = np.array(source, dtype=float) * ([1, 1, -1] if mirror else [1, 1, 1])
            leg1 = np.linalg.norm(spots - src, axis=1)
            leg2 = spots - mic
            vec = np.vstack([vec, leg2])
            d2 = np.linalg.norm(leg2, axis=1)
            path = np.concatenate([path, leg1 + d2])
            dist = np.concatenate([dist, d2])
            g = strength / (leg1 * d2)[:, None] * (np.sqrt(1 - ground) if mirror else 1.0)
            gains = np.vstack([gains, g * (leg1 + d2)[:, None]])
    delay = path / SPEED_OF_SOUND - t_start
    keep = (delay > -2 / SAMPLE_RATE) & (delay < length / SAMPLE_RATE)
    vec, dist, path, delay, gains = vec[keep], dist[keep], path[keep], delay[keep], gains[keep]
    cos_theta = vec @ look / dist
    pattern = room.mic_pattern + (1 - room.mic_pattern) * cos_theta
    amp = gains * np.exp(-0.5 * np.outer(path, AIR)) * (pattern / path)[:, None]
    order = np.argsort(-np.abs(amp[:, 4]), kind="stable")[:MAX_IMAGES]
    return synthesise(delay[order], amp[order], length)

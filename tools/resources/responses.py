"""Writes the impulse responses of the spaces as FLAC files.

Each space is a physical model (responses_rooms, responses_model, responses_late): image sources and
scatterers for the direct sound and early reflections, a late field whose arrivals grow denser with
time and decay smoothly over frequency, flutter where parallel walls face each other, and the modes
of the box below the Schroeder frequency of small rooms and vehicles. Every file holds the two
microphones' responses to one source; the files are scaled so that the space's trim gains bring pink
noise back to its input loudness without a sample above -1 dBFS.
"""
import multiprocessing
import pathlib
import subprocess
import zlib

import numpy as np
from scipy import signal

from responses_analysis import mid_t30
from responses_figures import k_weighted_gain_db
from responses_late import render_late, with_modes
from responses_model import (BANDS, DIRECT_SAMPLE, MID, SCATTERING_SHAPE, SPEED_OF_SOUND, band_decay_times,
                             render_early)
from responses_rooms import ROOMS
from responses_spaces import DUMMY_FILE, DUMMY_FRAMES, SAMPLE_RATE, SPACES, TRIM_OFFSET_DB

PEAK_LIMIT = 10 ** (-1.1 / 20)
IMAGE_BUDGET = 12000
END_FADE = int(0.03 * SAMPLE_RATE)
OPEN_AIR_STEPS = 7
# Outdoors the scattered field does not depend on where the listener stands; its level is set
# against a direct sound heard from this distance.
OPEN_AIR_REFERENCE = 5.0


def rng_for(file_name):
    return np.random.default_rng(zlib.crc32(file_name.encode()))


def write_flac(path, frames, bits):
    """Encodes float frames (n, 2) with fixed options so the bytes depend only on the samples."""
    full = float(1 << (bits - 1))
    ints = np.ascontiguousarray(np.clip(np.round(frames * full), -full, full - 1).astype("<i4"))
    if bits == 16:
        raw = ints.astype("<i2").tobytes()
    else:
        raw = ints.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    subprocess.run(["flac", "--silent", "--force", "-8", "--blocksize=4096", "--no-padding", "--no-seektable",
                    "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2",
                    f"--bps={bits}", f"--sample-rate={SAMPLE_RATE}", "-o", str(path), "-"],
                   input=raw, check=True)


def image_time(room, t60):
    """How long the specular reflections are modelled before the late field takes over: at least the
    mixing time, longer in small rooms, within the image budget."""
    if room.open_air:
        return np.inf
    mixing = np.clip(np.sqrt(room.volume) / 1000, 0.02, 0.15)
    budget = (3 * room.volume * IMAGE_BUDGET / (4 * np.pi)) ** (1 / 3) / SPEED_OF_SOUND
    return float(min(max(mixing, min(0.35 * np.mean(t60[MID]), 0.12)), budget))


def late_level(room, t60, distance):
    """Power per sample of the late field relative to a direct sound of amplitude 1/distance."""
    if room.open_air:
        return 10 ** (room.tail_db / 10) * 13.8 / (OPEN_AIR_REFERENCE ** 2 * SAMPLE_RATE * np.mean(t60[MID]))
    pattern = room.mic_pattern
    random_efficiency = pattern ** 2 + (1 - pattern) ** 2 / 3
    return 4 * np.pi * SPEED_OF_SOUND / (room.volume * SAMPLE_RATE) * random_efficiency


def blend_weights(room, t_image, n):
    """Weight of the specular part, and the weight of the late field at a given frequency: before the
    late field takes over, it carries the energy that the walls scattered away from the specular
    reflections, which is more of the treble than of the bass."""
    t = (np.arange(n) - DIRECT_SAMPLE) / SAMPLE_RATE
    if room.open_air:
        rise = np.where(t > 0, 1 - np.exp(-np.maximum(t, 0) / 0.015), 0.0)
        return np.ones(n), lambda freq: rise
    fade = min(0.3 * t_image, 0.02)
    early = np.clip((t_image - t) / fade, 0, 1)
    early = np.sin(0.5 * np.pi * early)
    free_path = 4 * room.volume / room.surface_areas.sum()
    reflections = SPEED_OF_SOUND * np.maximum(t, 0) / free_path

    def late(freq):
        scattering = min(room.scattering * np.interp(np.log2(freq), np.log2(BANDS), SCATTERING_SHAPE), 0.95)
        return np.sqrt(np.clip(1 - early ** 2 * (1 - scattering) ** reflections, 0, 1))

    return early, late


# The loudspeaker's enclosure rolls off the infrasonic end before the band limits of colour(): the image
# sum of a closed box would otherwise hold a pressure offset that no leaky room keeps.
ENCLOSURE = signal.butter(2, 20.0, "highpass", fs=SAMPLE_RATE, output="sos")


def render_file(space, room, side, t60, alpha):
    """The two microphone responses to one source, time zero just before its direct sound."""
    file_name, n = (space.irl, space.frames_l) if side == "L" else (space.irr, space.frames_r)
    source = np.array(room.sources[0 if side == "L" else 1], dtype=float)
    mics, looks = room.mic_positions()
    distance = np.linalg.norm(source - mics[0 if side == "L" else 1])
    t_start = distance / SPEED_OF_SOUND
    t_image = image_time(room, t60)
    early_length = int(min(n, (t_image + 0.005) * SAMPLE_RATE))
    early_w, late_w = blend_weights(room, t_image, n)
    late = render_late(room, t60, mics, t_start, n, rng_for(file_name), late_w,
                       0 if room.open_air else int((t_image - 0.01) * SAMPLE_RATE))
    gain = np.sqrt(late_level(room, t60, distance))
    frames = np.zeros((n, 2))
    for channel in (0, 1):
        early = signal.sosfilt(ENCLOSURE, render_early(room, source, alpha, mics[channel], looks[channel], t_start,
                                                       early_length))
        frames[:early_length, channel] = early * early_w[:early_length]
        frames[:, channel] += gain * late[channel]
    return with_modes(frames, room, t60, source, mics, t_start) if room.modal else frames


def high_shelf(freq, gain_db):
    """Second-order high shelf (slope 1) as one second-order section."""
    a = 10 ** (gain_db / 40)
    w = 2 * np.pi * freq / SAMPLE_RATE
    c, k = np.cos(w), 2 * np.sqrt(a) * np.sin(w) / np.sqrt(2)
    b = [a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - k)]
    den = [(a + 1) - (a - 1) * c + k, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - k]
    return np.concatenate([np.array(b) / den[0], np.array(den) / den[0]])[None, :]


# The stretcher resamples without an anti-alias filter, so nothing may remain above about 18 kHz.
LOW_PASS = signal.ellip(6, 0.1, 70, 17000, fs=SAMPLE_RATE, output="sos")


def colour(frames, room):
    """Band limits of the loudspeaker that excites the space: no output in the lowest octave (a vehicle's
    cabin holds no mode below about 60 Hz either), none above 17 kHz."""
    sos = np.vstack([LOW_PASS, signal.butter(4, room.high_pass_hz, "highpass", fs=SAMPLE_RATE, output="sos")])
    if room.hf_shelf_db:
        sos = np.vstack([sos, high_shelf(3000.0, room.hf_shelf_db)])
    return signal.sosfilt(sos, frames, axis=0)


def fit_level(space, room, raw):
    """Scales both files so the trimmed space passes pink noise at its input loudness, unless that would
    put a sample above -1 dBFS: then the cap sets the level."""
    trims = {side: 10 ** ((gain + TRIM_OFFSET_DB) / 20) for side, gain in (("L", space.gain_l), ("R", space.gain_r))}
    taper = (0.5 + 0.5 * np.cos(np.linspace(0, np.pi, END_FADE)))[:, None]
    coloured = {}
    for side, frames in raw.items():
        out = colour(frames, room)
        out[-END_FADE:] *= taper
        coloured[side] = out
    paths = [(coloured[side][:, c], 1.0) for side in coloured for c in (0, 1)]
    k_level = 10 ** (-k_weighted_gain_db(paths) / 20)
    k_peak = min(trims[side] * PEAK_LIMIT / np.max(np.abs(f)) for side, f in coloured.items())
    k = min(k_level, k_peak)
    return {side: f * k / trims[side] for side, f in coloured.items()}


def render_space(space):
    """Both files of a space. In the open air the echoes off distant walls hold up the measured decay,
    so the late field's own decay is shortened until the whole response meets the target."""
    room = ROOMS[space.name]
    t60, alpha = band_decay_times(room, space.t30)

    def render(scale):
        raw = {side: render_file(space, room, side, t60 * scale, alpha) for side in ("L", "R")}
        return fit_level(space, room, raw)

    if not room.open_air:
        return render(1.0)
    lo, hi = 0.3, 1.5
    for _ in range(OPEN_AIR_STEPS):
        scale = 0.5 * (lo + hi)
        files = render(scale)
        measured = mid_t30([f[:, c] for f in files.values() for c in (0, 1)])
        if measured is not None and measured > space.t30:
            hi = scale
        else:
            lo = scale
    return render(0.5 * (lo + hi))


def write_space(space, out_dir):
    files = render_space(space)
    write_flac(out_dir / space.irl, files["L"], space.bits)
    write_flac(out_dir / space.irr, files["R"], space.bits)


def generate(out_dir: pathlib.Path):
    with multiprocessing.Pool(min(8, multiprocessing.cpu_count())) as pool:
        pool.starmap(write_space, [(space, out_dir) for space in
                                   sorted(SPACES, key=lambda s: -(s.frames_l + s.frames_r))])
    dummy = np.zeros((DUMMY_FRAMES, 2))
    dummy[0] = 1.0
    write_flac(out_dir / DUMMY_FILE, dummy, 16)

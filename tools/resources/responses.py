"""Writes the impulse responses of the spaces as FLAC files."""
import pathlib
import subprocess
import zlib

import numpy as np
from scipy import signal

from responses_spaces import DUMMY_FILE, DUMMY_FRAMES, SAMPLE_RATE, SPACES, TRIM_OFFSET_DB

PEAK_LIMIT = 10 ** (-1.05 / 20)


def rng_for(file_name):
    return np.random.default_rng(zlib.crc32(file_name.encode()))


def pink_energy(path):
    """Mean power gain of the path for pink noise between 20 Hz and 20 kHz."""
    spectrum = np.abs(np.fft.rfft(path, 1 << int(np.ceil(np.log2(len(path) + 1))))) ** 2
    f = np.fft.rfftfreq(2 * (len(spectrum) - 1), 1 / SAMPLE_RATE)
    w = np.where((f >= 20) & (f <= 20000), 1 / np.maximum(f, 1), 0)
    return float(np.sum(spectrum * w) / np.sum(w))


def write_flac(path, frames, bits):
    """Encodes float frames (n, 2) with fixed options so the bytes depend only on the samples."""
    full = float(1 << (bits - 1))
    ints = np.clip(np.round(frames * full), -full, full - 1).astype("<i4")
    if bits == 16:
        raw = ints.astype("<i2").tobytes()
    else:
        raw = ints.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    subprocess.run(["flac", "--silent", "--force", "-8", "--blocksize=4096", "--no-padding", "--no-seektable",
                    "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2",
                    f"--bps={bits}", f"--sample-rate={SAMPLE_RATE}", "-o", str(path), "-"],
                   input=raw, check=True)


def decaying_noise(n, t60, rng):
    t = np.arange(n) / SAMPLE_RATE
    sos = signal.butter(4, [80, 9000], "bandpass", fs=SAMPLE_RATE, output="sos")
    noise = signal.sosfilt(sos, rng.standard_normal(n))
    envelope = np.exp(-6.91 * t / t60) * (1 - np.exp(-t / 0.004))
    return noise * envelope


def response_pair(space):
    """Four decaying noise paths with a direct sound; the cross paths arrive later and quieter."""
    paths = {}
    for side, file_name, n in (("L", space.irl, space.frames_l), ("R", space.irr, space.frames_r)):
        rng = rng_for(file_name)
        for channel in (0, 1):
            direct = channel == (0 if side == "L" else 1)
            path = decaying_noise(n, space.t30, rng)
            fade = min(n, int(0.02 * SAMPLE_RATE))
            path[-fade:] *= np.linspace(1, 0, fade)
            paths[side, channel] = (path, 2 if direct else 26, 1.0 if direct else 0.6)
    g = {side: 10 ** ((gain + TRIM_OFFSET_DB) / 20) for side, gain in (("L", space.gain_l), ("R", space.gain_r))}
    tail_power = np.mean([pink_energy(p) * g[k[0]] ** 2 for k, (p, _, _) in paths.items()]) * 2
    scale = 1 / np.sqrt(tail_power)
    early = int(0.02 * SAMPLE_RATE)
    head = max(np.max(np.abs(p[:early])) for p, _, _ in paths.values())
    scale = min(scale, 0.6 * PEAK_LIMIT / head)
    result = {}
    for side in ("L", "R"):
        frames = np.zeros((len(paths[side, 0][0]), 2))
        for channel in (0, 1):
            path, delay, amp = paths[side, channel]
            frames[:, channel] = path * scale
            frames[delay, channel] += amp * PEAK_LIMIT
        result[side] = frames
    return result


def generate(out_dir: pathlib.Path):
    for space in SPACES:
        pair = response_pair(space)
        write_flac(out_dir / space.irl, pair["L"], space.bits)
        write_flac(out_dir / space.irr, pair["R"], space.bits)
    dummy = np.zeros((DUMMY_FRAMES, 2))
    dummy[0] = 1.0
    write_flac(out_dir / DUMMY_FILE, dummy, 16)

#!/usr/bin/env python3
"""Measures the impulse responses of the spaces against their targets.

Prints per space the octave-band T30, the direct-sound positions, the level
through the space's trim gains, the late-tail correlation of the two outputs,
the peak and the level of the last 10 ms, and flags every target missed.
Exits non-zero only for hard faults: wrong format or length, a direct sound
later than the eighth sample, or a sample above -1 dBFS.
"""
import argparse
import pathlib
import re
import subprocess
import sys

import numpy as np
from scipy import signal

from responses_analysis import MID_BANDS, octave_t30, pink_energy
from responses_spaces import DUMMY_FILE, DUMMY_FRAMES, SAMPLE_RATE, SPACES, TRIM_OFFSET_DB

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
BANDS = [125, 250, 500, 1000, 2000, 4000, 8000]
PEAK_LIMIT_DB = -1.0
DIRECT_WINDOW = 8
EARLY_SECONDS = 0.02
END_SECONDS = 0.01
END_BELOW_PEAK_DB = 50.0
LEVEL_TOLERANCE_DB = 3.0
T30_TOLERANCE = 0.2
LATE_CORRELATION_LIMIT = 0.5


def read_flac(path):
    """Returns (format facts, float frames of shape (n, 2))."""
    listing = subprocess.run(["metaflac", "--list", "--block-type=STREAMINFO", str(path)],
                             capture_output=True, text=True, check=True).stdout
    facts = {key: int(re.search(pattern, listing).group(1)) for key, pattern in (
        ("min_block", r"minimum blocksize: (\d+)"), ("max_block", r"maximum blocksize: (\d+)"),
        ("rate", r"sample_rate: (\d+)"), ("channels", r"channels: (\d+)"),
        ("bits", r"bits-per-sample: (\d+)"), ("frames", r"total samples: (\d+)"))}
    raw = subprocess.run(["flac", "--silent", "--decode", "--stdout", "--force-raw-format", "--endian=little",
                          "--sign=signed", str(path)], capture_output=True, check=True).stdout
    if facts["bits"] == 24:
        bytes3 = np.frombuffer(raw, np.uint8).reshape(-1, 3)
        ints = (bytes3[:, 0].astype(np.int32) | (bytes3[:, 1].astype(np.int32) << 8)
                | (bytes3[:, 2].astype(np.int8).astype(np.int32) << 16))
    else:
        ints = np.frombuffer(raw, "<i2").astype(np.int32)
    frames = ints.reshape(-1, facts["channels"]) / float(1 << (facts["bits"] - 1))
    return facts, frames


def format_faults(facts, frames, expected_frames, expected_bits):
    faults = []
    if facts["rate"] != SAMPLE_RATE:
        faults.append(f"rate {facts['rate']}")
    if facts["channels"] != 2:
        faults.append(f"{facts['channels']} channels")
    if facts["bits"] != expected_bits:
        faults.append(f"{facts['bits']} bits")
    if facts["min_block"] != 4096 or facts["max_block"] != 4096:
        faults.append(f"block size {facts['min_block']}..{facts['max_block']}")
    if facts["frames"] != expected_frames or len(frames) != expected_frames:
        faults.append(f"{len(frames)} frames, expected {expected_frames}")
    return faults


def late_correlation(out0, out1):
    """Correlation of the two outputs above 200 Hz (below it any microphone pair is coherent), after
    the first 80 ms, until the sum has decayed by 40 dB."""
    sos = signal.butter(4, 200, "highpass", fs=SAMPLE_RATE, output="sos")
    out0, out1 = signal.sosfilt(sos, out0), signal.sosfilt(sos, out1)
    total = out0 ** 2 + out1 ** 2
    energy = np.cumsum(total[::-1])[::-1]
    start = int(0.08 * SAMPLE_RATE)
    stop = int(np.argmax(energy <= energy[0] * 1e-4)) or len(total)
    if stop <= start + 100:
        start = int(0.01 * SAMPLE_RATE)
    a, b = out0[start:stop], out1[start:stop]
    return float(np.sum(a * b) / np.sqrt(np.sum(a * a) * np.sum(b * b) + 1e-30))


def db(x):
    return 20 * np.log10(max(x, 1e-12))


def measure_space(space, folder):
    hard, soft, lines = [], [], []
    files = {}
    for side, name, frames, gain in (("L", space.irl, space.frames_l, space.gain_l),
                                     ("R", space.irr, space.frames_r, space.gain_r)):
        facts, data = read_flac(folder / name)
        hard += [f"{name}: {fault}" for fault in format_faults(facts, data, frames, space.bits)]
        files[side] = (data, 10 ** ((gain + TRIM_OFFSET_DB) / 20))

    early = int(EARLY_SECONDS * SAMPLE_RATE)
    end = int(END_SECONDS * SAMPLE_RATE)
    positions, peaks, ends = [], [], []
    t30 = {band: [] for band in BANDS}
    for side, (data, _) in files.items():
        heads = {}
        for channel in (0, 1):
            path = data[:, channel]
            position = int(np.argmax(path[:early]))
            positions.append(position)
            heads[channel] = (position, float(path[position]))
            direct_path = channel == (0 if side == "L" else 1)
            if direct_path and position >= DIRECT_WINDOW:
                hard.append(f"IR{side} ch{channel}: direct sound at sample {position}")
            peak = float(np.max(np.abs(path)))
            peaks.append(db(peak))
            ends.append(db(float(np.max(np.abs(path[-end:])))) - db(peak))
            for band in BANDS:
                t30[band].append(octave_t30(path, band))
        direct, cross = (heads[0], heads[1]) if side == "L" else (heads[1], heads[0])
        if cross[0] <= direct[0] or cross[1] >= direct[1]:
            soft.append(f"IR{side}: cross path at sample {cross[0]}, {db(cross[1]) - db(direct[1]):+.1f} dB, "
                        "not later and quieter than the direct path")

    peak_db = max(peaks)
    if peak_db > PEAK_LIMIT_DB:
        hard.append(f"peak {peak_db:.2f} dBFS")
    if max(ends) > -END_BELOW_PEAK_DB:
        soft.append(f"last 10 ms only {-max(ends):.1f} dB below the peak")

    band_t30 = {}
    for band, values in t30.items():
        values = [v for v in values if v is not None]
        band_t30[band] = float(np.mean(values)) if values else None
    mids = [band_t30[b] for b in MID_BANDS if band_t30[b] is not None]
    mid = float(np.mean(mids)) if mids else None
    if mid is None or abs(mid / space.t30 - 1) > T30_TOLERANCE:
        soft.append(f"mid-band T30 {mid if mid is None else round(mid, 3)} s, target {space.t30} s")
    if mid is not None:
        if band_t30[125] is not None and band_t30[125] < mid * 0.95:
            soft.append(f"125 Hz T30 {band_t30[125]:.2f} s faster than mid band")
        if band_t30[4000] is not None and band_t30[4000] > mid * 1.05:
            soft.append(f"4 kHz T30 {band_t30[4000]:.2f} s slower than mid band")

    (data_l, g_l), (data_r, g_r) = files["L"], files["R"]
    levels = []
    for channel in (0, 1):
        power = g_l ** 2 * pink_energy(data_l[:, channel]) + g_r ** 2 * pink_energy(data_r[:, channel])
        levels.append(10 * np.log10(max(power, 1e-30)))
        if abs(levels[-1]) > LEVEL_TOLERANCE_DB:
            soft.append(f"level ch{channel} {levels[-1]:+.1f} dB")
    n = max(len(data_l), len(data_r))
    outs = [np.zeros(n), np.zeros(n)]
    for data, g in ((data_l, g_l), (data_r, g_r)):
        for channel in (0, 1):
            outs[channel][:len(data)] += g * data[:, channel]
    correlation = late_correlation(*outs)
    if correlation > LATE_CORRELATION_LIMIT:
        soft.append(f"late-tail correlation {correlation:.2f}")

    t30_text = " ".join(f"{b if b < 1000 else str(b // 1000) + 'k'}:{'-' if v is None else f'{v:.2f}'}"
                        for b, v in band_t30.items())
    lines.append(f"{space.category}/{space.name}")
    lines.append(f"  T30 {t30_text}  mid {'-' if mid is None else f'{mid:.2f}'} (target {space.t30})")
    lines.append(f"  direct at {positions} (L0 L1 R0 R1)  level {levels[0]:+.1f} {levels[1]:+.1f} dB  "
                 f"late corr {correlation:.2f}  peak {peak_db:.2f} dBFS  end {max(ends):.1f} dB")
    for message in hard:
        lines.append(f"  FAULT {message}")
    for message in soft:
        lines.append(f"  miss  {message}")
    return lines, hard, soft


def measure_dummy(folder):
    facts, data = read_flac(folder / DUMMY_FILE)
    faults = format_faults(facts, data, DUMMY_FRAMES, 16)
    if len(data) and (np.any(data[0] < 0.99) or np.any(data[1:] != 0)):
        faults.append("not a unit impulse")
    return [f"{DUMMY_FILE}: {fault}" for fault in faults]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?", type=pathlib.Path, default=ROOT / "resources")
    parser.add_argument("--space", action="append", help="measure only the spaces of these names")
    args = parser.parse_args()

    hard_total, soft_total = measure_dummy(args.folder), 0
    for line in hard_total:
        print(f"FAULT {line}")
    for space in SPACES:
        if args.space and space.name not in args.space:
            continue
        lines, hard, soft = measure_space(space, args.folder)
        print("\n".join(lines))
        hard_total += hard
        soft_total += len(soft)
    print(f"responses: {len(hard_total)} fault(s), {soft_total} target(s) missed")
    return 1 if hard_total else 0


if __name__ == "__main__":
    sys.exit(main())

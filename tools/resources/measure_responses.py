#!/usr/bin/env python3
"""Measures the impulse responses of the spaces against their targets.

Prints per space the octave-band T30 and bass ratio, the K-weighted level and the spectral balance
through the space's trim gains, the echo density of the first 100 ms, the direct-to-reverberant
ratio, the late-tail kurtosis and correlation, the direct-sound positions, the peak and how far the
end has decayed, and flags every target missed. Exits 1 for hard faults (wrong format or length, a
direct sound later than the eighth sample, a sample above -1 dBFS), 2 when only targets are missed.
"""
import argparse
import pathlib
import re
import subprocess
import sys

import numpy as np
from scipy import signal

from responses_analysis import MID_BANDS
from responses_figures import (balance, band_end_db, band_t30s, bass_ratio, direct_to_reverberant_db, echo_density,
                               k_weighted_gain_db, late_kurtosis)
from responses_model import AIR, BANDS as MODEL_BANDS
from responses_rooms import ROOMS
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
CORRELATION_FROM_HZ = 200.0
PEAK_CAPPED_DB = -1.5
LOW_OVER_HIGH_LIMIT_DB = 6.0
SUB_UNDER_MID_DB = -30.0
BASS_RATIO_LIMIT = 1.6
CATHEDRAL_BASS_RATIO = 1.3
AIR_LIMIT_FACTOR = 1.15
LARGE_VOLUME = 3000.0
SMALL_VOLUME = 300.0
DENSE_RANGE = (0.4, 2.5)
EARLY_DENSITY_SECONDS = 0.02
EARLY_DENSITY_LIMIT = 0.6
OUTDOOR_DENSITY_LIMIT = 0.6
OUTDOOR_DRR_DROP_DB = 10.0
KURTOSIS_LIMIT = 4.0
BAND_END_DB = 60.0
CATHEDRAL_END_DB = 50.0
END_FADE = int(0.03 * SAMPLE_RATE)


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


def late_correlation(out0, out1, lowest):
    """Correlation of the two outputs above `lowest` Hz (below 200 Hz, and below the Schroeder frequency
    of a small box, any microphone pair hears the same modes), after the first 80 ms, until the sum
    has decayed by 40 dB."""
    sos = signal.butter(4, lowest, "highpass", fs=SAMPLE_RATE, output="sos")
    out0, out1 = signal.sosfilt(sos, out0), signal.sosfilt(sos, out1)
    total = out0 ** 2 + out1 ** 2
    energy = np.cumsum(total[::-1])[::-1]
    start = int(0.08 * SAMPLE_RATE)
    stop = int(np.argmax(energy <= energy[0] * 1e-4)) or len(total)
    if stop <= start + 100:
        start = int(0.01 * SAMPLE_RATE)
    a, b = out0[start:stop], out1[start:stop]
    return float(np.sum(a * b) / np.sqrt(np.sum(a * a) * np.sum(b * b) + 1e-30))


def air_limited_t60(band):
    """The longest decay air absorption allows in a large volume (Sabine with walls that absorb nothing)."""
    return 0.161 / (4 * AIR[list(MODEL_BANDS).index(band)])


def db(x):
    return 20 * np.log10(max(x, 1e-12))


def kind_of(space):
    """What the space is, for the targets that depend on it."""
    room = ROOMS[space.name]
    if space.category == "Vehicle":
        return "vehicle"
    if room.open_air:
        walls = [surface != "open" for surface in room.surfaces[:4]]
        return "street" if (walls[0] and walls[1]) or (walls[2] and walls[3]) else "outdoor"
    if room.volume > LARGE_VOLUME:
        return "large"
    return "small" if room.volume < SMALL_VOLUME else "room"


def fmt(value, spec=".2f"):
    return "-" if value is None else format(value, spec)


def measure_space(space, folder):
    hard, soft, notes, lines = [], [], [], []
    room, kind = ROOMS[space.name], kind_of(space)
    files = {}
    for side, name, frames, gain in (("L", space.irl, space.frames_l, space.gain_l),
                                     ("R", space.irr, space.frames_r, space.gain_r)):
        facts, data = read_flac(folder / name)
        hard += [f"{name}: {fault}" for fault in format_faults(facts, data, frames, space.bits)]
        files[side] = (data, 10 ** ((gain + TRIM_OFFSET_DB) / 20))

    early = int(EARLY_SECONDS * SAMPLE_RATE)
    end = int(END_SECONDS * SAMPLE_RATE)
    positions, peaks, ends, direct_paths = [], [], [], []
    for side, (data, _) in files.items():
        heads = {}
        for channel in (0, 1):
            path = data[:, channel]
            position = int(np.argmax(path[:early]))
            positions.append(position)
            heads[channel] = (position, float(path[position]))
            if channel == (0 if side == "L" else 1):
                direct_paths.append((path, position))
                if position >= DIRECT_WINDOW:
                    hard.append(f"IR{side} ch{channel}: direct sound at sample {position}")
            peak = float(np.max(np.abs(path)))
            peaks.append(db(peak))
            ends.append(db(float(np.max(np.abs(path[-end:])))) - db(peak))
        direct, cross = (heads[0], heads[1]) if side == "L" else (heads[1], heads[0])
        if cross[0] <= direct[0] or cross[1] >= direct[1]:
            soft.append(f"IR{side}: cross path at sample {cross[0]}, {db(cross[1]) - db(direct[1]):+.1f} dB, "
                        "not later and quieter than the direct path")

    peak_db = max(peaks)
    if peak_db > PEAK_LIMIT_DB:
        hard.append(f"peak {peak_db:.2f} dBFS")
    if max(ends) > -END_BELOW_PEAK_DB:
        soft.append(f"last 10 ms only {-max(ends):.1f} dB below the peak")

    all_paths = [data[:, c] for data, _ in files.values() for c in (0, 1)]
    band_t30 = band_t30s(all_paths, BANDS)
    mids = [band_t30[b] for b in MID_BANDS if band_t30[b] is not None]
    mid = float(np.mean(mids)) if mids else None
    if mid is None or abs(mid / space.t30 - 1) > T30_TOLERANCE:
        soft.append(f"mid-band T30 {fmt(mid, '.3f')} s, target {space.t30} s")
    if mid is not None:
        # In the open, foliage and facades send back more treble than bass: the bass may die first.
        if kind != "outdoor" and band_t30[125] is not None and band_t30[125] < mid * 0.95:
            soft.append(f"125 Hz T30 {band_t30[125]:.2f} s faster than mid band")
        if band_t30[4000] is not None and band_t30[4000] > mid * 1.05:
            soft.append(f"4 kHz T30 {band_t30[4000]:.2f} s slower than mid band")
    for band, value in band_t30.items():
        limit = AIR_LIMIT_FACTOR * air_limited_t60(band)
        if value is not None and value > limit:
            soft.append(f"{band} Hz T30 {value:.2f} s rings longer than air allows ({limit:.2f} s)")
    ratio = bass_ratio(band_t30)
    ratio_limit = CATHEDRAL_BASS_RATIO if space.name == "Cathedral" else BASS_RATIO_LIMIT
    if kind not in ("outdoor", "street") and ratio is not None and ratio > ratio_limit:
        soft.append(f"bass ratio {ratio:.2f}, limit {ratio_limit}")

    weighted = [(data[:, c], g) for data, g in files.values() for c in (0, 1)]
    level = k_weighted_gain_db(weighted)
    if level > LEVEL_TOLERANCE_DB or (level < -LEVEL_TOLERANCE_DB and peak_db < PEAK_CAPPED_DB):
        soft.append(f"K-weighted level {level:+.1f} dB")
    elif level < -LEVEL_TOLERANCE_DB:
        notes.append(f"K-weighted level {level:+.1f} dB, held down by the peak cap")
    low_high, sub_mid = balance(weighted)
    if low_high > LOW_OVER_HIGH_LIMIT_DB:
        soft.append(f"63-125 Hz {low_high:+.1f} dB over 1-2 kHz")
    if sub_mid > SUB_UNDER_MID_DB:
        soft.append(f"below 20 Hz only {-sub_mid:.1f} dB under the mid band")

    n = max(len(data) for data, _ in files.values())
    outs = [np.zeros(n), np.zeros(n)]
    for data, g in files.values():
        for channel in (0, 1):
            outs[channel][:len(data)] += g * data[:, channel]
    schroeder = 2000 * np.sqrt(mid / room.volume) if room.modal and mid is not None else 0.0
    correlation = late_correlation(*outs, max(CORRELATION_FROM_HZ, schroeder))
    if correlation > LATE_CORRELATION_LIMIT:
        soft.append(f"late-tail correlation {correlation:.2f}")

    densities = [echo_density(path, position) for path, position in direct_paths]
    density = float(np.mean([d for d, _ in densities]))
    dense_times = [t for _, t in densities if t is not None]
    dense_at = float(np.mean(dense_times)) if len(dense_times) == len(densities) else None
    drr = float(np.mean([direct_to_reverberant_db(path, position) for path, position in direct_paths]))
    kurtoses = [k for k in (late_kurtosis(p) for p in all_paths) if k is not None]
    kurtosis = max(kurtoses) if kurtoses else None
    if kind == "large":
        full = np.sqrt(room.volume) / 1000
        if dense_at is None or not DENSE_RANGE[0] * full <= dense_at <= DENSE_RANGE[1] * full:
            soft.append(f"full echo density at {fmt(dense_at, '.3f')} s, expected about {full:.3f} s")
        early_density = float(np.mean([echo_density(p, d, EARLY_DENSITY_SECONDS)[0] for p, d in direct_paths]))
        if early_density > EARLY_DENSITY_LIMIT:
            soft.append(f"echo density {early_density:.2f} in the first {EARLY_DENSITY_SECONDS * 1000:.0f} ms")
    if kind == "outdoor" and density > OUTDOOR_DENSITY_LIMIT:
        soft.append(f"echo density {density:.2f} over 100 ms: a dense tail")
    if kind not in ("outdoor", "street") and kurtosis is not None and kurtosis >= KURTOSIS_LIMIT:
        soft.append(f"late-tail kurtosis {fmt(kurtosis)}")
    end_limit = -BAND_END_DB if kind in ("small", "vehicle") else (
        -CATHEDRAL_END_DB if space.name == "Cathedral" else None)
    band_ends = {}
    if end_limit is not None:
        stop = min(len(data) for data, _ in files.values()) - END_FADE
        for band in BANDS:
            band_ends[band] = max(band_end_db(p, band, stop) for p in all_paths)
            if band_ends[band] > end_limit:
                soft.append(f"{band} Hz only {-band_ends[band]:.0f} dB down before the end fade")

    t30_text = " ".join(f"{b if b < 1000 else str(b // 1000) + 'k'}:{fmt(v)}" for b, v in band_t30.items())
    lines.append(f"{space.category}/{space.name}  [{kind}, {room.volume:.0f} m3]")
    lines.append(f"  T30 {t30_text}  mid {fmt(mid)} (target {space.t30})  bass ratio {fmt(ratio)}")
    lines.append(f"  K level {level:+.1f} dB  63-125 vs 1-2k {low_high:+.1f} dB  <20 Hz vs mid {sub_mid:+.1f} dB  "
                 f"peak {peak_db:.2f} dBFS  end {max(ends):.1f} dB"
                 + (f"  band ends {' '.join(f'{v:.0f}' for v in band_ends.values())} dB" if band_ends else ""))
    lines.append(f"  echo density {density:.2f} (full at {fmt(dense_at, '.3f')} s)  DRR {drr:+.1f} dB  "
                 f"kurtosis {fmt(kurtosis)}  late corr {correlation:.2f}  direct at {positions} (L0 L1 R0 R1)")
    for message in hard:
        lines.append(f"  FAULT {message}")
    for message in soft:
        lines.append(f"  miss  {message}")
    for message in notes:
        lines.append(f"  note  {message}")
    return lines, hard, soft, drr


def outdoor_faults(drrs):
    """Outdoors the direct sound weakens with distance while the echoes stay: the direct-to-reverberant
    ratio must fall clearly from the nearest to the farthest spot."""
    if "Near" not in drrs or "Far" not in drrs:
        return []
    drop = drrs["Near"] - drrs["Far"]
    if drop < OUTDOOR_DRR_DROP_DB:
        return [f"Outdoor: direct-to-reverberant ratio falls only {drop:.1f} dB from Near to Far"]
    return []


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
    drrs = {}
    for space in SPACES:
        if args.space and space.name not in args.space:
            continue
        lines, hard, soft, drrs[space.name] = measure_space(space, args.folder)
        print("\n".join(lines))
        hard_total += hard
        soft_total += len(soft)
    for message in outdoor_faults(drrs):
        print(f"miss  {message}")
        soft_total += 1
    print(f"responses: {len(hard_total)} fault(s), {soft_total} target(s) missed")
    return 1 if hard_total else (2 if soft_total else 0)


if __name__ == "__main__":
    sys.exit(main())

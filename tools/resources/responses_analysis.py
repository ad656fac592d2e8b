"""Measurements shared by the generator and the measurement tool."""
import numpy as np
from scipy import signal

from responses_spaces import SAMPLE_RATE

MID_BANDS = [500, 1000]


def octave_t30(path, centre):
    """T30 from the Schroeder integral of one octave band; None when the decay is too short to fit."""
    sos = signal.butter(3, [centre / np.sqrt(2), min(centre * np.sqrt(2), 0.45 * SAMPLE_RATE)], "bandpass",
                        fs=SAMPLE_RATE, output="sos")
    band = signal.sosfiltfilt(sos, path)
    energy = np.cumsum(band[::-1] ** 2)[::-1]
    edc = 10 * np.log10(np.maximum(energy / energy[0], 1e-30))
    start = np.argmax(edc <= -5)
    stop = np.argmax(edc <= -35)
    if stop <= start + 2:
        return None
    t = np.arange(start, stop) / SAMPLE_RATE
    slope = np.polyfit(t, edc[start:stop], 1)[0]
    return -60 / slope if slope < 0 else None


def mid_t30(paths):
    """Mean mid-band T30 over the given paths; None when no band could be fitted."""
    values = [octave_t30(p, band) for p in paths for band in MID_BANDS]
    values = [v for v in values if v is not None]
    return float(np.mean(values)) if values else None

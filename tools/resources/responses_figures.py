"""Room-acoustic figures of one space's responses, shared by the generator and the measurement tool:
loudness and spectral balance through the trims, echo density, direct-to-reverberant ratio, late-tail
kurtosis and per-band decay ends."""
import numpy as np
from scipy import signal, special

from responses_analysis import octave_t30
from responses_spaces import SAMPLE_RATE

# The loudness meter's K-weighting (a high shelf for the head, then a high-pass), as designed for 48 kHz.
K_WEIGHTING = np.array([[1.53512485958697, -2.69169618940638, 1.19839281085285, 1.0, -1.69065929318241,
                         0.73248077421585],
                        [1.0, -2.0, 1.0, 1.0, -1.99004745483398, 0.99007225036621]])
BALANCE_LOW = (63.0, 125.0)
BALANCE_HIGH = (1000.0, 2000.0)
MID_BAND = (354.0, 1414.0)
SUB_BAND = (0.0, 20.0)
ECHO_WINDOW = int(0.01 * SAMPLE_RATE)
ECHO_STEP = int(0.001 * SAMPLE_RATE)
DIRECT_BEFORE = int(0.0005 * SAMPLE_RATE)
DIRECT_AFTER = int(0.0025 * SAMPLE_RATE)
KURTOSIS_WINDOW = int(0.04 * SAMPLE_RATE)


def _spectrum_size(n):
    return 1 << int(np.ceil(np.log2(n + 1)))


def power_response(paths, size):
    """Sum of the paths' power spectra (each path a (samples, gain) pair) and the bin frequencies."""
    total = np.zeros(size // 2 + 1)
    for path, gain in paths:
        total += gain ** 2 * np.abs(np.fft.rfft(path, size)) ** 2
    return total, np.fft.rfftfreq(size, 1 / SAMPLE_RATE)


def k_weighted_gain_db(paths, outputs=2):
    """Loudness of independent pink noise on both inputs after the paths, relative to the dry noise,
    in dB: the outputs' K-weighted powers summed, as the loudness meter does."""
    size = _spectrum_size(max(len(p) for p, _ in paths))
    power, f = power_response(paths, size)
    k = np.abs(signal.sosfreqz(K_WEIGHTING, worN=f, fs=SAMPLE_RATE)[1]) ** 2
    w = np.where((f >= 20) & (f <= 20000), k / np.maximum(f, 1e-9), 0.0)
    # Each output carries two paths; the dry reference carries the two inputs once.
    return 10 * np.log10(max(np.sum(power * w) / (np.sum(w) * outputs), 1e-30))


def band_level_db(power, f, band):
    """Level of pink noise in the band after the paths, relative to its dry level."""
    w = np.where((f > band[0]) & (f <= band[1]), 1 / np.maximum(f, 1e-9), 0.0)
    return 10 * np.log10(max(np.sum(power * w) / np.sum(w), 1e-30))


def balance(paths):
    """(63-125 Hz level above 1-2 kHz, below-20 Hz level above the mid band), in dB."""
    size = _spectrum_size(max(len(p) for p, _ in paths))
    power, f = power_response(paths, size)
    mid = band_level_db(power, f, MID_BAND)
    return (band_level_db(power, f, BALANCE_LOW) - band_level_db(power, f, BALANCE_HIGH),
            band_level_db(power, f, SUB_BAND) - mid)


def echo_density_profile(path, direct):
    """Normalised echo density (1 for Gaussian noise, near 0 for isolated reflections) of 10 ms windows
    that start after the direct sound, one value per millisecond of window centre."""
    x = path[direct + DIRECT_AFTER:]
    window = np.hanning(ECHO_WINDOW)
    window /= window.sum()
    starts = np.arange(0, len(x) - ECHO_WINDOW, ECHO_STEP)
    frames = np.lib.stride_tricks.sliding_window_view(x, ECHO_WINDOW)[starts]
    sigma = np.sqrt(frames ** 2 @ window)
    outside = (np.abs(frames) > sigma[:, None]) @ window
    centres = (starts + ECHO_WINDOW / 2 + DIRECT_AFTER) / SAMPLE_RATE
    return centres, outside / special.erfc(1 / np.sqrt(2))


def echo_density(path, direct, first=0.1):
    """Mean echo density over the first 100 ms after the direct sound, and the time in seconds when it
    first reaches 0.9 (None if never)."""
    centres, ned = echo_density_profile(path, direct)
    early = centres <= first
    smooth = np.convolve(ned, np.ones(5) / 5, mode="same")
    dense = np.nonzero(smooth >= 0.9)[0]
    return (float(np.mean(ned[early])) if np.any(early) else 0.0,
            float(centres[dense[0]]) if len(dense) else None)


def direct_to_reverberant_db(path, direct):
    """Energy of the direct sound (0.5 ms before to 2.5 ms after its peak) over the rest, in dB."""
    energy = path ** 2
    lo, hi = max(direct - DIRECT_BEFORE, 0), direct + DIRECT_AFTER
    head = energy[lo:hi].sum()
    rest = energy.sum() - head
    return 10 * np.log10(max(head, 1e-30) / max(rest, 1e-30))


def decay_curve(x):
    energy = np.cumsum(x[::-1] ** 2)[::-1]
    return 10 * np.log10(np.maximum(energy / max(energy[0], 1e-30), 1e-30))


def late_kurtosis(path):
    """Kurtosis (3 for Gaussian noise) of the late tail above 200 Hz, divided by its 40 ms running RMS:
    from 100 ms (earlier if the decay has already fallen by 10 dB, never before 20 ms) until the decay
    has fallen by 40 dB."""
    x = signal.sosfilt(signal.butter(4, 200, "highpass", fs=SAMPLE_RATE, output="sos"), path)
    edc = decay_curve(x)
    start = int(max(0.02 * SAMPLE_RATE, min(0.1 * SAMPLE_RATE, np.argmax(edc <= -10))))
    stop = int(np.argmax(edc <= -40)) or len(x)
    if stop - start < 2 * KURTOSIS_WINDOW:
        return None
    rms = np.sqrt(np.convolve(x ** 2, np.hanning(KURTOSIS_WINDOW) / np.hanning(KURTOSIS_WINDOW).sum(),
                              mode="same"))
    y = x[start:stop] / np.maximum(rms[start:stop], 1e-30)
    return float(np.mean(y ** 4) / np.mean(y ** 2) ** 2)


def band_end_db(path, centre, end):
    """How far the octave band's decay has fallen at sample `end`, in dB (negative)."""
    sos = signal.butter(3, [centre / np.sqrt(2), min(centre * np.sqrt(2), 0.45 * SAMPLE_RATE)], "bandpass",
                        fs=SAMPLE_RATE, output="sos")
    return float(decay_curve(signal.sosfiltfilt(sos, path))[end])


def bass_ratio(t30):
    """T30 of 125 and 250 Hz over that of 500 Hz and 1 kHz; None where a band could not be fitted."""
    low, mid = [t30.get(b) for b in (125, 250)], [t30.get(b) for b in (500, 1000)]
    if None in low or None in mid:
        return None
    return (low[0] + low[1]) / (mid[0] + mid[1])


def band_t30s(paths, bands):
    """Mean octave-band T30 of the paths, per band (None when no path could be fitted)."""
    result = {}
    for band in bands:
        values = [v for v in (octave_t30(p, band) for p in paths) if v is not None]
        result[band] = float(np.mean(values)) if values else None
    return result

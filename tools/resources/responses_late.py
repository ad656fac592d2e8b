"""The late field of a space: scattered reflections that grow denser with time, each frequency decaying
at its own rate; flutter between a pair of parallel walls; and the modes of a small box."""
import numpy as np
from scipy import fft, signal

from responses_model import AIR, DIRECT_SAMPLE, MID, SPEED_OF_SOUND, band_absorption, decay_times_at
from responses_spaces import SAMPLE_RATE

# Third-octave bands for the late field, so its decay changes smoothly with frequency.
FINE_BANDS = 31.5 * 2.0 ** (np.arange(0, 28) / 3)
# Scattering multiplies the specular arrivals; this many more reach the ear than the image sources give.
DIFFUSION = 6.0
# Outdoors the scattered arrivals come from a ground plane: their rate grows with time, not its square.
OPEN_AIR_RATE = 2.0e4
DENSE = 50.0
FLUTTER_BAND = (1000.0, 4000.0)
FLUTTER_JITTER = 0.015
FLUTTER_BURST = 0.002
MODE_REACH = 1.25
CROSSOVER = 1.25
MATCH_BANDS = 63.0 * 2.0 ** np.arange(5)
LOWEST_MODE = 0.7


def arrival_rate(room, t):
    """Arrivals per second at time t after emission."""
    if room.open_air:
        return OPEN_AIR_RATE * t
    return DIFFUSION * 4 * np.pi * SPEED_OF_SOUND ** 3 * t ** 2 / room.volume


def sparse_noise(rng, per_sample):
    """Unit-power noise made of arrivals at the given mean count per sample: isolated clicks while the
    count is small, Gaussian noise once it is large."""
    count = rng.poisson(np.minimum(per_sample, DENSE))
    g = rng.standard_normal(len(per_sample))
    return g * np.where(per_sample < DENSE, np.sqrt(count / np.maximum(per_sample, 1e-12)), 1.0)


def band_masks(freqs, centres):
    """Crossover masks, one per band, that add up to one at every frequency."""
    x = np.log2(np.clip(freqs, centres[0], centres[-1]))
    c = np.log2(centres)
    masks = np.zeros((len(centres), len(freqs)))
    for b in range(len(centres)):
        if b > 0:
            rising = (x >= c[b - 1]) & (x < c[b])
            masks[b, rising] = np.sin(0.5 * np.pi * (x[rising] - c[b - 1]) / (c[b] - c[b - 1])) ** 2
        if b < len(centres) - 1:
            falling = (x >= c[b]) & (x < c[b + 1])
            masks[b, falling] = np.cos(0.5 * np.pi * (x[falling] - c[b]) / (c[b + 1] - c[b])) ** 2
        masks[b, x == c[b]] = 1
    return masks


def diffuse_coherence(freqs, spacing, pattern):
    """Coherence of the two microphones in a diffuse field: it falls with frequency, faster for
    wider spacing, and directional capsules angled apart share less of the field."""
    k = 2 * np.pi * freqs * max(spacing, 0.02) / SPEED_OF_SOUND
    return np.sinc(k / np.pi) * (0.5 + 0.5 * pattern)


def flutter_decay(room, t60):
    """Decay time of the echo running between the flutter walls: each round trip loses what the two
    walls absorb and scatter away from the normal path at 2 kHz, and what the air takes; the doors and
    fittings along the walls keep it near the room's own decay at that frequency."""
    axis = room.flutter_axis
    walls = [band_absorption(room.surfaces[2 * axis + side])[5] for side in (0, 1)]
    scattered = 0.5 * room.scattering
    trip = 2 * room.size[axis]
    loss = -np.log((1 - walls[0]) * (1 - walls[1]) * (1 - scattered) ** 2) + trip * AIR[5]
    room_decay = float(decay_times_at(np.array([2000.0]), t60)[0])
    return float(np.clip(6.91 * trip / SPEED_OF_SOUND / loss, 0.7 * room_decay, room_decay))


def flutter_echo(room, t60, rng, t, first, size):
    """Spectrum of the flutter echo: bursts one round trip apart with a little jitter, limited to the
    band in which the parallel walls reflect coherently, decaying at its own rate; unit energy."""
    period = 2 * room.size[room.flutter_axis] / SPEED_OF_SOUND
    count = int((t[-1] - t[first]) / period) + 2
    times = t[first] + np.cumsum(period * (1 + FLUTTER_JITTER * rng.standard_normal(count)))
    samples = (times - t[0]) * SAMPLE_RATE
    samples = samples[samples < len(t) - 1]
    train = np.zeros(len(t))
    whole = samples.astype(int)
    np.add.at(train, whole, 1 - (samples - whole))
    np.add.at(train, whole + 1, samples - whole)
    # Rough walls smear each pass into a short burst, longer the farther apart they stand.
    length = int(max(FLUTTER_BURST, 0.05 * period) * SAMPLE_RATE)
    burst = rng.standard_normal(length) * np.hanning(length)
    train = signal.fftconvolve(train, burst)[:len(t)]
    train *= np.exp(-6.91 * (t - t[first]) / flutter_decay(room, t60))
    freqs = fft.rfftfreq(size, 1 / SAMPLE_RATE)
    lo, hi = np.log2(FLUTTER_BAND)
    x = np.log2(np.maximum(freqs, 1.0))
    band = np.clip(np.minimum((x - lo + 0.5) / 0.5, (hi + 0.5 - x) / 0.5), 0, 1)
    spectrum = fft.rfft(train, size) * np.sin(0.5 * np.pi * band) ** 2
    return spectrum / np.sqrt(max(np.sum(fft.irfft(spectrum, size) ** 2), 1e-30))


def render_late(room, t60, mics, t_start, n, rng, weight, flutter_from):
    """Late field of both microphones: arrivals at the room's growing rate, filtered into third-octave
    bands that each decay at their own rate and rise as `weight(frequency)` says, partly coherent
    between the microphones at low frequencies; flutter echoes take their share of the energy that
    follows sample `flutter_from`."""
    size = fft.next_fast_len(n + 8192)
    t = t_start + np.arange(size) / SAMPLE_RATE
    per_sample = arrival_rate(room, t) / SAMPLE_RATE
    freqs = fft.rfftfreq(size, 1 / SAMPLE_RATE)
    masks = band_masks(freqs, FINE_BANDS)
    decays = decay_times_at(FINE_BANDS, t60)
    rho = diffuse_coherence(freqs, room.mic_spacing, room.mic_pattern)
    a = fft.rfft(sparse_noise(rng, per_sample))
    b = fft.rfft(sparse_noise(rng, per_sample))
    spectra = [a, rho * a + np.sqrt(np.clip(1 - rho ** 2, 0, 1)) * b]
    envelopes = [np.exp(-6.91 * t[:n] / decay) * weight(centre) for centre, decay in zip(FINE_BANDS, decays)]
    out = []
    for spectrum in spectra:
        late = np.zeros(n)
        for band, envelope in enumerate(envelopes):
            late += fft.irfft(spectrum * masks[band], size)[:n] * envelope
        if room.flutter > 0:
            echo = fft.irfft(flutter_echo(room, t60, rng, t[:n], flutter_from, size), size)[:n]
            share = room.flutter * np.sum(late[flutter_from:] ** 2)
            late[flutter_from:] *= np.sqrt(1 - room.flutter)
            late += np.sqrt(share) * echo
        out.append(late)
    return out


def schroeder_frequency(room, t60):
    """Below it the room's response is a set of separate modes."""
    return 2000 * np.sqrt(np.mean(t60[MID]) / room.volume)


def render_modes(room, t60, source, mic, t_start, n, top):
    """Pressure at the microphone from the box's axial, tangential and oblique modes up to `top` Hz,
    each ringing at its frequency and decaying at that frequency's rate; time zero at t_start seconds
    after emission."""
    size = np.array(room.size, dtype=float)
    reach = [np.arange(int(2 * top * s / SPEED_OF_SOUND) + 1) for s in size]
    order = np.stack([g.ravel() for g in np.meshgrid(*reach, indexing="ij")], 1)
    freq = 0.5 * SPEED_OF_SOUND * np.sqrt(((order / size) ** 2).sum(1))
    # The loudspeaker's high-pass leaves the box's lowest modes unexcited.
    keep = (freq >= LOWEST_MODE * room.high_pass_hz) & (freq <= top)
    order, freq = order[keep], freq[keep]
    shape = np.prod(np.cos(np.pi * order * np.array(source) / size) * np.cos(np.pi * order * np.array(mic) / size), 1)
    # A flat direct sound comes from a source of constant volume acceleration: each mode answers in
    # inverse proportion to its frequency, so the modes together keep the spectrum flat on average.
    weight = shape * 2.0 ** (order > 0).sum(1) / freq
    damping = 6.91 / decay_times_at(freq, t60)
    t = t_start + (np.arange(n) - DIRECT_SAMPLE) / SAMPLE_RATE
    out = np.zeros(n)
    for start in range(0, len(freq), 64):
        sl = slice(start, start + 64)
        out += (weight[sl, None] * np.sin(2 * np.pi * freq[sl, None] * t) * np.exp(-damping[sl, None] * t)).sum(0)
    return out


def crossover(frequency):
    """Fourth-order crossover whose low and high parts add up to an all-pass."""
    low = signal.butter(2, frequency, fs=SAMPLE_RATE, output="sos")
    high = signal.butter(2, frequency, "highpass", fs=SAMPLE_RATE, output="sos")
    return np.vstack([low, low]), np.vstack([high, high])


def match_octaves(modes, image, high_pass_hz):
    """The modes shaped so that each octave carries the energy the image part has there, both heard
    through the loudspeaker's high-pass: the modes give the fine structure, the image model the
    balance."""
    size = fft.next_fast_len(len(modes) + 4096)
    freqs = fft.rfftfreq(size, 1 / SAMPLE_RATE)
    masks = band_masks(freqs, MATCH_BANDS)
    speaker = signal.sosfreqz(signal.butter(4, high_pass_hz, "highpass", fs=SAMPLE_RATE, output="sos"),
                              worN=freqs, fs=SAMPLE_RATE)[1]
    m, x = fft.rfft(modes, size), fft.rfft(image, size)
    heard_m, heard_x = np.abs(m * speaker) ** 2, np.abs(x * speaker) ** 2
    gains = [np.sqrt(np.sum(heard_x * mask ** 2) / max(np.sum(heard_m * mask ** 2), 1e-30)) for mask in masks]
    return fft.irfft(m * (np.array(gains) @ masks), size)[:len(modes)]


def with_modes(frames, room, t60, source, mics, t_start):
    """Replaces the low end of each microphone's response, below the Schroeder frequency, with the box's
    modes carrying the same energy per octave. The modes rise from the direct sound on: before it the
    room is still silent."""
    top = CROSSOVER * schroeder_frequency(room, t60)
    low, high = crossover(top)
    rise = int(SAMPLE_RATE / top)
    onset = np.ones(len(frames))
    onset[:rise] = np.sin(0.5 * np.pi * np.arange(rise) / rise) ** 2
    out = np.empty_like(frames)
    for channel in (0, 1):
        modes = render_modes(room, t60, source, mics[channel], t_start, len(frames), MODE_REACH * top)
        modes = signal.sosfilt(low, modes * onset)
        image = signal.sosfilt(low, frames[:, channel])
        out[:, channel] = signal.sosfilt(high, frames[:, channel]) + match_octaves(modes, image, room.high_pass_hz)
    return out

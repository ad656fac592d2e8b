"""Shared helpers of the bitmap artwork: seeded randomness and reproducible PNG files."""
import hashlib

import numpy as np


def rng_for(file_name):
    """A random generator seeded from the output's file name, so every run draws the same picture."""
    return np.random.default_rng(int.from_bytes(hashlib.sha256(file_name.encode()).digest()[:8], "little"))


def save_png(image, path):
    """Writes only the image chunks (no time, text or physical-size chunks), so the bytes never vary."""
    image.info.clear()
    image.save(path, format="PNG", optimize=True)

#!/usr/bin/env python3
"""The updater's icon, drawn from shapes: a dark rounded square, a sound wave across its lower
half (the unit is an audio DSP) and a green arrow pointing up (an update). Coordinates are
fractions of the icon's side, so every size is drawn from the same description."""

import math

BACKGROUND = (0x1B, 0x1D, 0x21)  # the window's ink colour
WAVE = (0xF6, 0xF7, 0xF9)        # the window's background colour
ARROW = (0x2E, 0x94, 0x51)       # the status dot's green


def _in_rounded_square(x, y):
    m, r = 0.04, 0.2
    lo, hi = m + r, 1 - m - r
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and m <= x <= 1 - m and m <= y <= 1 - m


def _wave(x):
    # A wave that swells in the middle, like a short burst of sound.
    envelope = math.sin(math.pi * (x - 0.14) / 0.72)
    return 0.7 + 0.1 * envelope * math.sin(2 * math.pi * (x - 0.14) / 0.24)


def _on_wave(x, y):
    if not 0.14 <= x <= 0.86:
        return False
    h = 1e-4
    slope = (_wave(x + h) - _wave(x - h)) / (2 * h)
    return abs(y - _wave(x)) / math.sqrt(1 + slope * slope) <= 0.035


def _in_arrow(x, y):
    if 0.45 <= x <= 0.55 and 0.3 <= y <= 0.55:  # shaft
        return True
    apex, base, half = 0.12, 0.34, 0.17            # head
    if apex <= y <= base:
        return abs(x - 0.5) <= half * (y - apex) / (base - apex)
    return False


def colour_at(x, y):
    """The colour at (x, y) in the unit square, or None outside the icon."""
    if not _in_rounded_square(x, y):
        return None
    if _in_arrow(x, y):
        return ARROW
    if _on_wave(x, y):
        return WAVE
    return BACKGROUND


def render(size, samples=4):
    """Rows of (r, g, b, a) pixels, top row first, antialiased by supersampling."""
    rows = []
    n = samples * samples
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size,
                                  (py + (sy + 0.5) / samples) / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row.append((r // a, g // a, b // a, 255 * a // n))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows

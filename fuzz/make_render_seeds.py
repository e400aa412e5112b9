#!/usr/bin/env python3
"""Writes the seed inputs of render_fuzz in the target's own encoding (see
Input and ReadStep in render_fuzz.cpp), and the inputs of the faults it
guards against into regressions/render/. Run from the fuzz folder."""
import os
import struct


def byte(b):
    return bytes([b & 0xFF])


def word(w):
    return struct.pack("<I", w & 0xFFFFFFFF)


def value(x):
    """A value: near the world as hundredths, anything else as raw bits."""
    if isinstance(x, float) and (x != x or abs(x) == float("inf") or abs(x) > 1400 or x != round(x, 2)):
        return byte(255) + struct.pack("<d", x)
    return byte(0) + word(int(round(x * 100)) + 50000)


def text(s, limit):
    s = s[:limit]
    return byte(len(s)) + s


def step(x, y, texts=(), stacked=True, segments=0, angle=0.0, last=True):
    out = value(x) + value(y) + byte(1) + value(angle)
    out += value(0.0) + b"".join(value(v) for v in [x, y, 0, -1, angle, 320, 30] + [50] * 8)
    out += bytes([1, 0, 0])
    out += value(0.0)  # overlay time
    runs = 1 if segments else 0
    out += byte(runs)
    if runs:
        out += word(0xFF00FF00) + byte(0) + byte(segments >> 8)
        out += value(x) + value(y)
        for i in range((segments >> 8) << 8):
            if i % 16 == 0:
                out += value(x + i % 50) + value(y - i % 30)
    n = len(texts)
    out += byte(n & 0xFF) + byte(n >> 8)
    out += value(x) + value(y)
    for t in texts:
        out += byte(1 if stacked else 0)
        if not stacked:
            out += value(x) + value(y)
        out += value(1.0) + word(0xFFFFFFFF) + text(t, 300)
    if not last:
        out += byte(1)
    return out


def flight(steps, name=b"seed pilot", budget_k=2000, time=10.0, final=(300.0, 40.0, 0.0, -1.0, 0.0)):
    out = byte(1) + word(budget_k) + text(b"default", 40) + text(name, 255)
    out += byte(1) + text(b"crashed", 40) + value(time) + value(1.0)
    out += byte(len(steps) - 1)
    for k, s in enumerate(steps):
        out += s(last=k == len(steps) - 1)
    return out + b"".join(value(v) for v in final)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


inf, nan = float("inf"), float("nan")
write("corpus/render", "plain", flight([lambda last: step(100, 300, [b"(100, 300)"], last=last),
                                        lambda last: step(110, 290, [b"x"], segments=256, last=last)]))
write("corpus/render", "non_utf8_name", flight([lambda last: step(100, 300, last=last)],
                                                name=b"\xff\xfe<&>\x1b[31m"))
# Texts stacked one unit apart used to send the picture's placement into an
# endless loop.
write("regressions/render", "stacked_texts",
      flight([lambda last: step(300, 200, [b"abc"] * 800, last=last)]))
# Huge and non-finite states used to overflow the picture's integer pixels.
write("regressions/render", "huge_states",
      flight([lambda last: step(1e308, -1e308, [b"far"], angle=1e300, last=last),
              lambda last: step(inf, nan, [b"nowhere"], segments=256, last=last)],
             time=1e300, final=(1e308, inf, nan, -1e308, 1e300)))
# Texts of bytes that are not UTF-8 and many segments in every step, in a
# small budget: the page used to have no bound but per step.
write("regressions/render", "flood_in_small_budget",
      flight([lambda last, k=k: step(100 + k, 300, [b"\xff" * 255] * 20, stacked=False, segments=4096, last=last)
              for k in range(40)], budget_k=0))

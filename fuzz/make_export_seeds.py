#!/usr/bin/env python3
"""Writes the seed inputs of exports_fuzz: short call sequences in the
target's own encoding (op byte, then its arguments). Run from the fuzz folder
to regenerate corpus/exports/."""
import os
import struct

SET, INIT, TICK, NAME, CLEANUP, BURST = range(6)


def f32(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def tick(shape, x, y, vx, vy, angle, tx, ty, sensors, preset=(0, 0, 0)):
    return (bytes([TICK, shape]) + struct.pack("<i", 0) + f32(x, y, vx, vy, angle, tx, ty)
            + f32(*sensors) + struct.pack("<i", 0) + bytes(preset))


def burst(steps, x, y, vx, vy, angle, tx, ty, sensors):
    return bytes([BURST, steps]) + f32(x, y, vx, vy, angle, tx, ty) + f32(*sensors)


open_sky = [100.0] * 8
near_ground = [100.0, 100.0, 100.0, 100.0, 100.0, 40.0, 28.0, 40.0]
seeds = {
    # A normal flight start: callbacks that record, Init, a stretch of flight, Cleanup.
    "flight": bytes([SET, 0x05, INIT]) + burst(31, 80, 160, 0, 0, 0, 320, 30, near_ground)
    + burst(31, 90, 150, 1, -1, 0.1, 320, 30, near_ground) + bytes([NAME, CLEANUP]),
    # Close above the aim point: the touchdown latch and controller.
    "touchdown": bytes([SET, 0x05, INIT]) + burst(31, 320, 36, 0, -0.5, 0, 320, 30, near_ground)
    + burst(31, 320, 33, 0, -0.5, 0.2, 320, 30, near_ground),
    # Callbacks that call back in and switch the callbacks mid-Tick.
    "reentrant": bytes([SET, 0x8A, INIT]) + tick(0, 0, 100, 0, 0, 0, 100, 0, open_sky)
    + tick(0, 5, 100, 1, 0, 0, 100, 0, open_sky),
    # Null sensors and output pointers, preset output bytes, no Init first.
    "null_pointers": tick(0x0F, 1, 2, 3, 4, 5, 6, 7, open_sky, (9, 9, 9)) + bytes([INIT])
    + tick(0x0B, 1, 2, 3, 4, 5, 6, 7, open_sky, (255, 2, 3)),
    # Non-finite and huge values everywhere.
    "non_finite": bytes([SET, 0x05, INIT])
    + tick(0, float("nan"), float("inf"), -float("inf"), 1e38, -1e38, float("nan"), 3e38,
           [float("nan"), -1.0, 0.0, float("inf"), 1e-45, -0.0, 1e30, 100.0])
    + bytes([CLEANUP]) + tick(0, 0, 0, 0, 0, 0, 0, 0, open_sky) + bytes([CLEANUP, CLEANUP]),
}
os.makedirs("corpus/exports", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus/exports", name), "wb") as f:
        f.write(data)

#!/usr/bin/env python3
"""Prints the bits of 2/pi as 24-bit chunks for portable_math.cpp.

pi comes from Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), summed
as a power series in Python's decimal arithmetic with 420 significant
digits (about 1,395 bits; the table needs 1,176 plus a margin for the
rounding of the last digits).
"""
from decimal import Decimal, getcontext

DIGITS = 420
CHUNKS = 49  # 49 x 24 = 1,176 bits of the fraction of 2/pi

getcontext().prec = DIGITS + 10


def atan_inverse(n):
    """atan(1/n) by its Taylor series, for an integer n > 1."""
    x = Decimal(1) / n
    x2 = x * x
    term, total, k = x, x, 1
    eps = Decimal(10) ** -(DIGITS + 5)
    while abs(term) > eps:
        term = -term * x2
        total += term / (2 * k + 1)
        k += 1
    return total


pi = 16 * atan_inverse(5) - 4 * atan_inverse(239)
two_over_pi = 2 / pi
# The first 1,176 bits after the binary point, as one integer.
bits = int(two_over_pi * (Decimal(2) ** (24 * CHUNKS)))
chunks = [(bits >> (24 * (CHUNKS - 1 - i))) & 0xFFFFFF for i in range(CHUNKS)]
for row in range(0, CHUNKS, 6):
    print("    " + " ".join("0x%06X," % c for c in chunks[row:row + 6]))
# pi/2 as a head (the double nearest) and a tail, for the reduction's last step.
half_pi = pi / 2
head = float(half_pi)
tail = float(half_pi - Decimal(head))
print("pi/2 head %s tail %s" % (head.hex(), tail.hex()))

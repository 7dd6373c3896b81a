#!/usr/bin/env python3
"""Correctly rounded exponentials and logarithms from decimal, for golden_exp.txt.

The weights e^(-1 * alpha * d) of the ring's 43 distinct distances for a table of alphas, each
rounded once from sixty significant digits (see ring_reference.nearest_double), and a few more
arguments: hard ones, whose exponentials lie so close to a midpoint between doubles that a fast
evaluation must hand them on, near ones, which the first of its stages hands on, and the chart's
logarithms. Lines, all numbers as hex bits except the alphas, which are given as the text a user
types:

    weight <alpha> <distance> <e^(-1 * alpha * distance)>
    exp <x> <e^x>
    hard <x> <e^x>        (as exp, for a hard argument)
    near <x> <e^x>        (as exp, for an argument the first, double stage must hand on)
    log10 <x> <log10(x)>

Usage: exp_reference.py [--check FILE]   (with --check: compare with FILE, exit 1 on a difference)
"""

import sys

from ring_reference import (DESIGN, Ring, bits, check_or_print, correct_exp,
                            correct_log10)

# Alphas (and betas) whose weights the C library rounds wrongly on some processors, the design's,
# weights above 1 (negative alphas), near and past overflow, and on the subnormal grid.
ALPHAS = ["0.028", "0.056", "0.031", "0.123", "0.101", "0.3", "0.05", "0.6", "0.001", "1.5",
          "7.25", "-0.3", "-350", "-360", "360", "371.5", "540"]

# Arguments whose e^x lies within 2^-78 of a midpoint between doubles.
HARD = ["-0x1.0a663c7dc914p+3", "-0x1.75614f3d68e3ep+0", "-0x1.34d4f065bef6ap+3",
        "-0x1.5af108f83facdp+3"]

# Arguments whose e^x lies within 2^-70 of a midpoint between doubles, but not within 2^-78.
NEAR = ["-0x1.186b2c44f1307p+5", "-0x1.4a95a5429b044p+4", "-0x1.87d303a2f64e8p+3",
        "-0x1.5da8ca3f2d78p+1"]

# Ordinary and extreme arguments of the exponential, underflow to the last subnormal and past it.
ARGUMENTS = ["0x0p+0", "0x1p-60", "-0x1.62e42fefa39efp-1", "0x1.62e42fefa39efp+9",
             "0x1.62e42fefa39f0p+9", "-0x1.6232bdd7abcd2p+9", "-0x1.74385446d71c3p+9",
             "-0x1.74910d52d3051p+9", "-0x1.74910d52d3052p+9", "-0x1.75p+9"]

# log10(100 x population) of the chart, for populations of many sizes.
LOGS = ["0x1.5555555555555p-5", "0x1p+0", "0x1.999999999999ap-4", "0x1.2p+6", "0x1p-1074",
        "0x1.fffffffffffffp+1023", "0x1.0cbd8b1a3e3f4p-97", "0x1.8f5c28f5c28f6p+1"]


def table():
    ring = Ring(DESIGN)
    distances = sorted({d for row in ring.dist for d in row})
    assert len(distances) == 43, len(distances)
    lines = []
    for alpha in ALPHAS:
        for d in distances:
            lines.append("weight %s %s %s" % (alpha, bits(d), bits(correct_exp(-1.0 * float(alpha) * d))))
    for kind, arguments in (("hard", HARD), ("near", NEAR), ("exp", ARGUMENTS)):
        for x in arguments:
            lines.append("%s %s %s" % (kind, bits(float.fromhex(x)), bits(correct_exp(float.fromhex(x)))))
    for x in LOGS:
        lines.append("log10 %s %s" % (bits(float.fromhex(x)), bits(correct_log10(float.fromhex(x)))))
    return "\n".join(lines) + "\n"


def main(argv):
    return check_or_print(table(), argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

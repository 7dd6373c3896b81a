#!/usr/bin/env python3
"""An independent reference for the ring model, written straight from the algorithm.

It shares no code with the C++ model: Python floats are IEEE doubles and every operation below is
one rounded double operation in the algorithm's order, and its exponentials are correctly rounded
through decimal, so its bits are the bits the model must produce. It prints the trajectories that tests/golden_bits.txt pins:

    <case> <step> <24 populations as hex bits>

and, for a run that faults, a line "<case> fault <step> <kind>" followed by every field of every
cell after the faulting step ("<case> state <field> <24 values>"), colours as decimal integers.

Usage: ring_reference.py [--check FILE]   (with --check: compare with FILE, exit 1 on a difference)
"""

import decimal
import fractions
import math
import struct
import sys

CELLS = 24
ANGLE_STEP = 0.26179938779833334
DESIGN = dict(k1=0.2, k2=1.0, alpha=0.3, beta=0.05, growth=2.0)
INT64_LIMIT = 9223372036854775808.0


class Fault(Exception):
    pass


def bits(x):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", x))[0]


def stored(x):
    # Every stored double that is not finite started with an overflow.
    if math.isinf(x) or math.isnan(x):
        raise Fault("overflow")
    return x


# Sixty significant digits, correctly rounded by decimal, then once more to the nearest double.
DIGITS = decimal.Context(prec=60, Emin=-999999, Emax=999999)
TOLERANCE = fractions.Fraction(1, 10**58)  # well above decimal's error at sixty digits


def nearest_double(exact):
    """The double nearest to the true value of which `exact` is a sixty-digit rounding.

    float() of a decimal rounds correctly (subnormals and overflow included); rounding twice can
    only go wrong where the decimal lies within its own error of a midpoint between two doubles,
    and then this refuses instead of guessing."""
    f = float(exact)
    q = fractions.Fraction(exact)
    overflow = fractions.Fraction(2**1024 - 2**970)  # from here on a double rounds to infinity
    if math.isinf(f):
        midpoints = [overflow if f > 0 else -overflow]
    else:
        midpoints = []
        for direction in (-math.inf, math.inf):
            neighbour = math.nextafter(f, direction)
            if math.isinf(neighbour):
                midpoints.append(overflow if neighbour > 0 else -overflow)
            else:
                midpoints.append((fractions.Fraction(f) + fractions.Fraction(neighbour)) / 2)
    for midpoint in midpoints:
        if abs(q - midpoint) <= abs(q) * TOLERANCE:
            raise ArithmeticError("%r lies too close to a midpoint between doubles" % exact)
    return f


def correct_exp(x):
    """e^x correctly rounded to a double (infinite when it overflows)."""
    return nearest_double(DIGITS.exp(decimal.Decimal(x)))


def correct_log10(x):
    """log10(x) correctly rounded to a double, for x > 0."""
    return nearest_double(DIGITS.log10(decimal.Decimal(x)))


def round_int64(x):
    if not (-INT64_LIMIT <= x < INT64_LIMIT):
        raise Fault("invalid")
    return round(x)  # Python's round() on a float: nearest, ties to even


def low32(n):
    n &= 0xFFFFFFFF
    return n - (1 << 32) if n >= (1 << 31) else n


class MT19937_64:
    """std::mt19937_64 as the C++ standard defines it."""

    N, M = 312, 156
    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.mt = [seed & self.MASK]
        for i in range(1, self.N):
            prev = self.mt[-1]
            self.mt.append((6364136223846793005 * (prev ^ (prev >> 62)) + i) & self.MASK)
        self.index = self.N

    def next(self):
        if self.index >= self.N:
            for i in range(self.N):
                x = (self.mt[i] & 0xFFFFFFFF80000000) | (self.mt[(i + 1) % self.N] & 0x7FFFFFFF)
                xa = x >> 1
                if x & 1:
                    xa ^= 0xB5026F5AA96619E9
                self.mt[i] = self.mt[(i + self.M) % self.N] ^ xa
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        y ^= y >> 43
        return y & self.MASK

    def uniform(self):
        return float(self.next() >> 11) * 2.0**-53


class Ring:
    def __init__(self, params):
        self.p = params
        self.x, self.y = [], []
        for i in range(CELLS):
            angle = float(i) * ANGLE_STEP
            self.x.append(round(math.sin(angle) * 100.0 + 200.0))
            self.y.append(round(math.cos(angle) * 100.0 + 200.0))
        units = lambda pixels: (float(pixels) - 200.0) / 100.0
        self.dist = [[0.0] * CELLS for _ in range(CELLS)]
        for i in range(CELLS):
            for k in range(CELLS):
                dx = units(self.x[i]) - units(self.x[k])
                dy = units(self.y[i]) - units(self.y[k])
                self.dist[i][k] = math.sqrt(dx * dx + dy * dy)
        self.pop = [0.0] * CELLS
        self.att = [0.0] * CELLS
        self.rep = [0.0] * CELLS
        self.pot = [0.0] * CELLS
        self.color = [0] * CELLS

    @staticmethod
    def setup_color(share):
        return low32(round_int64(share * 24.0 * 255.0))

    def setup_seeded(self, seed):
        source = MT19937_64(seed)
        while True:
            total = 0.0
            for i in range(CELLS - 1):
                self.pop[i] = source.uniform() * 2.0 / 24.0
                total = total + self.pop[i]
                self.color[i] = self.setup_color(self.pop[i])
            self.pop[CELLS - 1] = 1.0 - total
            if self.pop[CELLS - 1] >= 0.0:
                self.color[CELLS - 1] = self.setup_color(self.pop[CELLS - 1])
                return

    def setup_shares(self, shares):
        for i in range(CELLS):
            self.pop[i] = shares[i]
            self.color[i] = self.setup_color(shares[i])

    def step(self, weights):
        p = self.p
        alpha_w, beta_w = weights  # [i] -> the 24 weights of cells j = 0..23 as seen from i
        pop = self.pop
        for i in range(CELLS):
            sa = 0.0
            sb = 0.0
            for wa, wb, pj in zip(alpha_w[i], beta_w[i], pop):
                sa = wa * pj + sa
                sb = wb * pj + sb
            # Once not finite a sum stays so; whichever addition overflowed, the step ends in this
            # cell before anything of it is stored.
            stored(sa)
            stored(sb)
            self.att[i] = stored(p["k1"] * sa)
            self.rep[i] = stored(p["k2"] * sb)
            self.pot[i] = stored(self.att[i] - self.rep[i])
        s = 0.0
        for j in range(CELLS):
            s = stored(self.pop[j] * self.pot[j] + s)
        avg = stored(s / 24.0)
        largest = 0.0
        for i in range(CELLS):
            t = stored((self.pot[i] - avg) * self.pop[i])
            self.pop[i] = stored((self.pop[i] + t) * p["growth"])
            if self.pop[i] > largest:
                largest = self.pop[i]
        for i in range(CELLS):
            if largest == 0.0:
                raise Fault("division by zero")
            factor = round_int64(255.0 / largest)
            self.color[i] = low32(round_int64(float(factor) * self.pop[i]))

    def weights(self):
        # e^(-1 * Alpha * d) for every pair, correctly rounded; an overflowing weight (infinite)
        # faults where the step uses it.
        def weight(scale, d):
            return correct_exp(-1.0 * scale * d)

        return tuple(
            [[weight(self.p[name], self.dist[j][i]) for j in range(CELLS)] for i in range(CELLS)]
            for name in ("alpha", "beta"))


def trajectory(name, ring, pinned_steps, out):
    weights = ring.weights()
    last = max(pinned_steps)
    for step in range(1, last + 1):
        try:
            ring.step(weights)
        except Fault as fault:
            out.append("%s fault %d %s" % (name, step, fault))
            for field in ("att", "rep", "pot", "pop"):
                out.append("%s state %s %s" % (name, field, " ".join(bits(v) for v in getattr(ring, field))))
            out.append("%s state color %s" % (name, " ".join(str(c) for c in ring.color)))
            return
        if step in pinned_steps:
            out.append("%s %d %s" % (name, step, " ".join(bits(v) for v in ring.pop)))



def check_or_print(text, argv):
    """With --check FILE, whether FILE still holds `text` (0) or not (1); otherwise prints it."""
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2]) as pinned:
            if pinned.read() != text:
                sys.stderr.write("the reference no longer produces %s\n" % argv[2])
                return 1
        return 0
    sys.stdout.write(text)
    return 0


def main(argv):
    check = MT19937_64(5489)
    for _ in range(9999):
        check.next()
    assert check.next() == 9981545732273789042, "mt19937_64 does not match the standard's check value"

    lines = []
    steps = (1, 1000, 39001)
    ring = Ring(DESIGN)
    ring.setup_seeded(1)
    trajectory("seed1", ring, steps, lines)
    ring = Ring(DESIGN)
    ring.setup_shares([1.0 / 24.0] * CELLS)
    trajectory("uniform", ring, steps, lines)
    # K1 so large that a new population overflows part-way through the growth pass.
    ring = Ring(dict(DESIGN, k1=1e308))
    ring.setup_seeded(1)
    trajectory("seed1-k1e308", ring, steps, lines)

    return check_or_print("\n".join(lines) + "\n", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""The methods that read any sample -- delta, RBD-FAST -- against estimators written out here in NumPy from
their published definitions, on Ishigami's function over the program's own lhs design."""

import numpy as np
import orlimar
import pytest
from test_analyze import PARAMS, analyze_csv, assert_close, ishigami, make_design, write_sweep


# ---- the reference ------------------------------------------------------------------------------

def kernel_density(sample, grid):
    """A Gaussian kernel density with Silverman's bandwidth (3n/4)^(-1/5) sd (ddof 1)."""
    n = len(sample)
    h = (n * 3 / 4) ** (-1 / 5) * np.std(sample, ddof=1)
    u = (grid[:, None] - sample[None, :]) / h
    return np.exp(-0.5 * u ** 2).sum(axis=1) / (n * h * np.sqrt(2 * np.pi))


def trapezoid(f, grid):
    return np.sum(np.diff(grid) * (f[1:] + f[:-1]) / 2)


def delta_reference(x, y, picks=None):
    """Plischke's estimator of delta and the first-order index from the same rank classes, per
    column of x; with `picks`, of each resample y[pick], x[pick] on the sample's grid and
    classes."""
    n = len(y)
    grid = np.linspace(y.min(), y.max(), 100)
    classes = int(min(np.ceil(n ** (2 / (7 + np.tanh((1500 - n) / 500)))), 48))
    edges = np.linspace(0, n, classes + 1)

    def estimate(x, y):
        density = kernel_density(y, grid)
        result = []
        for column in x.T:
            ranks = np.empty(n)
            ranks[np.argsort(column, kind="stable")] = np.arange(1, n + 1)
            delta = between = 0.0
            for j in range(classes):
                inside = (ranks > edges[j]) & (ranks <= edges[j + 1])
                yc = y[inside]
                gap = np.abs(density - kernel_density(yc, grid)) if np.ptp(yc) > 0 \
                    else np.abs(density)
                delta += inside.sum() / (2 * n) * trapezoid(gap, grid)
                between += inside.sum() / n * (yc.mean() - y.mean()) ** 2
            result.append((delta, between / y.var()))
        return np.array(result)

    if picks is None:
        return estimate(x, y)
    return np.array([estimate(x[pick], y[pick]) for pick in picks])


def periodogram(y):
    """The one-sided periodogram of y with its mean taken off (density scaling, boxcar window)."""
    n = len(y)
    p = np.abs(np.fft.rfft(y - y.mean())) ** 2 / n
    p[1:n // 2 + 1 if n % 2 else n // 2] *= 2
    return p


def rbd_fast_reference(x, y, harmonics):
    """The bias-corrected RBD-FAST first-order index of each column of x: y along the search
    curve (sorted by the column, even places then odd places backwards), the share of its first
    `harmonics` harmonics in its periodogram."""
    n = len(y)
    result = []
    for column in x.T:
        order = np.argsort(column, kind="stable")
        p = periodogram(y[np.concatenate([order[::2], order[1::2][::-1]])])
        s1 = p[1:harmonics + 1].sum() / p[1:].sum()
        lam = 2 * harmonics / n
        result.append(s1 - lam / (1 - lam) * (1 - s1))
    return np.array(result)


# ---- tests --------------------------------------------------------------------------------------

@pytest.fixture
def lhs_sweep(sim, tmp_path):
    u = make_design(sim, tmp_path, "lhs", 3, 300, "--seed", 7)
    y = ishigami(u)
    return u, y, write_sweep(tmp_path / "lhs.csv", u, y)


def test_delta_on_an_lhs_sweep_matches_the_definition(sim, lhs_sweep):
    u, y, sweep = lhs_sweep
    table, stdout = analyze_csv(sim, sweep, "--method", "delta", "--value", "y", "--seed", 1,
                                "--resamples", 200)
    assert sorted({key[0] for key in table}) == [37, 75, 150, 300]
    for n in (37, 300):
        reference = delta_reference(u[:n], y[:n])
        for j, p in enumerate(PARAMS[:3]):
            delta, delta_conf = table[n, "delta", p, ""]
            reduced, reduced_conf = table[n, "delta_bias_reduced", p, ""]
            s1, s1_conf = table[n, "S1", p, ""]
            assert abs(delta - reference[j, 0]) <= 1e-9 and abs(s1 - reference[j, 1]) <= 1e-9
            assert reduced_conf == delta_conf and delta_conf > 0 and s1_conf > 0
            assert abs(reduced - delta) < delta_conf
    assert "delta moment-independent and first-order indices of k1, k2, alpha" in stdout
    # The intervals are as wide as those of the same bootstrap written out here.
    rng = np.random.default_rng(5)
    picks = rng.integers(0, 300, size=(200, 300))
    draws = delta_reference(u, y, picks)
    z = 1.959963984540054
    for j, p in enumerate(PARAMS[:3]):
        for column, index in ((0, "delta"), (1, "S1")):
            ratio = table[300, index, p, ""][1] / (z * np.std(draws[:, j, column], ddof=1))
            assert 0.7 < ratio < 1.4, (index, p, ratio)
    via_python = orlimar.analyze(sweep, method="delta", value="y", seed=1, resamples=200)
    assert np.array_equal(via_python["estimate"],
                          [table[int(n), i, p, ""][0] for n, i, p in
                           zip(via_python["n"], via_python["index"], via_python["parameter"])])


def test_delta_reads_a_grid_sweep(sim, tmp_path):
    sweep = tmp_path / "grid.csv"
    status, _, err = sim("sweep", "--k1", "0.1:0.5:0.1", "--alpha", "0.2:0.4:0.05", "--steps", 200,
                         "--out", sweep)
    assert status == 0, err
    table, stdout = analyze_csv(sim, sweep, "--method", "delta", "--value", "max", "--seed", 2)
    assert {key[2] for key in table} == {"k1", "alpha"} and "25 of 25 points kept" in stdout


@pytest.mark.parametrize("harmonics", [10, 4])
def test_rbd_fast_on_an_lhs_sweep_matches_the_definition(sim, lhs_sweep, harmonics):
    u, y, sweep = lhs_sweep
    table, stdout = analyze_csv(sim, sweep, "--method", "rbd-fast", "--harmonics", harmonics,
                                "--value", "y", "--seed", 1)
    assert sorted({key[0] for key in table}) == [37, 75, 150, 300]
    for n in (37, 75, 300):
        reference = rbd_fast_reference(u[:n], y[:n], harmonics)
        for j, p in enumerate(PARAMS[:3]):
            assert abs(table[n, "S1", p, ""][0] - reference[j]) <= 1e-9
    assert f"RBD-FAST first-order indices ({harmonics} harmonics)" in stdout
    # The intervals are as wide as those of resamples of half the points written out here.
    rng = np.random.default_rng(3)
    draws = np.array([rbd_fast_reference(u[pick], y[pick], harmonics)
                      for pick in rng.integers(0, 300, size=(400, 150))])
    for j, p in enumerate(PARAMS[:3]):
        ratio = table[300, "S1", p, ""][1] / (1.959963984540054 * draws[:, j].std(ddof=1))
        assert 0.7 < ratio < 1.4, (p, ratio)
    via_python = orlimar.analyze(sweep, method="rbd-fast", harmonics=harmonics, value="y", seed=1)
    assert np.array_equal(via_python["estimate"],
                          [table[int(n), "S1", p, ""][0] for n, p in
                           zip(via_python["n"], via_python["parameter"])])

"""The methods that read any sample -- delta, RBD-FAST, RSA -- against estimators written out here in NumPy from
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


def average_ranks(z):
    """Ranks from 1, equal values sharing the average of theirs."""
    order = np.argsort(z, kind="stable")
    ranks = np.empty(len(z))
    ranks[order] = np.arange(1, len(z) + 1)
    for value in np.unique(z):
        ranks[z == value] = ranks[z == value].mean()
    return ranks


def cramer_von_mises(a, b):
    """Anderson's two-sample Cramer-von Mises statistic T."""
    a, b = np.sort(a), np.sort(b)
    n, m = len(a), len(b)
    ranks = average_ranks(np.concatenate([a, b]))
    u = n * np.sum((ranks[:n] - np.arange(1, n + 1)) ** 2) + \
        m * np.sum((ranks[n:] - np.arange(1, m + 1)) ** 2)
    return u / (n * m * (n + m)) - (4 * n * m - 1) / (6 * (n + m))


def rsa_reference(x, holds):
    """Per column of x: KS distance and CvM statistic between its values where `holds` and the
    others, and the two counts."""
    return [(ks_distance_two(column[holds], column[~holds]),
             cramer_von_mises(column[holds], column[~holds]), holds.sum(), (~holds).sum())
            for column in x.T]


def ks_distance_two(a, b):
    points = np.concatenate([a, b])
    fa = np.searchsorted(np.sort(a), points, side="right") / len(a)
    fb = np.searchsorted(np.sort(b), points, side="right") / len(b)
    return np.max(np.abs(fa - fb))


def rsa_bins_reference(x, y, bins):
    """CvM per bin (q_b-1 < y <= q_b at y's quantiles) and column, between inside and outside."""
    edges = np.quantile(y, np.linspace(0, 1, bins + 1))
    result = np.zeros((bins, x.shape[1]))
    for b in range(bins):
        inside = (edges[b] < y) & (y <= edges[b + 1])
        if inside.any() and not inside.all():
            for j, column in enumerate(x.T):
                result[b, j] = cramer_von_mises(column[inside], column[~inside])
    return result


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
    # A step needs 4M + 2 points, so that its resamples of half of them can be corrected too.
    steps = [n for n in (37, 75, 150, 300) if n >= 4 * harmonics + 2]
    assert sorted({key[0] for key in table}) == steps
    for n in (n for n in (37, 75, 300) if n in steps):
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


def test_rsa_of_an_indicator_matches_the_definition(sim, lhs_sweep, tmp_path):
    u, y, _ = lhs_sweep
    # Whether a run is "in the regime": y above 4, the value the sweep holds as 0 or 1.
    holds = y > 4
    sweep = write_sweep(tmp_path / "regime.csv", u, y, value="v")
    picture = tmp_path / "regions.png"
    table, stdout = analyze_csv(sim, sweep, "--method", "rsa", "--value", "v>4", "--plot", picture)
    assert picture.read_bytes().startswith(b"\x89PNG")
    for n in (37, 300):
        for j, (ks, cvm, n_holds, n_others) in enumerate(rsa_reference(u[:n], holds[:n])):
            p = PARAMS[j]
            assert abs(table[n, "KS", p, ""][0] - ks) <= 1e-9
            assert abs(table[n, "CvM", p, ""][0] - cvm) <= 1e-9
            assert table[n, "n_holds", p, ""] == (n_holds, None)
            assert table[n, "n_others", p, ""] == (n_others, None)
    assert "regional sensitivity (where it holds against the others)" in stdout
    assert "no intervals" in stdout
    via_python = orlimar.analyze(sweep, method="rsa", value="v>4")
    assert np.array_equal(via_python["estimate"],
                          [table[int(n), i, p, ""][0] for n, i, p in
                           zip(via_python["n"], via_python["index"], via_python["parameter"])])


@pytest.mark.parametrize("bins", [20, 3])
def test_rsa_of_a_continuous_value_compares_its_bins(sim, lhs_sweep, bins):
    u, y, sweep = lhs_sweep
    table, stdout = analyze_csv(sim, sweep, "--method", "rsa", "--bins", bins, "--value", "y")
    reference = rsa_bins_reference(u, y, bins)
    for b in range(bins):
        for j, p in enumerate(PARAMS[:3]):
            assert abs(table[300, f"CvM_bin{b + 1}", p, ""][0] - reference[b, j]) <= 1e-9
    assert f"regional sensitivity ({bins} bins of the value)" in stdout
    picture = sweep.with_name("bins.png")
    code, _, err = sim("analyze", sweep, "--method", "rsa", "--bins", bins, "--value", "y",
                       "--plot", picture)
    assert code == 2 and "--plot: rsa draws the regions of an indicator" in err
    assert not picture.exists()


@pytest.mark.parametrize("args, kwargs, message", [
    (["--method", "rsa", "--value", "y"], {"method": "rsa", "value": "y"},
     "at point 1: rsa compares the runs where an indicator (0 or 1) holds with the others"),
    (["--method", "rsa", "--value", "y>100"], {"method": "rsa", "value": "y>100"},
     "y>100 is 0 at every point kept: there are no two groups to compare"),
    (["--method", "delta", "--bins", 3], {"method": "delta", "bins": 3},
     "bins: only rsa has bins"),
    (["--method", "sobol", "--harmonics", 3], {"method": "sobol", "harmonics": 3},
     "harmonics: only rbd-fast has harmonics"),
    (["--method", "rbd-fast", "--harmonics", 0], {"method": "rbd-fast", "harmonics": 0},
     "harmonics: '0' must be at least 1"),
    (["--method", "rbd-fast", "--harmonics", 200], {"method": "rbd-fast", "harmonics": 200},
     "300 of 300 points kept: RBD-FAST with 200 harmonics needs at least 802 points (its "
     "resamples take half of them)"),
    # Enough points for the estimate, too few for its resamples of half of them.
    (["--method", "rbd-fast", "--harmonics", 100], {"method": "rbd-fast", "harmonics": 100},
     "300 of 300 points kept: RBD-FAST with 100 harmonics needs at least 402 points (its "
     "resamples take half of them)"),
    (["--method", "rsa", "--bins", 0], {"method": "rsa", "bins": 0},
     "bins: '0' must be at least 1"),
])
def test_bad_input_is_one_line_and_no_file_in_both(sim, lhs_sweep, tmp_path, args, kwargs,
                                                  message):
    _, _, sweep = lhs_sweep
    out = tmp_path / "out.csv"
    value = [] if "--value" in args else ["--value", "y"]
    code, stdout, err = sim("analyze", sweep, *value, *args, "--out", out)
    assert code == 2 and stdout == "" and err.count("\n") == 1, err
    assert message in err
    assert not out.exists()
    with pytest.raises(ValueError) as raised:
        orlimar.analyze(sweep, **{"value": "y", **kwargs})
    assert message in str(raised.value)

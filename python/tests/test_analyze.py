"""orlimar-sim analyze and orlimar.analyze against the estimators written out here in NumPy, on
functions whose indices are known: Ishigami's and Sobol's G function, evaluated on the program's
own saltelli and morris designs and handed over as sweep CSVs."""

import math
import os
import re
import warnings
from statistics import NormalDist

import numpy as np
import orlimar
import pytest
from conftest import read_csv

PARAMS = ["k1", "k2", "alpha", "beta", "growth"]
DEFAULTS = {"k1": 0.2, "k2": 1.0, "alpha": 0.3, "beta": 0.05, "growth": 2.0}


# ---- the reference ------------------------------------------------------------------------------

def sobol_reference(y, k, second_order=True):
    """S1, ST and S2 of the values of a Saltelli layout, as the formulas define them."""
    y = np.asarray(y, dtype=np.float64)
    rows = 2 * k + 2 if second_order else k + 2
    blocks = y.reshape(-1, rows)
    # Normalised over every row of the layout, as SALib's sobol.analyze does.
    z = (blocks - blocks.mean()) / blocks.std()
    a, b, ab = z[:, 0], z[:, -1], z[:, 1:k + 1]
    v = np.var(np.r_[a, b])
    s1 = np.mean(b[:, None] * (ab - a[:, None]), axis=0) / v
    st = 0.5 * np.mean((a[:, None] - ab) ** 2, axis=0) / v
    s2 = {}
    if second_order:
        ba = z[:, k + 1:2 * k + 1]
        for j in range(k):
            for l in range(j + 1, k):
                s2[j, l] = np.mean(ba[:, j] * ab[:, l] - a * b) / v - s1[j] - s1[l]
    return s1, st, s2


def morris_reference(x, y, k, levels):
    """mu, mu_star and sigma of the trajectories of a Morris design, as the formulas define them."""
    delta = levels / (2 * (levels - 1))
    xs = np.asarray(x, dtype=np.float64).reshape(-1, k + 1, k)
    ys = np.asarray(y, dtype=np.float64).reshape(-1, k + 1)
    effects = np.zeros((len(xs), k))
    for t in range(len(xs)):
        for step in range(k):
            change = xs[t, step + 1] - xs[t, step]
            (column,) = np.flatnonzero(change)
            rise = ys[t, step + 1] - ys[t, step]
            effects[t, column] = (rise if change[column] > 0 else -rise) / delta
    return effects.mean(axis=0), np.abs(effects).mean(axis=0), effects.std(axis=0, ddof=1)


def ks_distance(sample, everything):
    """The largest gap between the empirical distribution functions, taken at every value."""
    points = np.sort(everything)
    inside = np.sort(sample)
    below_inside = np.searchsorted(inside, points, side="right") / len(inside)
    below_all = np.searchsorted(np.sort(everything), points, side="right") / len(everything)
    return np.max(np.abs(below_inside - below_all))


def pawn_reference(x, y, slices):
    """PAWN_min, _mean, _median, _max and _cv of each column of x, as Pianosi and Wagener define
    them for a generic sample: each column cut at its quantiles s/S (linear interpolation between
    the order statistics at (n - 1) s / S), [q_s, q_s+1) with the last interval closed, and the
    KS distance of y in each interval that holds a point from all of y."""
    x = np.asarray(x, dtype=np.float64)
    y = np.asarray(y, dtype=np.float64)
    n = len(y)
    result = []
    for column in x.T:
        ordered = np.sort(column)
        edges = []
        for s in range(slices + 1):
            h = (n - 1) * s / slices
            lo = math.floor(h)
            fraction = h - lo
            edges.append(ordered[lo] if fraction == 0
                         else ordered[lo] + fraction * (ordered[lo + 1] - ordered[lo]))
        distances = []
        for s in range(slices):
            last = s == slices - 1
            inside = (column >= edges[s]) & ((column <= edges[s + 1]) if last
                                             else (column < edges[s + 1]))
            if inside.any():
                distances.append(ks_distance(y[inside], y))
        d = np.array(distances)
        cv = d.std() / d.mean() if d.mean() > 0 else 0.0
        result.append((d.min(), d.mean(), np.median(d), d.max(), cv))
    return result


PAWN_INDICES = ["PAWN_min", "PAWN_mean", "PAWN_median", "PAWN_max", "PAWN_cv"]


# ---- test functions on the unit cube ------------------------------------------------------------

def ishigami(u, a=7.0, b=0.1):
    x = np.pi * (2 * u - 1)
    return np.sin(x[:, 0]) + a * np.sin(x[:, 1]) ** 2 + b * x[:, 2] ** 4 * np.sin(x[:, 0])


def ishigami_indices(a=7.0, b=0.1):
    v1 = 0.5 * (1 + b * np.pi ** 4 / 5) ** 2
    v2 = a ** 2 / 8
    v13 = 8 * b ** 2 * np.pi ** 8 / 225
    v = v1 + v2 + v13
    return (np.array([v1, v2, 0]) / v, np.array([v1 + v13, v2, v13]) / v,
            {(0, 1): 0.0, (0, 2): v13 / v, (1, 2): 0.0})


G_A = np.array([0.0, 1.0, 4.5, 9.0])


def g_function(u):
    return np.prod((np.abs(4 * u - 2) + G_A) / (1 + G_A), axis=1)


def g_indices():
    vi = 1 / (3 * (1 + G_A) ** 2)
    v = np.prod(1 + vi) - 1
    st = np.array([vi[i] * np.prod(np.delete(1 + vi, i)) for i in range(len(G_A))]) / v
    s2 = {(j, l): vi[j] * vi[l] / v for j in range(len(G_A)) for l in range(j + 1, len(G_A))}
    return vi / v, st, s2


# ---- designs and sweeps -------------------------------------------------------------------------

def make_design(sim, tmp_path, method, k, n, *extra):
    """The program's design of `method` over the first k parameters, each over 0:1, as an array
    of unit-cube points."""
    path = tmp_path / f"{method}-design.csv"
    ranges = [a for p in PARAMS[:k] for a in (f"--{p}", "0:1")]
    status, _, err = sim("design", method, *ranges, "--n", n, *extra, "--out", path)
    assert status == 0, err
    header, rows = read_csv(path.read_text())
    assert header == PARAMS[:k]
    return np.array([[float(c) for c in row] for row in rows])


def write_sweep(path, u, y, status=None, value="y"):
    """A design sweep as `sweep --design` writes it: point, the five parameters, seed, status and
    the value column, numbers in shortest round-trip form."""
    k = u.shape[1]
    status = status if status is not None else ["ok"] * len(y)
    lines = [",".join(["point", *PARAMS, "seed", "status", value])]
    for i, (row, v, s) in enumerate(zip(u, y, status)):
        params = [repr(float(row[j])) if j < k else repr(DEFAULTS[p])
                  for j, p in enumerate(PARAMS)]
        lines.append(",".join([str(i + 1), *params, "1", s, repr(float(v))]))
    path.write_text("\n".join(lines) + "\n")
    return path


def analyze_csv(sim, sweep, *args):
    """orlimar-sim analyze's --out table as {(n, index, parameter, parameter2): (estimate, conf)}."""
    out = sweep.with_name(sweep.stem + "-indices.csv")
    status, stdout, err = sim("analyze", sweep, "--out", out, *args)
    assert status == 0, err
    header, rows = read_csv(out.read_text())
    assert header == ["n", "index", "parameter", "parameter2", "estimate", "conf"]
    table = {}
    for n, index, p, p2, estimate, conf in rows:
        table[int(n), index, p, p2] = (float(estimate), float(conf) if conf else None)
    return table, stdout


def last_n(table):
    return max(key[0] for key in table)


def assert_close(actual, expected, tolerance=1e-12):
    assert abs(actual - expected) <= tolerance * max(1.0, abs(expected)), (actual, expected)


# ---- tests --------------------------------------------------------------------------------------

@pytest.mark.parametrize("name, function, k", [("ishigami", ishigami, 3), ("g", g_function, 4)])
def test_sobol_indices_match_the_formulas(sim, tmp_path, name, function, k):
    u = make_design(sim, tmp_path, "saltelli", k, 64, "--seed", 3)
    y = function(u)
    table, _ = analyze_csv(sim, write_sweep(tmp_path / f"{name}.csv", u, y), "--method", "sobol",
                           "--value", "y", "--seed", 1)
    n = last_n(table)
    assert n == 64
    s1, st, s2 = sobol_reference(y, k)
    for j in range(k):
        assert_close(table[n, "S1", PARAMS[j], ""][0], s1[j])
        assert_close(table[n, "ST", PARAMS[j], ""][0], st[j])
    for (j, l), value in s2.items():
        assert_close(table[n, "S2", PARAMS[j], PARAMS[l]][0], value)
    # The convergence steps are the same estimators on the first N/8, N/4, N/2 base points.
    assert sorted({key[0] for key in table}) == [8, 16, 32, 64]
    rows = 2 * k + 2
    for m in (8, 16, 32):
        s1, st, _ = sobol_reference(y[:m * rows], k)
        for j in range(k):
            assert_close(table[m, "S1", PARAMS[j], ""][0], s1[j])
            assert_close(table[m, "ST", PARAMS[j], ""][0], st[j])


@pytest.mark.parametrize("name, function, k, indices",
                         [("ishigami", ishigami, 3, ishigami_indices),
                          ("g", g_function, 4, g_indices)])
def test_analytic_indices_lie_within_the_intervals(sim, tmp_path, name, function, k, indices):
    # 99.9% intervals: each index misses with a chance of 1 in 1000.
    u = make_design(sim, tmp_path, "saltelli", k, 2 ** 13, "--seed", 11)
    table, _ = analyze_csv(sim, write_sweep(tmp_path / f"{name}.csv", u, function(u)),
                           "--method", "sobol", "--value", "y", "--seed", 5, "--conf", "0.999")
    n = last_n(table)
    s1, st, s2 = indices()
    for j in range(k):
        for index, exact in (("S1", s1[j]), ("ST", st[j])):
            estimate, conf = table[n, index, PARAMS[j], ""]
            assert 0 < conf < 0.1, (index, j, conf)
            assert abs(estimate - exact) <= conf, (index, PARAMS[j], estimate, exact, conf)
    for (j, l), exact in s2.items():
        estimate, conf = table[n, "S2", PARAMS[j], PARAMS[l]]
        assert abs(estimate - exact) <= conf, ("S2", j, l, estimate, exact, conf)


def test_morris_effects_match_the_formulas(sim, tmp_path):
    k = 4
    u = make_design(sim, tmp_path, "morris", k, 40, "--seed", 9, "--levels", 6)
    y = g_function(u)
    ranges = [a for p in PARAMS[:k] for a in (f"--{p}", "0:1")]
    table, stdout = analyze_csv(sim, write_sweep(tmp_path / "g.csv", u, y), "--method", "morris",
                                "--levels", 6, *ranges, "--value", "y", "--seed", 2)
    mu, mu_star, sigma = morris_reference(u, y, k, 6)
    assert last_n(table) == 40
    for j in range(k):
        assert_close(table[40, "mu", PARAMS[j], ""][0], mu[j])
        assert table[40, "mu", PARAMS[j], ""][1] is None
        assert_close(table[40, "mu_star", PARAMS[j], ""][0], mu_star[j])
        assert table[40, "mu_star", PARAMS[j], ""][1] > 0
        assert_close(table[40, "sigma", PARAMS[j], ""][0], sigma[j])
    # G's parameters matter in the order of their a: 0, 1, 4.5, 9.
    assert list(np.argsort(-mu_star)) == [0, 1, 2, 3]
    mu, mu_star, sigma = morris_reference(u[:20 * (k + 1)], y[:20 * (k + 1)], k, 6)
    assert_close(table[20, "mu_star", "k1", ""][0], mu_star[0])
    assert "mu_star" in stdout and "40 of 40 trajectories kept" in stdout


def test_a_first_order_design_gives_nearly_the_second_orders_s1_and_st(sim, tmp_path):
    second = make_design(sim, tmp_path, "saltelli", 3, 32, "--seed", 4)
    first = make_design(sim, tmp_path, "saltelli", 3, 32, "--seed", 4, "--order", 1)
    blocks = second.reshape(32, 8, 3)
    assert np.array_equal(first, np.r_[blocks[:, [0, 1, 2, 3, 7]].reshape(-1, 3)])
    columns = orlimar.design("saltelli", k1=(0, 1), k2=(0, 1), alpha=(0, 1), n=32, seed=4, order=1)
    assert np.array_equal(first, np.column_stack([columns[p] for p in PARAMS[:3]]))
    full, _ = analyze_csv(sim, write_sweep(tmp_path / "second.csv", second, ishigami(second)),
                          "--method", "sobol", "--value", "y", "--seed", 2)
    part, _ = analyze_csv(sim, write_sweep(tmp_path / "first.csv", first, ishigami(first)),
                          "--method", "sobol", "--order", 1, "--value", "y", "--seed", 2)
    assert {key for key in part} == {key for key in full if key[1] != "S2"}
    # Each layout is normalised over its own rows: the two differ by O(1/N), well within the
    # intervals.
    for key, (estimate, conf) in part.items():
        assert abs(estimate - full[key][0]) < 0.5 * full[key][1]
    s1, st, _ = sobol_reference(ishigami(first), 3, second_order=False)
    for j in range(3):
        assert_close(part[32, "S1", PARAMS[j], ""][0], s1[j])
        assert_close(part[32, "ST", PARAMS[j], ""][0], st[j])


def test_pawn_on_an_lhs_sweep_matches_the_definition(sim, tmp_path):
    u = make_design(sim, tmp_path, "lhs", 3, 300, "--seed", 7)
    y = ishigami(u)
    sweep = write_sweep(tmp_path / "lhs.csv", u, y)
    for slices in (10, 7):
        table, stdout = analyze_csv(sim, sweep, "--method", "pawn", "--slices", slices,
                                    "--value", "y", "--seed", 1)
        assert sorted({key[0] for key in table}) == [37, 75, 150, 300]
        for n in (37, 300):
            reference = pawn_reference(u[:n], y[:n], slices)
            for j in range(3):
                for index, expected in zip(PAWN_INDICES, reference[j]):
                    estimate, conf = table[n, index, PARAMS[j], ""]
                    assert_close(estimate, expected)
                    assert conf > 0
        assert f"PAWN indices ({slices} slices)" in stdout and "300 of 300 points kept" in stdout
    # x3 acts only together with x1: alone it moves y's distribution least.
    medians = [table[300, "PAWN_median", p, ""][0] for p in PARAMS[:3]]
    assert medians[2] < medians[0] and medians[2] < medians[1]
    via_python = orlimar.analyze(sweep, method="pawn", slices=7, value="y", seed=1)
    assert np.array_equal(via_python["estimate"],
                          [table[int(n), i, p, ""][0] for n, i, p in
                           zip(via_python["n"], via_python["index"], via_python["parameter"])])


def test_faults_and_regimes_are_values(sim, tmp_path):
    u = make_design(sim, tmp_path, "lhs", 2, 120, "--seed", 3)
    clusters = np.floor(3 * u[:, 0] + u[:, 1])
    status = ["Gleitkommaüberlauf" if x > 0.8 else "ok" for x in u[:, 0]]
    sweep = write_sweep(tmp_path / "faulty.csv", u, clusters, status, value="clusters")
    # The fault itself is the value: no refusal, and k1 alone decides it.
    table, stdout = analyze_csv(sim, sweep, "--method", "pawn", "--value", "faulted",
                                "--seed", 1)
    faulted = np.array([s != "ok" for s in status], dtype=float)
    reference = pawn_reference(u, faulted, 10)
    for j in range(2):
        for index, expected in zip(PAWN_INDICES, reference[j]):
            assert_close(table[120, index, PARAMS[j], ""][0], expected)
    assert table[120, "PAWN_max", "k1", ""][0] > 0.5 > table[120, "PAWN_max", "k2", ""][0]
    assert "120 of 120 points kept" in stdout

    # clusters>1 is the analysis of a 0/1 column made by hand, faulted runs refused alike.
    header, rows = read_csv(sweep.read_text())
    columns = {name: [row[i] for row in rows] for i, name in enumerate(header)}
    columns = {name: (np.array(cells) if name == "status" else np.array(cells, dtype=float))
               for name, cells in columns.items()}
    columns["many"] = (columns["clusters"] > 1).astype(float)
    compared = orlimar.analyze(columns, method="pawn", value="clusters>1", seed=2, faulted="drop")
    by_hand = orlimar.analyze(columns, method="pawn", value="many", seed=2, faulted="drop")
    assert compared.keys() == by_hand.keys()
    for key in compared:
        assert np.array_equal(compared[key], by_hand[key]), key
    for text in ("clusters >= 2", "clusters!=0"):
        assert orlimar.analyze(columns, method="pawn", value=text, seed=2,
                               faulted="drop")["estimate"].shape == by_hand["estimate"].shape
    with pytest.raises(ValueError, match="rows faulted"):
        orlimar.analyze(columns, method="pawn", value="clusters>1")
    # A grid: the same columns without their point numbers.
    del columns["point"]
    grid = orlimar.analyze(columns, value="faulted", seed=1)
    assert set(grid["index"]) == set(PAWN_INDICES)


@pytest.mark.parametrize("args, kwargs, message", [
    (["--value", "clusters=>1"], {"value": "clusters=>1"},
     "'clusters=>1' is not COLUMN OP NUMBER with OP one of <, >, <=, >=, ==, !="),
    (["--method", "pawn", "--slices", 0], {"method": "pawn", "slices": 0},
     "slices: '0' must be at least 1"),
    (["--method", "sobol", "--order", 3], {"method": "sobol", "order": 3},
     "order: '3' is out of range (1 to 2)"),
    (["--method", "pawn", "--slices", 9], {"method": "pawn", "slices": 9},
     "8 of 8 points kept: PAWN with 9 slices needs at least 9 points"),
    (["--method", "pawn", "--order", 1], {"method": "pawn", "order": 1},
     "order: only sobol has an order"),
])
def test_bad_pawn_and_order_input_is_one_line_in_both(sim, tmp_path, args, kwargs, message):
    u = make_design(sim, tmp_path, "lhs", 2, 8, "--seed", 1)
    sweep = write_sweep(tmp_path / "s.csv", u, u[:, 0], value="clusters")
    out = tmp_path / "out.csv"
    code, stdout, err = sim("analyze", sweep, *args, "--out", out)
    assert code == 2 and stdout == "" and err.count("\n") == 1, err
    assert message in err
    assert not out.exists()
    with pytest.raises(ValueError) as raised:
        orlimar.analyze(sweep, **kwargs)
    assert message in str(raised.value)


def test_design_has_the_commands_points_rules_and_messages(sim, tmp_path):
    for method, extra, kwargs in [("lhs", ("--seed", 5), {"seed": 5}),
                                  ("sobol", ("--skip", 1), {"skip": 1}),
                                  ("morris", ("--seed", 2, "--levels", 6), {"seed": 2, "levels": 6}),
                                  ("saltelli", ("--order", 1), {"order": 1})]:
        cli = make_design(sim, tmp_path, method, 2, 8, *extra)
        columns = orlimar.design(method, k1=(0, 1), k2=(0, 1), n=8, **kwargs)
        assert list(columns) == ["k1", "k2"]
        assert np.array_equal(np.c_[columns["k1"], columns["k2"]], cli), method
    for kwargs, message in [({"order": 3}, "order: '3' is out of range (1 to 2)"),
                            ({"levels": 4}, "levels: only morris has levels"),
                            ({"n": 0}, "n: '0' must be at least 1")]:
        with pytest.raises(ValueError, match=message.replace("(", r"\(").replace(")", r"\)")):
            orlimar.design("saltelli", **{"k1": (0, 1), "n": 4, **kwargs})
    with pytest.raises(ValueError, match="give a range"):
        orlimar.design("lhs", n=4, seed=1)
    with pytest.raises(ValueError, match="^method"):
        orlimar.design("halton", k1=(0, 1), n=4)
    swept = orlimar.sweep(design=orlimar.design("lhs", k1=(0.1, 0.3), n=3, seed=1), steps=10,
                          seeds=1)
    assert list(swept["point"]) == [1, 2, 3]


def test_intervals_repeat_with_a_seed_and_follow_the_level(sim, tmp_path):
    u = make_design(sim, tmp_path, "saltelli", 3, 32, "--seed", 4)
    sweep = write_sweep(tmp_path / "i.csv", u, ishigami(u))
    args = ("--method", "sobol", "--value", "y")
    first, _ = analyze_csv(sim, sweep, *args, "--seed", 8)
    again, _ = analyze_csv(sim, sweep, *args, "--seed", 8)
    other, _ = analyze_csv(sim, sweep, *args, "--seed", 9)
    wider, _ = analyze_csv(sim, sweep, *args, "--seed", 8, "--conf", "0.99")
    assert first == again
    key = (32, "ST", "k1", "")
    assert other[key][0] == first[key][0] and other[key][1] != first[key][1]
    # The same resamples, a wider multiple of their spread.
    z95, z99 = NormalDist().inv_cdf(0.975), NormalDist().inv_cdf(0.995)
    assert_close(wider[key][1] / first[key][1], z99 / z95)


# A sweep with runs that faulted (their max the state before the fault, 3e305) and an ok run whose
# value is not finite.
def faulted_sweep(sim, tmp_path):
    k = 3
    u = make_design(sim, tmp_path, "saltelli", k, 16, "--seed", 6)
    y = ishigami(u)
    status = ["ok"] * len(y)
    for row in (9, 10, 75):  # base points 2 and 10
        status[row] = "Gleitkommaüberlauf"
        y[row] = 3e305
    y[123] = np.inf  # base point 16
    return u, y, status, write_sweep(tmp_path / "faulted.csv", u, y, status)


def test_faulted_runs_are_refused_or_drop_their_whole_block(sim, tmp_path):
    u, y, status, sweep = faulted_sweep(sim, tmp_path)
    code, out, err = sim("analyze", sweep, "--method", "sobol", "--value", "y",
                         "--out", tmp_path / "no.csv")
    assert code == 2 and out == ""
    assert err.count("\n") == 1
    assert "3 of 128 rows faulted and 1 ok row has no finite value (points 10, 11, 76, 124)" \
        in err, err
    assert "--faulted drop" in err
    assert not (tmp_path / "no.csv").exists()

    table, stdout = analyze_csv(sim, sweep, "--method", "sobol", "--value", "y", "--seed", 1,
                                "--faulted", "drop")
    assert "13 of 16 base points kept (3 left out" in stdout
    kept = [b for b in range(16) if b not in (1, 9, 15)]
    rows = np.concatenate([np.arange(b * 8, b * 8 + 8) for b in kept])
    s1, st, s2 = sobol_reference(y[rows], 3)
    assert last_n(table) == 13
    for j in range(3):
        assert_close(table[13, "S1", PARAMS[j], ""][0], s1[j])
        assert_close(table[13, "ST", PARAMS[j], ""][0], st[j])
    assert all(math.isfinite(e) and (c is None or math.isfinite(c)) for e, c in table.values())


def test_morris_drops_the_trajectories_holding_a_fault(sim, tmp_path):
    k = 3
    u = make_design(sim, tmp_path, "morris", k, 10, "--seed", 1)
    y = ishigami(u)
    status = ["ok"] * len(y)
    status[5] = "Gleitkommadivision durch Null"  # trajectory 2
    ranges = [a for p in PARAMS[:k] for a in (f"--{p}", "0:1")]
    table, stdout = analyze_csv(sim, write_sweep(tmp_path / "m.csv", u, y, status), "--method",
                                "morris", *ranges, "--value", "y", "--seed", 1, "--faulted",
                                "drop")
    assert "9 of 10 trajectories kept" in stdout
    keep = np.r_[0:4, 8:40]
    _, mu_star, _ = morris_reference(u[keep], y[keep], k, 4)
    assert_close(table[9, "mu_star", "k2", ""][0], mu_star[1])


def test_python_gives_the_table_the_cli_writes(sim, tmp_path):
    u = make_design(sim, tmp_path, "saltelli", 3, 16, "--seed", 2)
    y = ishigami(u)
    sweep = write_sweep(tmp_path / "i.csv", u, y)
    cli, _ = analyze_csv(sim, sweep, "--method", "sobol", "--value", "y", "--seed", 3)

    def as_table(result):
        assert list(result) == ["n", "index", "parameter", "parameter2", "estimate", "conf"]
        assert result["n"].dtype == np.int64 and result["estimate"].dtype == np.float64
        table = {}
        for n, index, p, p2, e, c in zip(*result.values()):
            table[int(n), index, p, p2 or ""] = (float(e), None if math.isnan(c) else float(c))
        return table

    from_file = orlimar.analyze(str(sweep), method="sobol", value="y", seed=3)
    assert as_table(from_file) == cli
    header, rows = read_csv(sweep.read_text())
    columns = {name: [row[i] for row in rows] for i, name in enumerate(header)}
    columns = {name: (np.array(cells) if name == "status" else np.array(cells, dtype=float))
               for name, cells in columns.items()}
    assert as_table(orlimar.analyze(columns, method="sobol", value="y", seed=3)) == cli
    assert set(from_file["parameter2"]) == {None, "k2", "alpha"}


def test_python_analyzes_a_model_sweep_of_a_recorded_design(sim, tmp_path):
    design = tmp_path / "morris.csv"
    status, _, err = sim("design", "morris", "--k1", "0.1:0.3", "--alpha", "0.2:0.4", "--n", 4,
                         "--seed", 1, "--out", design)
    assert status == 0, err
    sweep = tmp_path / "sweep.csv"
    status, _, err = sim("sweep", "--design", design, "--steps", 2000, "--seeds", "1..2",
                         "--out", sweep)
    assert status == 0, err
    result = orlimar.analyze(sweep, value="max", seed=1)
    assert set(result["index"]) == {"mu", "mu_star", "sigma"}
    assert result["n"][-1] == 4
    # The same columns from Python's own sweep have no record: the method has to be said.
    read = np.genfromtxt(design, delimiter=",", names=True)
    columns = orlimar.sweep(design={"k1": read["k1"], "alpha": read["alpha"]}, steps=2000,
                            seeds=range(1, 3))
    with pytest.raises(ValueError, match="give method='sobol'"):
        orlimar.analyze(columns, value="max")
    again = orlimar.analyze(columns, value="max", seed=1, method="morris", levels=4,
                            ranges={"k1": (0.1, 0.3), "alpha": (0.2, 0.4)})
    assert np.array_equal(again["estimate"], result["estimate"])


def test_a_sweep_changed_since_it_was_written_is_said_so_or_refused(sim, tmp_path):
    grid = tmp_path / "grid.csv"
    status, _, err = sim("sweep", "--k1", "0.1:0.4:0.1", "--alpha", "0.2,0.4", "--seeds", "1..2",
                         "--steps", 2000, "--out", grid)
    assert status == 0, err
    lines = grid.read_text().splitlines(keepends=True)
    sidecar = (tmp_path / "grid.csv.json").read_text()

    def edited(name, rows):
        path = tmp_path / name
        path.write_text("".join(rows))
        (tmp_path / (name + ".json")).write_text(sidecar)
        return path

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        orlimar.analyze(grid, value="max", slices=2, seed=1)  # as written: nothing to say
    left_out = edited("left-out.csv", lines[:3] + lines[5:])
    with pytest.warns(UserWarning, match="no longer has the SHA-256 its sidecar records"):
        result = orlimar.analyze(left_out, value="max", slices=2, seed=1)
    assert result["n"][-1] == 7
    moved = edited("moved.csv", lines[:1] + lines[3:5] + lines[1:3] + lines[5:])
    with pytest.raises(ValueError, match="rows out of point order: k1=0.1, alpha=0.2 "):
        orlimar.analyze(moved, value="max", slices=2, seed=1)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"method": "sobol", "value": "nothing"}, ValueError, "has no column 'nothing'"),
    ({"method": "fast"}, ValueError, "^method"),
    ({"method": "sobol", "reduce": "mode"}, ValueError, "^reduce"),
    ({"method": "sobol", "conf": 1.5}, ValueError, "^conf"),
    ({"method": "sobol", "resamples": 1}, ValueError, "^resamples"),
    ({"method": "sobol", "faulted": "keep"}, ValueError, "^faulted"),
    ({"method": "morris"}, ValueError, "morris needs the range"),
    ({"method": "morris", "ranges": {"k9": (0, 1)}}, ValueError, "^ranges"),
    ({"method": "sobol", "seed": -1}, ValueError, "^seed"),
    # Half of it past 0.5 rounds to 1: no finite interval.
    ({"method": "sobol", "conf": 0.9999999999999999}, ValueError, "too close to 1"),
])
def test_bad_arguments_name_the_argument(sim, tmp_path, kwargs, error, text):
    u = make_design(sim, tmp_path, "saltelli", 2, 4, "--seed", 1)
    sweep = write_sweep(tmp_path / "s.csv", u, ishigami(np.c_[u, u[:, :1]]))
    with pytest.raises(error, match=text):
        orlimar.analyze(sweep, **{"value": "y", **kwargs})


def test_a_census_is_not_taken_for_a_sweep(sim, tmp_path):
    census = tmp_path / "census.csv"
    status, _, err = sim("basins", "--k1", "0.3,0.5", "--starts", 3, "--steps", 2000,
                         "--out", census)
    assert status == 0, err
    os.remove(str(census) + ".json")  # without the record that says so
    text = re.escape("is a census (its rows are classes of starts, as basins writes them), "
                     "not a sweep")
    with pytest.raises(ValueError, match=f"census.csv {text}"):
        orlimar.analyze(census, method="pawn", slices=2)
    columns = orlimar.basins(k1=[0.3, 0.5], starts=3, steps=2000)
    with pytest.raises(ValueError, match=f"^sweep {text}"):
        orlimar.analyze(columns, method="pawn", slices=2)


def test_a_sweep_that_is_not_a_file_or_columns_is_named(tmp_path):
    with pytest.raises(TypeError, match="^sweep: expected a file name or a mapping"):
        orlimar.analyze(b"s.csv", value="max")
    fifo = tmp_path / "f.csv"
    os.mkfifo(fifo)  # never waited on
    with pytest.raises(ValueError, match="cannot be read: it is a FIFO, not a regular file"):
        orlimar.analyze(fifo, value="max", method="sobol")


def test_a_design_by_distributions_is_the_commands_recorded_and_analyzed(sim, tmp_path):
    dist = {"k1": "truncnorm:0.1:0.3:0.2:0.05", "growth": "lognormal:0.7:0.05"}
    design = tmp_path / "d.csv"
    status, _, err = sim("design", "lhs", "--alpha", "0.2:0.4", "--n", 40, "--seed", 3,
                         *[a for name, text in dist.items() for a in ("--dist", f"{name}={text}")],
                         "--out", design)
    assert status == 0, err
    columns = orlimar.design("lhs", alpha=(0.2, 0.4), n=40, seed=3, dist=dist)
    read = np.genfromtxt(design, delimiter=",", names=True)
    for name in ("k1", "alpha", "growth"):
        assert np.array_equal(columns[name], read[name]), name
    assert 0.1 <= read["k1"].min() and read["k1"].max() <= 0.3
    sweep = tmp_path / "sweep.csv"
    status, _, err = sim("sweep", "--design", design, "--steps", 200, "--seeds", "1",
                         "--out", sweep)
    assert status == 0, err
    sidecar = next(p for p in tmp_path.iterdir() if p.name.startswith("sweep.csv") and p != sweep)
    assert '"distributions"' in sidecar.read_text()
    result = orlimar.analyze(sweep, value="max", method="delta", seed=1)
    assert set(result["parameter"]) == {"k1", "alpha", "growth"}


@pytest.mark.parametrize("args, message", [
    (["--dist", "growth=normal:1:0"], "design: --dist growth: the SD of normal:MEAN:SD must be above 0"),
    (["--dist", "growth=truncnorm:2:1:0:1"], "design: --dist growth: LO must be below HI"),
    (["--dist", "growth=triangular:0:3:1"], "design: --dist growth: MODE must lie from LO to HI"),
    (["--dist", "growth=gamma:1:1"], "is not normal:MEAN:SD"),
    (["--dist", "speed=normal:0:1"], "design: --dist: 'speed' is not a parameter"),
    (["--growth", "0:1", "--dist", "growth=normal:0:1"], "--growth: give a range or a distribution"),
])
def test_bad_distributions_are_one_line_in_both(sim, tmp_path, args, message):
    out = tmp_path / "d.csv"
    code, stdout, err = sim("design", "lhs", "--n", 4, "--seed", 1, *args, "--out", out)
    assert code == 2 and stdout == "" and err.count("\n") == 1, err
    assert message in err, err
    assert not out.exists()
    kwargs = {"dist": {}}
    for option, value in zip(args[::2], args[1::2]):
        if option == "--dist":
            name, text = value.split("=", 1)
            kwargs["dist"][name] = text
        else:
            kwargs[option[2:]] = tuple(float(v) for v in value.split(":"))
    python_message = message.replace("--dist growth", "dist['growth']").replace(
        "--dist", "dist").replace("--growth", "growth")
    with pytest.raises(ValueError) as raised:
        orlimar.design("lhs", n=4, seed=1, **kwargs)
    assert python_message in str(raised.value)

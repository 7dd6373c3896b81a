import numpy as np
import orlimar
import pytest
from conftest import read_csv, same_bits


def test_jacobian_matches_differences_of_run():
    state = orlimar.run(seed=4, steps=0).populations[0]
    params = {"k1": 0.5, "alpha": 0.2}
    jacobian = orlimar.jacobian(state, **params)
    assert jacobian.shape == (24, 24) and jacobian.dtype == np.float64
    h = 1e-7
    for k in (0, 13):
        up, down = state.copy(), state.copy()
        up[k] += h
        down[k] -= h
        step = lambda s: orlimar.run(init=s, steps=1, **params).populations[1]
        column = (step(up) - step(down)) / (up[k] - down[k])
        assert np.allclose(column, jacobian[:, k], rtol=1e-6, atol=1e-9)


def test_jacobian_refuses_a_bad_state():
    with pytest.raises(ValueError, match="state"):
        orlimar.jacobian([0.1] * 23)


def test_modes_are_the_commands_columns(sim):
    result = orlimar.modes(k1=[0.1, 0.2, 0.3], growth=[0.0, 2.0], jobs=2)
    status, out, err = sim("modes", "--k1", "0.1,0.2,0.3", "--growth", "0,2")
    assert status == 0, err
    header, rows = read_csv(out)
    column = {name: [row[i] for row in rows] for i, name in enumerate(header)}
    assert result["homogeneous"].tolist() == column["homogeneous"]
    assert same_bits(result["k1"], [float(c) for c in column["k1"]])
    found = result["homogeneous"] == "found"
    predicted = result["predicted_clusters"]
    assert np.isnan(predicted[~found]).all()
    assert predicted[found].tolist() == [int(c) for c in column["predicted_clusters"] if c]
    assert same_bits(result["growth"][found, 2],
                     [float(row[header.index("growth2")]) for row in rows if row[5] == "found"])
    leading = result["eigenvalues"][found, 0]
    assert same_bits(leading.real,
                     [float(row[header.index("lambda0_re")]) for row in rows if row[5] == "found"])
    assert result["eigenvalue_modes"][~found].tolist() == [[-1] * 24] * int((~found).sum())
    assert result["state"].shape == (6, 24)

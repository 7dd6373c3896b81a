import io

import numpy as np
import orlimar
import pytest


def test_basins_gives_the_runners_table(sim):
    pandas = pytest.importorskip("pandas")
    result = orlimar.basins(k1=[0.80, 0.84, 0.9], starts=12, jobs=3)
    status, out, _ = sim("basins", "--k1", "0.80,0.84,0.9", "--starts", 12)
    assert status == 0
    table = pandas.read_csv(io.StringIO(out), float_precision="round_trip",
                            keep_default_na=False, na_values=[""])
    assert list(result) == list(table.columns)
    pandas.testing.assert_frame_equal(pandas.DataFrame(result), table, check_dtype=False,
                                      check_exact=True)
    # The fixed point with a rounding cycle and the 2-cycle, from seed 1.
    first = (result["first_seed"] == 1) & (result["status"] == "ok")
    assert result["visible_period"][first].tolist() == [1, 2]
    for k1 in (0.80, 0.84, 0.9):
        assert result["starts"][result["k1"] == k1].sum() == 12
    # Every settled class has its cycle's multiplier, stable when below 1 + 1e-9; no other has.
    settled = result["status"] == "ok"
    assert np.all(np.isfinite(result["multiplier"][settled]))
    assert np.all(np.isnan(result["multiplier"][~settled]))
    assert result["stable"][settled].tolist() == \
        (result["multiplier"][settled] < 1 + 1e-9).astype(int).tolist()


@pytest.mark.parametrize("kwargs, error, message", [
    ({"k1": 0.8}, ValueError, "starts: give the seeded starts"),
    ({"k1": 0.8, "starts": 0}, ValueError, "starts: "),
    ({"k1": 0.8, "starts": 2, "period_tol": 1.5}, ValueError, "period_tol: "),
    ({"k1": np.linspace(0, 1, 2000), "k2": np.linspace(0, 1, 2000), "starts": 2}, ValueError,
     "grid points"),
])
def test_bad_arguments_are_named(kwargs, error, message):
    with pytest.raises(error, match=message):
        orlimar.basins(**kwargs)

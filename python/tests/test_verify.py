import os
import pathlib
import signal
import threading

import orlimar
import pytest

# Small files of each kind the command writes, the scan refined so that its boundaries are
# bisected again too.
MADE = {
    "sweep": ["sweep", "--k1", "0.1,0.2", "--alpha", "0.3,0.5", "--seeds", "1..2", "--steps", 3000],
    "scan": ["scan", "--k1", "0.8,0.83,0.86", "--steps", 9000, "--refine", "1e-3"],
    "census": ["basins", "--k1", "0.2,0.8", "--starts", 8, "--steps", 3000],
}


@pytest.fixture(scope="module")
def made(sim, tmp_path_factory):
    folder = tmp_path_factory.mktemp("verify")
    files = {}
    for kind, args in MADE.items():
        path = folder / f"{kind}.csv"
        status, _, err = sim(*args, "--jobs", 2, "--out", path)
        assert status == 0, err
        files[kind] = path
    return files


def last_digit_changed(text, row):
    lines = text.split("\n")
    line = lines[row]
    lines[row] = line[:-1] + ("2" if line[-1] == "1" else "1")
    return "\n".join(lines)


def row_dropped(text, row):
    lines = text.split("\n")
    del lines[row]
    return "\n".join(lines)


def expect_same_verdict(sim, path, *args, **kwargs):
    """orlimar.verify and orlimar-sim verify on the same file: the same verdict and message."""
    result = orlimar.verify(path, **kwargs)
    status, out, err = sim("verify", path, *args)
    if result.ok:
        assert (status, out, err) == (0, result.message + "\n", "")
    else:
        assert (status, out, err) == (1, "", "orlimar-sim: " + result.message + "\n")
    return result


@pytest.mark.parametrize("kind", MADE)
def test_a_good_file_matches_as_the_command_says(sim, made, kind):
    result = expect_same_verdict(sim, made[kind], "--jobs", 3, jobs=3)
    assert result.ok and result.message.endswith(", all match")
    assert result.rerun == result.rows > 0
    assert (result.file, result.line, result.column) == (None, None, None)
    # Some rows chosen at random: a sweep's message says how many whichever they are.
    some = orlimar.verify(str(made[kind]), rows=2)
    assert some.ok
    if kind == "sweep":
        assert some.message == f"{made[kind]}: 2 of {result.rows} rows re-run, all match"


@pytest.mark.parametrize("kind", MADE)
@pytest.mark.parametrize("damage, row", [(last_digit_changed, 3), (row_dropped, 2)])
def test_a_damaged_file_gets_the_commands_message(sim, made, kind, damage, row):
    path = made[kind]
    original = path.read_bytes()
    try:
        path.write_text(damage(original.decode(), row))
        result = expect_same_verdict(sim, path)
        assert not result.ok
        if damage is last_digit_changed:
            # The number changed is named by its row and column (a scan's rows end with the
            # Lyapunov exponent, a census's with whether the class is stable, a sweep's with p23).
            last = {"scan": "lyapunov", "census": "stable"}.get(kind, "p23")
            assert (result.file, result.line, result.column) == (str(path), row, last)
            assert f"row {row} does not match: {last} is " in result.message
    finally:
        path.write_bytes(original)


def test_a_damaged_boundaries_file_is_named(sim, made):
    boundaries = made["scan"].with_name("scan.boundaries.csv")
    original = boundaries.read_bytes()
    try:
        boundaries.write_text(last_digit_changed(original.decode(), 1))
        result = expect_same_verdict(sim, made["scan"])
        assert (result.file, result.line) == (str(boundaries), 1)
    finally:
        boundaries.write_bytes(original)


def expect_unreadable(sim, path):
    with pytest.raises(ValueError) as raised:
        orlimar.verify(path)
    assert sim("verify", path) == (2, "", f"orlimar-sim: {raised.value}\n")


def test_what_cannot_be_read_raises_the_commands_message(sim, made, tmp_path):
    (tmp_path / "lone.csv").write_text("k1\n0.1\n")
    for path in [tmp_path / "lone.csv", tmp_path / "missing.csv"]:
        expect_unreadable(sim, path)
    # A scan's boundaries missing, a FIFO (refused at once, never waited on) or a folder.
    boundaries = made["scan"].with_name("scan.boundaries.csv")
    original = boundaries.read_bytes()
    try:
        for make in [lambda: None, lambda: os.mkfifo(boundaries), boundaries.mkdir]:
            boundaries.unlink()
            make()
            expect_unreadable(sim, made["scan"])
            if boundaries.is_dir():
                boundaries.rmdir()
            boundaries.touch()
    finally:
        if boundaries.is_dir():
            boundaries.rmdir()
        boundaries.write_bytes(original)


@pytest.mark.parametrize("kwargs, error, message", [
    ({"rows": 0}, ValueError, "rows: '0' must be at least 1"),
    ({"rows": "3"}, TypeError, "rows: "),
    ({"jobs": 0}, ValueError, "jobs: '0' must be at least 1"),
])
def test_bad_arguments_are_named(made, kwargs, error, message):
    with pytest.raises(error, match=message):
        orlimar.verify(made["sweep"], **kwargs)


def test_a_verify_stops_on_keyboard_interrupt(made, tmp_path):
    # A census point of a million starts on two threads, as its edited record asks: a re-run that
    # cannot end within seconds anywhere.
    census = tmp_path / "long.csv"
    census.write_bytes(made["census"].read_bytes())
    record = made["census"].with_name("census.csv.json").read_text()
    assert '"starts": 8\n' in record
    pathlib.Path(f"{census}.json").write_text(record.replace('"starts": 8\n', '"starts": 1000000\n'))
    timer = threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            orlimar.verify(census, jobs=2)
    finally:
        timer.cancel()

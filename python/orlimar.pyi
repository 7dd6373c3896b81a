"""Orlimar's Model: population clusters on a ring of 24 cells, as NumPy arrays."""

import os
from collections.abc import Iterable, Mapping
from typing import Literal, SupportsFloat, SupportsIndex, Union

import numpy as np
import numpy.typing as npt

Real = SupportsFloat
Axis = Union[SupportsFloat, Iterable[SupportsFloat], npt.NDArray[np.floating]]
Shares = Union[Literal["uniform"], Iterable[SupportsFloat], npt.NDArray[np.floating]]

__version__: str

class FloatingPointFault(ArithmeticError):
    """A step of the model faulted; str(error) is the model's message."""

    step: int
    """The step that faulted, counted from 1; 0 for the setup."""
    result: RunResult
    """The rows taken before the fault."""

class RunResult:
    """The rows of one run; each array owns its memory."""

    @property
    def seed(self) -> int | None: ...
    @property
    def settled(self) -> int | None: ...
    @property
    def period(self) -> int | None: ...
    @property
    def visible_period(self) -> int | None: ...
    @property
    def multiplier(self) -> float | None: ...
    @property
    def stable(self) -> bool | None: ...
    @property
    def lyapunov(self) -> float | None: ...
    @property
    def steps(self) -> npt.NDArray[np.int64]: ...
    @property
    def populations(self) -> npt.NDArray[np.float64]: ...
    @property
    def attraction(self) -> npt.NDArray[np.float64] | None: ...
    @property
    def repulsion(self) -> npt.NDArray[np.float64] | None: ...
    @property
    def potential(self) -> npt.NDArray[np.float64] | None: ...
    @property
    def colors(self) -> npt.NDArray[np.int32] | None: ...

def run(
    k1: Real | None = None,
    k2: Real | None = None,
    alpha: Real | None = None,
    beta: Real | None = None,
    growth: Real | None = None,
    *,
    seed: SupportsIndex | None = None,
    init: Shares | None = None,
    steps: SupportsIndex | None = None,
    every: SupportsIndex | None = None,
    period_tol: Real | None = None,
    detail: bool = False,
    perturb: Iterable[tuple[SupportsIndex, SupportsIndex, SupportsFloat]] | None = None,
    lyapunov: SupportsIndex | None = None,
) -> RunResult:
    """One run of the model, the same numbers as `orlimar-sim run`. None stands for the
    default that help(orlimar.run) shows (seed: one from the clock)."""

def sweep(
    k1: Axis | None = None,
    k2: Axis | None = None,
    alpha: Axis | None = None,
    beta: Axis | None = None,
    growth: Axis | None = None,
    *,
    seeds: SupportsIndex | range | None = None,
    init: Shares | None = None,
    steps: SupportsIndex | None = None,
    period_tol: Real | None = None,
    jobs: SupportsIndex | None = None,
    design: Mapping[str, Axis] | npt.ArrayLike | None = None,
) -> dict[str, npt.NDArray[np.generic]]:
    """The model over a grid of parameters and seeds, or over the points of a design: the
    sweep CSV's columns. None stands for the default
    that help(orlimar.sweep) shows (jobs: one per core)."""

def analyze(
    sweep: str | os.PathLike[str] | Mapping[str, npt.ArrayLike],
    *,
    value: str | None = None,
    reduce: Literal["mean", "median"] | None = None,
    resamples: SupportsIndex | None = None,
    conf: Real | None = None,
    seed: SupportsIndex | None = None,
    faulted: Literal["refuse", "drop"] | None = None,
    method: Literal["sobol", "morris", "pawn", "delta", "rbd-fast", "rsa"] | None = None,
    levels: SupportsIndex | None = None,
    ranges: Mapping[str, tuple[Real, Real]] | None = None,
    order: Literal[1, 2] | None = None,
    slices: SupportsIndex | None = None,
    harmonics: SupportsIndex | None = None,
    bins: SupportsIndex | None = None,
) -> dict[str, npt.NDArray[np.generic]]:
    """Sensitivity indices of a design sweep (a file or columns), as `orlimar-sim analyze
    --out` writes them: n, index, parameter, parameter2, estimate, conf. None stands for the
    default that help(orlimar.analyze) shows (seed: one from the clock)."""

def design(
    method: Literal["lhs", "sobol", "random", "morris", "saltelli"],
    *,
    k1: tuple[Real, Real] | None = None,
    k2: tuple[Real, Real] | None = None,
    alpha: tuple[Real, Real] | None = None,
    beta: tuple[Real, Real] | None = None,
    growth: tuple[Real, Real] | None = None,
    n: SupportsIndex,
    seed: SupportsIndex | None = None,
    levels: SupportsIndex | None = None,
    skip: SupportsIndex | None = None,
    order: Literal[1, 2] | None = None,
    dist: dict[str, str] | None = None,
) -> dict[str, npt.NDArray[np.float64]]:
    """The points of a design, as `orlimar-sim design` makes them: one column per varied
    parameter, what sweep(design=...) takes."""

def scan(
    k1: Axis | None = None,
    k2: Axis | None = None,
    alpha: Axis | None = None,
    beta: Axis | None = None,
    growth: Axis | None = None,
    *,
    seed: SupportsIndex | None = None,
    init: Shares | None = None,
    steps: SupportsIndex | None = None,
    tail: SupportsIndex | None = None,
    period_tol: Real | None = None,
    lyapunov: SupportsIndex | None = None,
    continuation: bool = False,
    down: bool = False,
    jobs: SupportsIndex | None = None,
) -> dict[str, npt.NDArray[np.generic]]:
    """The model along one parameter (the one given a sequence), each value's cycle or tail: the
    scan CSV's columns. None stands for the default that help(orlimar.scan) shows."""

def basins(
    k1: Axis | None = None,
    k2: Axis | None = None,
    alpha: Axis | None = None,
    beta: Axis | None = None,
    growth: Axis | None = None,
    *,
    starts: SupportsIndex,
    seed: SupportsIndex | None = None,
    steps: SupportsIndex | None = None,
    period_tol: Real | None = None,
    jobs: SupportsIndex | None = None,
) -> dict[str, npt.NDArray[np.generic]]:
    """An attractor census over a grid: the census CSV's columns, one row per point and class.
    None stands for the default that help(orlimar.basins) shows."""

class VerifyResult:
    """The verdict of orlimar.verify, as orlimar-sim verify gives it."""

    @property
    def ok(self) -> bool: ...
    @property
    def message(self) -> str: ...
    @property
    def file(self) -> str | None: ...
    @property
    def line(self) -> int | None: ...
    @property
    def column(self) -> str | None: ...
    @property
    def rows(self) -> int: ...
    @property
    def rerun(self) -> int | None: ...

def verify(
    path: str | bytes | os.PathLike[str] | os.PathLike[bytes],
    *,
    rows: SupportsIndex | None = None,
    jobs: SupportsIndex | None = None,
) -> VerifyResult:
    """Re-runs rows of a results CSV from its sidecar and checks them bit for bit, as
    `orlimar-sim verify` does; a mismatch is a result (ok False), a file that cannot be read
    raises ValueError with the command's message."""

def jacobian(
    state: Shares,
    *,
    k1: Real | None = None,
    k2: Real | None = None,
    alpha: Real | None = None,
    beta: Real | None = None,
    growth: Real | None = None,
) -> npt.NDArray[np.float64]:
    """The step's exact 24 x 24 Jacobian at a state: [i, k] is dp'_i/dp_k. None stands for
    the design value."""

def modes(
    k1: Axis | None = None,
    k2: Axis | None = None,
    alpha: Axis | None = None,
    beta: Axis | None = None,
    growth: Axis | None = None,
    *,
    jobs: SupportsIndex | None = None,
) -> dict[str, npt.NDArray[np.generic]]:
    """The homogeneous state of each point of a grid, its eigenvalues, their Fourier modes,
    each mode's growth factor and the predicted clusters, as `orlimar-sim modes` computes
    them. None stands for the default that help(orlimar.modes) shows (jobs: one per core)."""

#pragma once
// One run of the model, handed out row by row.
//
// Rows are made at step 0, at every multiple of `every` and at the last step. A fault ends the
// run after the rows made before it (the faulting step's state is partial and not handed out); the
// caller reports it. Population snapshots for the chart are taken after the steps on which the
// desktop program plots (RunSchedule): 1, 1001, 2001, ... Frames for a movie -- the ring's colours
// -- are kept at step 0, every `frameEvery` steps and at the last step; a run that faults ends its
// frames with the last step before the fault (a failed step changes no colour).
//
// A perturbation (a change made by hand) STEP:CELL:VALUE replaces cell CELL's population after
// step STEP, before step STEP + 1 (step 0: after the setup), by VALUE exactly; the other cells keep
// theirs and nothing is renormalised. The row of step STEP shows the new populations (the detail
// columns and the colours are still those step STEP computed). A perturbation starts the watch
// for a settled run afresh; the run is finished from its cycle only after the last one.
//
// A run that settles (its populations repeat an earlier step's bit for bit) is stepped one more
// cycle, whose rows are kept; every later row and snapshot is then taken from them, exactly what
// stepping on would give. A literal run steps every step.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/model_params.h"
#include "runner/settings.h"
#include "runner/simulation.h"

namespace orlimar {

// A change made to a run by hand: after step `step`, cell `cell`'s population becomes `value`.
struct Perturbation {
    std::int64_t step = 0;
    int cell = 0;
    double value = 0;
    friend bool operator==(const Perturbation&, const Perturbation&) = default;
};

// Sets the cell's population as the perturbation says; the model then steps on from there.
void ApplyPerturbation(RingModel& model, const Perturbation& change);

// "STEP:CELL:VALUE", the value in the shortest form that reads back to the same double.
std::string PerturbationText(const Perturbation& change);

struct RunSettings {
    ModelParams params = DesignParams();
    StartFrom start;
    std::int64_t steps = DefaultSteps;
    std::int64_t every = DefaultEvery;
    double periodTolerance = DefaultPeriodTolerance;  // of the visible period
    bool detail = false;
    bool literal = false;  // the step without cached weights, for comparisons
    bool snapshots = false;
    std::int64_t frameEvery = 0;  // 0: no frames
    // In step order (those of one step in the order given); none beyond `steps`.
    std::vector<Perturbation> perturbations;
};

// The model's state after `step` steps: the populations, and with detail each cell's attraction,
// repulsion, potential and colour.
struct RunRow {
    std::int64_t step = 0;
    Shares populations{};
    Shares attraction{};
    Shares repulsion{};
    Shares potential{};
    std::array<std::int32_t, CellCount> colors{};
};

// The row of `model`'s state after `step` steps; the detail arrays stay zero without `detail`.
RunRow RowOf(std::int64_t step, const RingModel& model, bool detail);

// Takes a run's rows in step order. `Row` returns false to end the run there (a reader that has
// seen what it needs); the run then reports itself interrupted.
class RunRowSink {
  public:
    virtual ~RunRowSink() = default;
    virtual bool Row(const RunRow& row) = 0;
};

// The ring's colours after `step` steps: what a picture of the ring shows.
struct RingFrame {
    std::int64_t step = 0;
    std::array<std::int32_t, CellCount> colors{};
};

struct RunOutcome {
    StepsResult steps;
    // Where the run settled, when it did (never for a literal run, which steps every step).
    std::optional<Settlement> settled;
    std::int64_t visiblePeriod = 0;  // of a settled run (VisiblePeriod)
    std::vector<Shares> snapshots;   // when asked for: after each step on which the window plots
    std::vector<RingFrame> frames;   // when asked for
};

// The rows a run that reaches its last step hands out: step 0, every multiple of `every` and the
// last step. A run that faults or is stopped hands out fewer.
std::uint64_t RunRowCount(const RunSettings& settings);

// The frames a run that reaches its last step keeps: step 0, every multiple of `frameEvery` and
// the last step (0 without frames).
std::uint64_t RunFrameCount(const RunSettings& settings);

// A line naming a run: "k1 0.2, k2 1, alpha 0.3, beta 0.05, growth 2, seed 42" (or "given
// shares" instead of the seed), numbers in the shortest form that reads back to the same double.
std::string RunTitle(const ModelParams& params, const StartFrom& start);

// The run itself: the rows to `rows`, the snapshots in the outcome. Stops early when `stop` is set
// or `rows` asks to.
RunOutcome RunSimulation(const RunSettings& settings, RunRowSink& rows,
                         const std::atomic<bool>& stop);

}  // namespace orlimar

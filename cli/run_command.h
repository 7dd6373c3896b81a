#pragma once
// `orlimar-sim run`: one run of the model, written as CSV rows while it goes.
//
// Rows are written at step 0, at every multiple of `every` and at the last step. A fault ends the
// run after the rows written before it (the faulting step's state is partial and not written); the
// caller reports it. Population snapshots for the chart are taken after the steps on which the
// desktop program plots (RunSchedule): 1, 1001, 2001, ...
//
// A run that settles (its populations repeat an earlier step's bit for bit) is stepped one more
// cycle, whose rows are kept; every later row and snapshot is then taken from them, exactly what
// stepping on would give. A literal run steps every step.

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "command_support.h"
#include "simulation.h"

namespace orlimar::cli {

// Declares run's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareRunCommand(CLI::App& command);

struct RunSettings {
    ModelParams params = DesignParams();
    StartFrom start;
    std::int64_t steps = 39001;
    std::int64_t every = 1000;
    bool detail = false;
    bool literal = false;  // the step without cached weights, for comparisons
    bool snapshots = false;
};

struct RunOutcome {
    StepsResult steps;
    // Where the run settled, when it did (never for a literal run, which steps every step).
    std::optional<Settlement> settled;
    std::vector<Shares> snapshots;  // when asked for: after each step on which the window plots
};

// The run itself: the CSV to `csv`, the snapshots in the outcome. Stops early when `stop` is set.
RunOutcome RunSimulation(const RunSettings& settings, std::ostream& csv,
                         const std::atomic<bool>& stop);

}  // namespace orlimar::cli

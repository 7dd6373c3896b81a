#include "python/run.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "model/uniform_source.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/memory_estimate.h"
#include "python/numpy_columns.h"
#include "runner/run.h"
#include "runner/workers.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// A run's rows, kept as the runner hands them out: the same numbers a run's CSV holds.
class RunRows : public RunRowSink {
  public:
    explicit RunRows(bool detail) : detail_(detail) {}

    bool detail() const { return detail_; }
    std::vector<std::int64_t> steps;
    std::vector<double> populations;
    std::vector<double> attraction;
    std::vector<double> repulsion;
    std::vector<double> potential;
    std::vector<std::int32_t> colors;

    // Each array's elements of one row, which is all a row takes: the arrays returned are these.
    static std::uint64_t BytesPerRow(bool detail) {
        const std::uint64_t cells =
            sizeof(double) * (detail ? 4 : 1) + (detail ? sizeof(std::int32_t) : 0);
        return sizeof(std::int64_t) + CellCount * cells;
    }

    // All the room the rows will take, taken at once: a run that cannot have it fails before its
    // first step, and no array is reallocated (and briefly held twice) on the way.
    void Reserve(std::uint64_t rows) {
        const auto count = static_cast<std::size_t>(rows);
        steps.reserve(count);
        populations.reserve(count * CellCount);
        if (detail_) {
            attraction.reserve(count * CellCount);
            repulsion.reserve(count * CellCount);
            potential.reserve(count * CellCount);
            colors.reserve(count * CellCount);
        }
    }

    bool Row(const RunRow& row) override {
        steps.push_back(row.step);
        populations.insert(populations.end(), row.populations.begin(), row.populations.end());
        if (detail_) {
            attraction.insert(attraction.end(), row.attraction.begin(), row.attraction.end());
            repulsion.insert(repulsion.end(), row.repulsion.begin(), row.repulsion.end());
            potential.insert(potential.end(), row.potential.begin(), row.potential.end());
            colors.insert(colors.end(), row.colors.begin(), row.colors.end());
        }
        return true;
    }

  private:
    bool detail_;
};

RunResult MakeRunResult(RunRows&& rows, const std::optional<std::uint64_t>& seed,
                        const std::optional<Settlement>& settled, std::int64_t visiblePeriod) {
    const auto count = static_cast<py::ssize_t>(rows.steps.size());
    const std::vector<py::ssize_t> cellShape{count, CellCount};
    RunResult result;
    result.seed = seed ? py::object(py::int_(*seed)) : py::object(py::none());
    result.settled = settled ? py::object(py::int_(settled->step)) : py::object(py::none());
    result.period = settled ? py::object(py::int_(settled->period)) : py::object(py::none());
    result.visiblePeriod = settled ? py::object(py::int_(visiblePeriod)) : py::object(py::none());
    result.steps = OwningArray(std::move(rows.steps), {count});
    result.populations = OwningArray(std::move(rows.populations), cellShape);
    if (rows.detail()) {
        result.attraction = OwningArray(std::move(rows.attraction), cellShape);
        result.repulsion = OwningArray(std::move(rows.repulsion), cellShape);
        result.potential = OwningArray(std::move(rows.potential), cellShape);
        result.colors = OwningArray(std::move(rows.colors), cellShape);
    } else {
        result.attraction = result.repulsion = result.potential = result.colors = py::none();
    }
    return result;
}

[[noreturn]] void RaiseFault(const StepFault& fault, RunResult&& rowsBefore) {
    const py::object type = py::module_::import("orlimar").attr("FloatingPointFault");
    const py::object error = type(py::str(fault.message));
    error.attr("step") = fault.step;
    error.attr("result") = py::cast(std::move(rowsBefore));
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

}  // namespace

RunResult Run(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& every,
              const py::handle& periodTol, const py::handle& detailFlag) {
    const bool detail = FlagArgument("detail", detailFlag);
    RunSettings settings;
    settings.params = ParamsArgument({k1, k2, alpha, beta, growth});
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.every = WholeOr("every", every, DefaultEvery, EveryRule);
    settings.periodTolerance =
        RealOr("period_tol", periodTol, DefaultPeriodTolerance, PeriodToleranceRule);
    settings.detail = detail;
    if (!seed.is_none() && !init.is_none()) {
        throw py::value_error("seed: cannot be given together with init");
    }
    std::optional<std::uint64_t> seedUsed;
    if (!init.is_none()) {
        settings.start.shares = SharesArgument("init", init);
    } else {
        seedUsed = seed.is_none() ? ClockSeed() : SeedArgument("seed", seed);
        settings.start.seed = *seedUsed;
    }

    const ResultSize size{.function = "run",
                          .rows = RunRowCount(settings),
                          .bytesPerRow = RunRows::BytesPerRow(detail),
                          .threads = 1,  // the one that runs the model
                          .bytesPerThread = WorkerThreadBytes(),
                          .advice = "ask for fewer steps or a larger every"};
    size.CheckFits();
    RunRows rows(detail);
    RunOutcome outcome;
    RunResult result;
    try {
        // Reserved on this thread: the worker's first allocation may set up a malloc arena of its
        // own, briefly taking more address space than the rows.
        rows.Reserve(size.rows);
        RunInterruptibly(
            [&](const std::atomic<bool>& stop) { outcome = RunSimulation(settings, rows, stop); });
        result = MakeRunResult(std::move(rows), seedUsed, outcome.settled, outcome.visiblePeriod);
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
    if (outcome.steps.fault) {
        RaiseFault(*outcome.steps.fault, std::move(result));
    }
    return result;
}

}  // namespace orlimar::python

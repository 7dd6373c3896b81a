#include "runner/run.h"

#include <algorithm>
#include <numeric>

#include "model/number_text.h"
#include "model/run_schedule.h"

namespace orlimar {

namespace {

// The longest cycle whose steps are kept to finish a settled run; a longer one is stepped on.
constexpr std::int64_t kMaxKeptCycle = 4096;

// `step` + `count`, or INT64_MAX when that does not fit.
std::int64_t SaturatingAdd(std::int64_t step, std::int64_t count) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(step, count, &sum) ? INT64_MAX : sum;
}

// The first multiple of `every` from `step` on, or INT64_MAX when that does not fit.
std::int64_t NextMultiple(std::int64_t step, std::int64_t every) {
    return SaturatingAdd(step, (every - step % every) % every);
}

RingFrame FrameOf(std::int64_t step, const RingModel& model) {
    RingFrame frame;
    frame.step = step;
    std::ranges::copy(model.Colors(), frame.colors.begin());
    return frame;
}

}  // namespace

RunRow RowOf(std::int64_t step, const RingModel& model, bool detail) {
    RunRow row;
    row.step = step;
    row.populations = model.Populations();
    if (detail) {
        std::ranges::copy(model.Attractions(), row.attraction.begin());
        std::ranges::copy(model.Repulsions(), row.repulsion.begin());
        std::ranges::copy(model.Potentials(), row.potential.begin());
        std::ranges::copy(model.Colors(), row.colors.begin());
    }
    return row;
}

namespace {

// Step 0, every multiple of `every` and the last step.
std::uint64_t MarkedSteps(std::int64_t steps, std::int64_t every) {
    const auto count = static_cast<std::uint64_t>(steps);
    const auto cadence = static_cast<std::uint64_t>(every);
    return 1 + count / cadence + (count % cadence != 0 ? 1 : 0);
}

}  // namespace

void ApplyPerturbation(RingModel& model, const Perturbation& change) {
    PopulationArray populations = model.Populations();
    populations.at(static_cast<std::size_t>(change.cell)) = change.value;
    model.SetPopulations(populations);
}

std::string PerturbationText(const Perturbation& change) {
    return std::to_string(change.step) + ":" + std::to_string(change.cell) + ":" +
           ShortestRoundTrip(change.value);
}

std::string RunTitle(const ModelParams& params, const StartFrom& start) {
    std::string title;
    for (const ParamInfo& param : ParamTable) {
        title += std::string(param.Key) + " " + ShortestRoundTrip(params.*param.Member) + ", ";
    }
    return title + (start.shares ? "given shares" : "seed " + std::to_string(start.seed));
}

std::uint64_t RunRowCount(const RunSettings& settings) {
    return MarkedSteps(settings.steps, settings.every);
}

std::uint64_t RunFrameCount(const RunSettings& settings) {
    return settings.frameEvery > 0 ? MarkedSteps(settings.steps, settings.frameEvery) : 0;
}

namespace {

enum class Finish { Done, Stopped, SinkDone };

// Hands on the rows (and takes the snapshots and frames) of steps `from` .. settings.steps of a
// settled run, whose state after step s is that of cycle[(s - cycleFirst) % cycle size];
// `schedule` has counted the steps before `from`. Only the steps that make something are visited.
Finish FinishFromCycle(const RunSettings& settings, std::vector<RunRow>& cycle,
                       std::int64_t cycleFirst, std::int64_t from, const RunSchedule& schedule,
                       RunRowSink& rows, std::vector<Shares>* snapshots,
                       std::vector<RingFrame>* frames, const std::atomic<bool>& stop) {
    const auto period = static_cast<std::int64_t>(cycle.size());
    const std::int64_t last = settings.steps;
    const std::int64_t every = settings.every;
    // The runner never ends the plotting, so curves stay due every PlotInterval steps; a curve
    // due beyond the largest step count ends them.
    bool plotting = snapshots != nullptr && schedule.PlotEnabled;
    std::int64_t nextPlot = INT64_MAX;
    plotting = plotting && !__builtin_add_overflow(
                               from - 1, RunSchedule::PlotInterval - schedule.PlotPhase, &nextPlot);
    // From here on the snapshots repeat with the cycle, every `snapshotPeriod` curves. A curve
    // adds the same elements to the chart each time its state comes round, so either a round of
    // curves adds at least one element, and PlotLimit + 1 rounds end the plotting, or none ever
    // adds one and further curves change nothing. Snapshots beyond that are not kept, so a huge
    // step count cannot exhaust memory.
    const auto snapshotPeriod = static_cast<std::size_t>(
        period / std::gcd(period, std::int64_t{RunSchedule::PlotInterval}));
    const std::size_t snapshotLimit =
        plotting ? snapshots->size() + (RunSchedule::PlotLimit + 1) * snapshotPeriod : 0;
    for (std::int64_t step = from;;) {
        step = std::min({last, plotting ? nextPlot : INT64_MAX, NextMultiple(step, every),
                         frames != nullptr ? NextMultiple(step, settings.frameEvery) : INT64_MAX});
        if (stop.load(std::memory_order_relaxed)) {
            return Finish::Stopped;
        }
        RunRow& state = cycle[static_cast<std::size_t>((step - cycleFirst) % period)];
        if (step % every == 0 || step == last) {
            state.step = step;
            if (!rows.Row(state)) {
                return Finish::SinkDone;
            }
        }
        if (frames != nullptr && (step % settings.frameEvery == 0 || step == last)) {
            frames->push_back(RingFrame{step, state.colors});
        }
        if (plotting && step == nextPlot) {
            snapshots->push_back(state.populations);
            plotting = snapshots->size() < snapshotLimit &&
                       !__builtin_add_overflow(nextPlot, RunSchedule::PlotInterval, &nextPlot);
        }
        if (step == last) {
            return Finish::Done;
        }
        ++step;
    }
}

}  // namespace

RunOutcome RunSimulation(const RunSettings& settings, RunRowSink& rows,
                         const std::atomic<bool>& stop) {
    RingModel model;
    RunSchedule schedule;  // to know after which steps the window would plot
    schedule.Restart();
    RunOutcome outcome;
    outcome.steps.fault = PrepareModel(model, settings.params, settings.start);
    if (outcome.steps.fault) {
        return outcome;
    }
    const std::vector<Perturbation>& changes = settings.perturbations;
    std::size_t nextChange = 0;
    // Applies the perturbations of `step`; true when there was one.
    const auto perturb = [&](std::int64_t step) {
        const std::size_t first = nextChange;
        for (; nextChange < changes.size() && changes[nextChange].step == step; ++nextChange) {
            ApplyPerturbation(model, changes[nextChange]);
        }
        return nextChange != first;
    };
    perturb(0);
    if (!rows.Row(RowOf(0, model, settings.detail))) {
        outcome.steps.interrupted = true;
        return outcome;
    }
    const bool framing = settings.frameEvery > 0;
    if (framing) {
        outcome.frames.push_back(FrameOf(0, model));
    }
    // The kept cycle's rows carry the colours whenever frames are taken from them.
    const bool keepColors = settings.detail || framing;
    std::optional<SettleWatch> watch;
    std::int64_t watchFrom = 0;  // the step the watch counts from: the last perturbation's
    if (!settings.literal) {
        watch.emplace(model.Populations(), false, settings.periodTolerance);
    }
    // Once settled, the steps of one whole cycle are kept, then the run is finished from them.
    std::vector<RunRow> cycle;
    std::int64_t cycleFirst = 0;
    std::int64_t period = 0;
    bool sinkDone = false;
    // The next multiples of `every` and `frameEvery`, counted on rather than divided for.
    std::int64_t nextRow = settings.every;
    std::int64_t nextFrame = framing ? settings.frameEvery : INT64_MAX;
    outcome.steps = RunSteps(model, settings.steps, settings.literal, stop, [&](std::int64_t step) {
        const bool perturbed = perturb(step);
        if (perturbed && watch) {
            // What the run settled into before is no guide to where it goes from here.
            watch.emplace(model.Populations(), false, settings.periodTolerance);
            watchFrom = step;
            outcome.settled.reset();
            outcome.visiblePeriod = 0;
        }
        const bool rowStep = step == nextRow || step == settings.steps;
        if (step == nextRow) {
            nextRow = SaturatingAdd(nextRow, settings.every);
        }
        if (step == nextFrame || (framing && step == settings.steps)) {
            outcome.frames.push_back(FrameOf(step, model));
        }
        if (step == nextFrame) {
            nextFrame = SaturatingAdd(nextFrame, settings.frameEvery);
        }
        if (rowStep || period != 0) {
            RunRow row = RowOf(step, model, keepColors);
            if (rowStep && !rows.Row(row)) {
                sinkDone = true;
                return false;
            }
            if (period != 0) {
                cycle.push_back(row);
            }
        }
        if (schedule.CountStep() && settings.snapshots) {
            outcome.snapshots.push_back(model.Populations());
        }
        if (period != 0) {
            return static_cast<std::int64_t>(cycle.size()) < period;
        }
        // The watch starts from a perturbed state; the step after it is the first it sees.
        if (watch && !perturbed && !outcome.settled &&
            watch->AfterStep(model.PopulationsNow(), model)) {
            outcome.settled = watch->Settled();
            outcome.settled->step += watchFrom;
            outcome.visiblePeriod = watch->VisiblePeriod();
            // A perturbation still to come must be stepped to.
            if (outcome.settled->period <= kMaxKeptCycle && nextChange == changes.size()) {
                period = outcome.settled->period;
                cycleFirst = step + 1;
            }
        }
        return true;
    });
    if (sinkDone) {
        outcome.steps.interrupted = true;
        return outcome;
    }
    const std::int64_t done = outcome.steps.stepsDone;
    if (outcome.steps.fault && framing && outcome.frames.back().step != done) {
        outcome.frames.push_back(FrameOf(done, model));  // the colours of the last good step
    }
    if (period != 0 && static_cast<std::int64_t>(cycle.size()) == period && done < settings.steps) {
        switch (FinishFromCycle(settings, cycle, cycleFirst, done + 1, schedule, rows,
                                settings.snapshots ? &outcome.snapshots : nullptr,
                                framing ? &outcome.frames : nullptr, stop)) {
            case Finish::Done:
                outcome.steps.stepsDone = settings.steps;
                break;
            case Finish::Stopped:
            case Finish::SinkDone:
                outcome.steps.interrupted = true;
                break;
        }
    }
    return outcome;
}

}  // namespace orlimar

#include "ui/run_driver.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "runner/simulation.h"
#include "ui/float_text.h"
#include "ui/run_speed.h"

namespace orlimar {

RunDriver::RunDriver(Hooks hooks, Clock clock)
    : hooks_(std::move(hooks)),
      clock_(std::move(clock)),
      speed_(static_cast<int>(DefaultRunSpeed)) {}

void RunDriver::Populate(const StartFrom& start) {
    start_ = start;
    made_.clear();
    planned_.clear();
    nextPlannedStep_ = -1;
    StartPopulation(model_, start_);
}

void RunDriver::Perturb(int cell, double value) {
    if (schedule_.StepCount < 0) {
        throw std::runtime_error("The run is past step 2147483647, beyond what a change records");
    }
    const Perturbation change{schedule_.StepCount, cell, value};
    ApplyPerturbation(model_, change);
    made_.push_back(change);
}

void RunDriver::PlanPerturbations(std::vector<Perturbation> planned) {
    planned_ = std::move(planned);
    nextPlanned_ = 0;
    nextPlannedStep_ = planned_.empty() ? -1 : planned_.front().step;
    ApplyPlanned();
}

// Applies the planned perturbations of the step the counter shows, if any.
void RunDriver::ApplyPlanned() {
    while (nextPlanned_ < planned_.size() && planned_[nextPlanned_].step == schedule_.StepCount) {
        ApplyPerturbation(model_, planned_[nextPlanned_]);
        made_.push_back(planned_[nextPlanned_]);
        ++nextPlanned_;
    }
    nextPlannedStep_ = nextPlanned_ < planned_.size() ? planned_[nextPlanned_].step : -1;
}

void RunDriver::ReadParams(const std::array<std::string, ParamCount>& texts,
                           char32_t decimalSeparator) {
    ModelParams params = model_.Params();
    for (std::size_t i = 0; i < ParamCount; ++i) {
        try {
            params.*ParamTable[i].Member = ParseFloatText(texts[i], decimalSeparator);
        } catch (...) {
            model_.SetParams(params);  // the fields read so far count
            throw;
        }
    }
    model_.SetParams(params);
}

bool RunDriver::SetSpeed(int notch) {
    notch = std::clamp(notch, 0, static_cast<int>(RunSpeeds.size()) - 1);
    if (notch == speed_) {
        return false;
    }
    speed_ = notch;
    batchLeft_ = 0;  // a batch begun at the old speed does not run on at the new one
    return true;
}

void RunDriver::Tick() {
    if (batchLeft_ == 0) {
        batchLeft_ = RunSpeeds[static_cast<std::size_t>(speed_)].StepsPerTick;
    }
    RunBatch();
}

void RunDriver::StepOnce() {
    batchLeft_ = 1;
    RunBatch();
}

// Runs the current batch until it is done, a fault or a failed curve ends it, the stop is reached
// or the slice's time is up.
void RunDriver::RunBatch() {
    const auto sliceEnd = clock_() + Slice;
    bool sliceOver = false;
    while (batchLeft_ > 0 && !sliceOver) {
        bool curveDue = false;
        bool stopDue = false;
        int steps = 0;
        try {
            while (batchLeft_ > 0 && !curveDue && !stopDue) {
                curveDue = schedule_.Tick(model_);
                --batchLeft_;
                ++steps;
                if (schedule_.StepCount == nextPlannedStep_) {
                    ApplyPlanned();  // before the curve, as the runner's snapshot
                }
                stopDue = stopAt_ && schedule_.StepCount == *stopAt_;
                if (steps % StepsPerClockCheck == 0 && clock_() >= sliceEnd) {
                    sliceOver = true;
                    break;
                }
            }
        } catch (const std::exception& fault) {
            // A failed step counts nothing and changes no colour (the colours are its last
            // stores, all or none), so what the window shows is the step before it.
            batchLeft_ = 0;
            if (steps > 0) {
                delivered_ += static_cast<std::uint64_t>(steps);
                hooks_.stepsDone();
            }
            hooks_.stepFailed(fault.what());
            return;
        }
        delivered_ += static_cast<std::uint64_t>(steps);
        hooks_.stepsDone();
        if (curveDue && !hooks_.plotCurve()) {
            batchLeft_ = 0;  // reported; the run goes on with the next tick
        }
        if (stopDue) {
            stopAt_.reset();  // reached once
            batchLeft_ = 0;
            hooks_.stopReached();
        }
    }
}

RunSettings RunDriver::MovieSettings(std::optional<std::int64_t> plannedSteps) const {
    if (schedule_.StepCount < 0) {
        throw std::runtime_error(
            "The run is past step 2147483647, beyond what an animation replays");
    }
    RunSettings settings;
    settings.params = model_.Params();
    settings.start = start_;
    settings.steps =
        schedule_.StepCount > 0 ? schedule_.StepCount : plannedSteps.value_or(DefaultSteps);
    settings.every = std::max<std::int64_t>(settings.steps, 1);
    settings.snapshots = true;
    const std::int64_t span = MostMovieFrames * DefaultFrameEvery;
    settings.frameEvery =
        DefaultFrameEvery *
        std::max<std::int64_t>(1, settings.steps / span + (settings.steps % span != 0));
    settings.perturbations = made_;
    return settings;
}

RunSettings RunDriver::RunSoFar(std::optional<std::int64_t> plannedSteps) const {
    RunSettings settings = MovieSettings(plannedSteps);
    settings.every = DefaultEvery;
    settings.snapshots = false;
    settings.frameEvery = 0;
    return settings;
}

}  // namespace orlimar

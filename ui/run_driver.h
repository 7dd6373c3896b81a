#pragma once
// The window's run without the window: the ring model, its schedule, the speed, and the batch of
// steps each tick of the timer runs. The window owns the timer and the screen and hears from the
// driver through its hooks.
//
// By default a tick runs one model step; the speed (an index into RunSpeeds) gives a slower timer
// or a batch of 10 to 100,000 steps per tick. Every step of a batch goes through the whole tick
// (step, counters, a curve when one is due), so a run reaches the same state at any speed. A batch
// is cut into slices of a few milliseconds, the rest continuing on the next tick, so that clicks
// and keys are handled in between. Within a slice the steps between two curves run in a tight
// loop: the window hears of them where a curve is due, where the run stops and at the slice's end,
// which is all the screen can show anyway.
//
// Perturbations (runner/run.h) are events of the run: one made by hand applies at the step the
// counter shows; those planned (a replayed run's) apply when the count reaches their step, inside
// the batch, as the runner applies them. Both are recorded, so that the run can be made again.
//
// A fault in a step ends the batch: the steps before it are handed on, the failed one counts
// nothing (the schedule counts after the step). The window reports it and stops the timer.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/model_params.h"
#include "model/ring_model.h"
#include "model/run_schedule.h"
#include "runner/run.h"
#include "runner/settings.h"

namespace orlimar {

class RunDriver {
  public:
    // What the window does while a batch runs, each called on the thread that runs the batch.
    struct Hooks {
        // One or more steps have completed since the last call: paint the ring, show the count.
        std::function<void()> stepsDone;
        // A curve is due for the step just completed; false when drawing it failed (reported),
        // which ends the batch.
        std::function<bool()> plotCurve;
        // The count has reached the step StopAt named; the batch is over and the stop forgotten.
        std::function<void()> stopReached;
        // A step failed with this message; the batch is over.
        std::function<void(const std::string& message)> stepFailed;
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A batch yields after this long, so that a click or a key waits at most about that.
    static constexpr std::chrono::milliseconds Slice{8};
    // Reading the clock costs about a tenth of a step; every 256 steps it is lost in the noise.
    static constexpr int StepsPerClockCheck = 256;

    explicit RunDriver(Hooks hooks, Clock clock = std::chrono::steady_clock::now);

    RingModel& Model() { return model_; }
    const RingModel& Model() const { return model_; }
    RunSchedule& Schedule() { return schedule_; }
    const RunSchedule& Schedule() const { return schedule_; }

    // Where the current setup's populations came from.
    const StartFrom& Start() const { return start_; }
    // The populations `start` stands for (runner/simulation.h), the engine path orlimar-sim run
    // takes, so that the same seed and parameters give the same populations step for step. The
    // start is kept even when the populations fault.
    void Populate(const StartFrom& start);

    // Cell `cell`'s population becomes `value` now, after the step the counter shows. Throws
    // std::runtime_error past step 2147483647, where the count no longer names the step.
    void Perturb(int cell, double value);
    // The perturbations a replayed run makes, in step order; those of step 0 apply now.
    void PlanPerturbations(std::vector<Perturbation> planned);
    // Those made so far, in the order made.
    const std::vector<Perturbation>& Perturbations() const { return made_; }

    // The parameters from the texts of their fields, in ParamTable's order, with the user's
    // decimal separator (ui/float_text.h). A text that does not convert throws: the parameters
    // before it are stored then, it and those after it keep their values.
    void ReadParams(const std::array<std::string, ParamCount>& texts, char32_t decimalSeparator);

    // The speed's notch, clamped to RunSpeeds. A new speed drops the batch begun at the old one;
    // returns whether the speed changed.
    bool SetSpeed(int notch);
    int Speed() const { return speed_; }

    // One tick of the timer: a new batch at the current speed unless one is unfinished, then a
    // slice of it.
    void Tick();
    // A batch of one step.
    void StepOnce();
    // The batch begun does not go on (the run was stopped or started).
    void DropBatch() { batchLeft_ = 0; }
    int BatchLeft() const { return batchLeft_; }

    // The batch ends, and stopReached is called, when the count reaches `step`; once.
    void StopAt(std::optional<std::int32_t> step) { stopAt_ = step; }
    std::optional<std::int32_t> StopStep() const { return stopAt_; }

    // Steps completed since the driver was made, across setups.
    std::uint64_t DeliveredSteps() const { return delivered_; }

    // The current run made again from its setup, for a movie: to the step the counter shows or,
    // at step 0, to `plannedSteps` (the replayed row's step) or DefaultSteps. A frame per curve,
    // or every so many curves so that a long run keeps to about MostMovieFrames frames. Throws
    // std::runtime_error when the counter has wrapped past 2147483647.
    RunSettings MovieSettings(std::optional<std::int64_t> plannedSteps) const;
    // The current run as orlimar-sim run makes it: to the step the counter shows (or, at step 0,
    // `plannedSteps` or DefaultSteps), a row every DefaultEvery steps, with its perturbations.
    // Throws as MovieSettings does.
    RunSettings RunSoFar(std::optional<std::int64_t> plannedSteps) const;
    static constexpr std::int64_t MostMovieFrames = 1000;

  private:
    void RunBatch();
    void ApplyPlanned();

    Hooks hooks_;
    Clock clock_;
    RingModel model_;
    RunSchedule schedule_;
    StartFrom start_;
    int speed_;
    int batchLeft_ = 0;  // steps of the current batch still to run
    std::optional<std::int32_t> stopAt_;
    std::uint64_t delivered_ = 0;
    std::vector<Perturbation> made_;
    std::vector<Perturbation> planned_;
    std::size_t nextPlanned_ = 0;
    std::int64_t nextPlannedStep_ = -1;  // -1: none
};

}  // namespace orlimar

/*
 * Carries out one simulation and turns it into CSV rows, optional pictures, notes and a sidecar
 * record. MakeRun checks the request, settles the start state and the seed, opens the outputs and
 * has RunSimulation feed its rows to RunRowsTo, whose last state is then the starting point for
 * the cycle's multiplier and the Lyapunov exponent. A stop or a failed picture returns before
 * Commit. A floating-point fault does not: what was computed is committed, and the fault is told
 * by the record, a note and the exit status.
 */
#include "commands/run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "commands/chart_plugin.h"
#include "commands/command_end.h"
#include "commands/exit_status.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/settings_json.h"
#include "files/shares_file.h"
#include "model/fp_fault.h"
#include "model/jacobian.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "store/input_file.h"
#include "store/json.h"
#include "store/sha256.h"

namespace orlimar {

namespace {

// The rows to the CSV, when there is one, and to the caller's sink, when there is one.
class RunRowsTo final : public RunRowSink {
  public:
    // Takes ownership of the CSV writer but not of `also`, which must outlive this object. Either
    // may be null, and with both null the rows only update the last state.
    RunRowsTo(std::unique_ptr<RunCsv> csv, RunRowSink* also) : csv_(std::move(csv)), also_(also) {}

    // Returns true only if each sink that exists did. The caller's sink stands on the left of &&
    // so that it gets the row even when the CSV writer has returned false; the other way round it
    // would miss that row.
    bool Row(const RunRow& row) override {
        last_ = row.populations;
        bool more = csv_ == nullptr || csv_->Row(row);
        if (also_ != nullptr) {
            more = also_->Row(row) && more;
        }
        return more;
    }

    // The state of the last row: after the run's last step.
    const Shares& Last() const { return last_; }

  private:
    std::unique_ptr<RunCsv> csv_;
    RunRowSink* also_;
    Shares last_{};
};

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

}  // namespace

void CheckRunRequest(const RunRequest& request) {
    const RunSettings& settings = request.settings;
    for (const Perturbation& change : settings.perturbations) {
        const std::string where = "perturbation " + PerturbationText(change) + ": ";
        if (change.cell < 0 || change.cell >= static_cast<int>(CellCount)) {
            throw UsageError(where + "cell " + std::to_string(change.cell) +
                             " is not one of 0 to " + std::to_string(CellCount - 1));
        }
        // Both ends are allowed: a run of 100 steps takes a perturbation at step 0 and at step
        // 100, but not at 101.
        if (change.step < 0 || change.step > settings.steps) {
            throw UsageError(where + "step " + std::to_string(change.step) +
                             " is not one of the run's steps 0 to " +
                             std::to_string(settings.steps));
        }
        if (!std::isfinite(change.value)) {
            throw UsageError(where + "the population must be a finite number");
        }
    }
    // The frames are counted from the settings alone, so too long a movie is refused before any
    // step is computed. Without a movie the limit does not apply, as MakeRun then sets the frame
    // interval to 0.
    if (!request.movie.empty() && RunFrameCount(settings) > MaxMovieFrames) {
        throw UsageError("--frame-every: " + std::to_string(settings.steps) +
                         " steps with a frame every " + std::to_string(settings.frameEvery) +
                         " make " + std::to_string(RunFrameCount(settings)) +
                         " frames, more than " + std::to_string(MaxMovieFrames));
    }
    if (!request.chart.empty()) {
        CheckChartFileName("--chart", request.chart);
        RefuseSameFile(request.out, request.chart,
                       "--chart: " + Quote(request.chart) + " is also the --out file");
    }
    if (!request.movie.empty()) {
        if (!IsMovieFileName(request.movie)) {
            throw UsageError("--movie: " + Quote(request.movie) + " must end in .gif");
        }
        // The chart was compared with --out above, so these two comparisons complete the three
        // pairs of outputs.
        for (const auto& [option, other] :
             {std::pair{"--out", &request.out}, std::pair{"--chart", &request.chart}}) {
            RefuseSameFile(*other, request.movie,
                           "--movie: " + Quote(request.movie) + " is also the " + option + " file");
        }
    }
}

RunResult MakeRun(const RunRequest& request, CommandHost& host) {
    CheckRunRequest(request);
    // A copy, because the order of the perturbations, the frame interval, the start and the seed
    // may all change below. The sidecar describes this copy, so it records what was run and not
    // just what was asked.
    RunSettings settings = request.settings;
    // Those of one step keep the order given; the sidecar records them in the order applied.
    std::ranges::stable_sort(settings.perturbations, {}, &Perturbation::step);
    if (request.movie.empty()) {
        settings.frameEvery = 0;
    }
    CommandOutput output("run", request.commandLine, request.out);
    output.RefuseInputs({{"the --init file", InitFilePath(request.init)}},
                        {{"--chart", request.chart}, {"--movie", request.movie}});
    // Stop requests are ours from here on, before any file exists, so that none is left behind;
    // also while --init waits for a FIFO's writer.
    const std::atomic<bool>& stop = host.WatchStops();
    RunResult result;
    // Read before the outputs are opened, so an unusable start file is found before there is any
    // output to undo.
    if (!request.init.empty()) {
        try {
            settings.start.shares = LoadInit(request.init, stdin, &stop);
        } catch (const InputStopped&) {
            // A stop during the wait arrives as an exception rather than through the flag, and is
            // ended in the same way as the later ones.
            result.status = ReportStop(output, host);
            return result;
        }
    }
    std::unique_ptr<ChartPlugin> pictures;
    if (!request.chart.empty() || !request.movie.empty()) {
        // One plugin serves both pictures and is given a single option's name: --chart when both
        // are wanted.
        pictures = std::make_unique<ChartPlugin>(request.chart.empty() ? "--movie" : "--chart");
    }
    // The chart and the movie are both drawn from the snapshots, so either one turns them on.
    settings.snapshots = pictures != nullptr;

    CommandOutput::File* chartFile = output.AddFile("--chart", request.chart);
    CommandOutput::File* movieFile = output.AddFile("--movie", request.movie);
    output.Open();
    // The clock is used only when neither a seed nor start shares were given. The note tells the
    // user the seed, without which the run could not be repeated. Coming after Open, no seed is
    // drawn or announced for a run whose outputs could not be opened.
    if (!request.seedGiven && !settings.start.shares) {
        settings.start.seed = ClockSeed();
        host.Note(SeedNote(settings.start.seed));
    }
    if (!settings.start.shares) {
        result.seed = settings.start.seed;
    }
    // A run whose CSV goes nowhere (only its pictures are wanted) formats no rows.
    RunRowsTo rows(
        request.out.empty() ? nullptr : std::make_unique<RunCsv>(output.Csv(), settings.detail),
        request.rows);
    result.outcome = RunSimulation(settings, rows, stop);
    const RunOutcome& outcome = result.outcome;
    if (!request.out.empty()) {
        // Pushes the rows out now, so that they do not sit in the stream's buffer while the
        // multiplier and the exponent are worked out.
        output.Csv().flush();
    }
    // True only for a run that was neither stopped nor faulted; only then is rows.Last() the state
    // after the final step, which both analyses below start from.
    const bool ended = !outcome.steps.interrupted && !outcome.steps.fault;
    // A stop may also come while the cycle's multipliers or the exponent are worked out.
    bool stopped = outcome.steps.interrupted;
    if (outcome.settled) {
        std::string stability;
        if (ended) {
            result.stability = CycleMultipliers(StepDerivative(settings.params), rows.Last(),
                                                outcome.visiblePeriod, stop);
            // An empty result is taken as a stop, as it is for the exponent below. The settling
            // itself is still noted, just without a stability.
            stopped = !result.stability;
        }
        if (result.stability) {
            stability = ", multiplier " + ShortestRoundTrip(result.stability->multiplier) +
                        (result.stability->stable ? " (stable)" : " (unstable)");
        }
        host.Note("settled at step " + std::to_string(outcome.settled->step) + " (period " +
                  std::to_string(outcome.settled->period) + ", visible period " +
                  std::to_string(outcome.visiblePeriod) + ")" + stability);
    }
    // Does not need a settled run. The step count is passed twice, once for the warm-up and once
    // for the measurement, so a request for 1000 steps costs 2000.
    if (ended && !stopped && request.lyapunovSteps > 0) {
        result.lyapunov = LargestLyapunov(StepDerivative(settings.params), rows.Last(),
                                          request.lyapunovSteps, request.lyapunovSteps, stop);
        stopped = !result.lyapunov;
    }
    if (result.lyapunov) {
        host.Note("lyapunov " + ShortestRoundTrip(result.lyapunov->exponent) + " per step (" +
                  std::to_string(request.lyapunovSteps) + " steps after " +
                  std::to_string(request.lyapunovSteps) + " to turn the tangent vector)");
    }
    // Stops during the run, the multiplier and the exponent all end here, before any picture is
    // drawn.
    if (stopped) {
        result.status = ReportStop(output, host);
        return result;
    }
    if (chartFile) {
        try {
            chartFile->Write(pictures->Render(outcome.snapshots, request.chart));
        } catch (const std::runtime_error& error) {
            // A chart that fails also gives up the CSV and the movie, since Commit is not reached.
            host.Note("--chart " + request.chart + ": " + error.what());
            result.status = ExitWriteFailed;
            return result;
        }
    }
    Json movieRecord;
    if (movieFile) {
        try {
            // The encoded movie is kept in a variable so that the bytes written and the bytes
            // hashed for the record are the same.
            const std::string movie =
                pictures->RenderMovie(outcome.frames, outcome.snapshots,
                                      RunTitle(settings.params, settings.start), request.fps);
            movieFile->Write(movie);
            movieRecord = {{"file", request.movie},
                           {"frame_every", settings.frameEvery},
                           {"fps", request.fps},
                           {"frames", outcome.frames.size()},
                           {"sha256", Sha256Hex(movie)}};
        } catch (const std::runtime_error& error) {
            host.Note("--movie " + request.movie + ": " + error.what());
            result.status = ExitWriteFailed;
            return result;
        }
    }
    Json& record = output.Record();
    record["run"] = DescribeRun(settings);
    // "fault" and "settled" are in every record, null when there was none, while "stability",
    // "lyapunov" and "movie" are left out when they do not apply. Code that reads a record has to
    // test the first two for null and the others for presence.
    record["fault"] = outcome.steps.fault ? Json{{"step", outcome.steps.fault->step},
                                                 {"message", outcome.steps.fault->message}}
                                          : Json();
    record["settled"] = outcome.settled ? Json{{"step", outcome.settled->step},
                                               {"period", outcome.settled->period},
                                               {"visible_period", outcome.visiblePeriod}}
                                        : Json();
    if (result.stability) {
        record["stability"] = {{"multiplier", result.stability->multiplier},
                               {"stable", result.stability->stable},
                               {"tolerance", StabilityTolerance}};
    }
    if (result.lyapunov) {
        record["lyapunov"] = {{"steps", request.lyapunovSteps},
                              {"warmup", request.lyapunovSteps},
                              {"exponent", result.lyapunov->exponent}};
    }
    if (movieFile) {
        record["movie"] = movieRecord;
    }
    // The CSV, its pictures and its sidecar appear together or not at all.
    output.Commit();
    // Comes after Commit on purpose of order: the rows up to the fault are already in place when
    // the status changes to ExitFault.
    if (outcome.steps.fault) {
        host.Note("step " + std::to_string(outcome.steps.fault->step) + ": " +
                  GlossedFault(outcome.steps.fault->message));
        result.status = ExitFault;
    }
    return result;
}

}  // namespace orlimar

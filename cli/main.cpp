// orlimar-sim: the headless runner. Parses the command line, checks every input before any work,
// and maps outcomes to exit statuses: 0 done, 1 an output could not be written, 2 bad usage or
// input, 3 a floating-point fault in `run`, 130 stopped by Ctrl-C or SIGTERM.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "chart_plugin.h"
#include "cli_grammar.h"
#include "output_file.h"
#include "run_command.h"
#include "stop_signals.h"
#include "sweep_command.h"

#ifndef ORLIMAR_VERSION
#define ORLIMAR_VERSION "unknown"
#endif

namespace orlimar::cli {
namespace {

constexpr int kOk = 0;
constexpr int kWriteFailed = 1;
constexpr int kUsage = 2;
constexpr int kFault = 3;

void Report(const std::string& message) {
    std::cerr << "orlimar-sim: " << OneLine(message) << '\n';
}

// An option given with an empty value is a mistake (an unset shell variable, say), not the same
// as leaving the option out.
const CLI::Validator kNonEmpty(
    [](const std::string& value) { return value.empty() ? std::string("must not be empty") : ""; },
    "", "NONEMPTY");

// The five parameters as typed; run takes single values, sweep grids.
struct ParamTexts {
    std::string k1 = "0.2";
    std::string k2 = "1.0";
    std::string alpha = "0.3";
    std::string beta = "0.05";
    std::string growth = "2.0";

    void AddTo(CLI::App& command, const std::string& what) {
        command.add_option("--k1", k1, "attraction size K1" + what)->capture_default_str();
        command.add_option("--k2", k2, "repulsion size K2" + what)->capture_default_str();
        command.add_option("--alpha", alpha, "attraction fall-off alpha" + what)
            ->capture_default_str();
        command.add_option("--beta", beta, "repulsion fall-off beta" + what)->capture_default_str();
        command.add_option("--growth", growth, "growth rate" + what)->capture_default_str();
    }
};

struct RunArguments {
    ParamTexts params;
    std::string seed;
    std::string init;
    std::string steps = "39001";
    std::string every = "1000";
    std::string out;
    std::string chart;
    bool detail = false;
    bool literal = false;
};

struct SweepArguments {
    ParamTexts params;
    std::string seeds;
    std::string seed;
    std::string init;
    std::string steps = "39001";
    std::string jobs;
    std::string shard = "1/1";
    std::string out;
};

// Where the CSV goes: a whole-or-nothing file, or standard output.
class CsvSink {
  public:
    explicit CsvSink(const std::string& path) {
        if (!path.empty() && path != "-") {
            file_.emplace(path);
        }
    }
    std::ostream& Stream() { return file_ ? file_->Stream() : std::cout; }
    void Commit() {
        if (file_) {
            file_->Commit();
        } else if (!std::cout.flush()) {
            throw std::runtime_error("cannot write to standard output");
        }
    }

  private:
    std::optional<OutputFile> file_;
};

// "done/total runs, rate, time left" on one refreshed stderr line, at most four times a second.
class ProgressLine {
  public:
    ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { Finish(); }

    // Ends the refreshed line so that later messages start on their own.
    void Finish() {
        if (shown_) {
            std::cerr << '\n';
            shown_ = false;
        }
    }
    void Update(std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (!enabled_ ||
            (shown_ && done != total && now - last_ < std::chrono::milliseconds(250))) {
            return;
        }
        last_ = now;
        shown_ = true;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
        const auto left =
            rate > 0.0 ? static_cast<long long>(static_cast<double>(total - done) / rate) : 0LL;
        char line[160];
        std::snprintf(line, sizeof line,
                      "\rorlimar-sim: %llu/%llu runs, %.1f runs/s, %lld:%02lld left  ",
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                      rate, left / 60, left % 60);
        std::cerr << line << std::flush;
    }

  private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_;
};

// Whether two output paths name one file, links and relative spellings resolved.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code errorA;
    std::error_code errorB;
    const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(a), errorA);
    const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(b), errorB);
    return errorA || errorB ? a == b : canonicalA == canonicalB;
}

ModelParams ParseParams(const ParamTexts& texts) {
    return ModelParams{ParseReal("--k1", texts.k1), ParseReal("--k2", texts.k2),
                       ParseReal("--alpha", texts.alpha), ParseReal("--beta", texts.beta),
                       ParseReal("--growth", texts.growth)};
}

constexpr std::int64_t kMaxSteps = INT64_MAX;

int Run(const RunArguments& args) {
    RunSettings settings;
    settings.params = ParseParams(args.params);
    settings.steps = ParseInteger("--steps", args.steps, 0, kMaxSteps);
    settings.every = ParseInteger("--every", args.every, 1, kMaxSteps);
    settings.detail = args.detail;
    settings.literal = args.literal;
    const bool seeded = !args.seed.empty();
    if (seeded) {
        settings.start.seed = ParseSeed("--seed", args.seed);
    }
    if (!args.init.empty()) {
        settings.start.shares = LoadInit(args.init, std::cin);
    }
    std::unique_ptr<ChartPlugin> chart;
    if (!args.chart.empty()) {
        if (!IsChartFileName(args.chart)) {
            throw UsageError("--chart: '" + args.chart + "' must end in .png or .svg");
        }
        try {
            CheckWritable(args.chart);
        } catch (const std::runtime_error& error) {
            throw UsageError(std::string("--chart: ") + error.what());
        }
        if (!args.out.empty() && SameFile(args.out, args.chart)) {
            throw UsageError("--chart: '" + args.chart + "' is also the --out file");
        }
        chart = std::make_unique<ChartPlugin>();
        settings.snapshots = true;
    }
    // Ctrl-C is ours from here on, before any file exists, so that none is left behind.
    const StopSignals signals;
    std::optional<CsvSink> sink;
    try {
        sink.emplace(args.out);
    } catch (const std::runtime_error& error) {
        throw UsageError(std::string("--out: ") + error.what());
    }

    if (!seeded && !settings.start.shares) {
        settings.start.seed = ClockSeed();
        Report("seed " + std::to_string(settings.start.seed) + " (repeat with --seed " +
               std::to_string(settings.start.seed) + ")");
    }
    const RunOutcome outcome = RunSimulation(settings, sink->Stream(), signals.StopRequested());
    if (outcome.steps.interrupted) {
        Report("stopped");
        return InterruptedStatus;
    }
    if (chart) {
        const std::string error = chart->Export(outcome.snapshots, args.chart);
        if (!error.empty()) {
            Report("--chart " + args.chart + ": " + error);
            return kWriteFailed;
        }
    }
    sink->Commit();
    if (outcome.steps.fault) {
        Report("step " + std::to_string(outcome.steps.fault->step) + ": " +
               outcome.steps.fault->message);
        return kFault;
    }
    return kOk;
}

int Sweep(const SweepArguments& args) {
    SweepSettings settings;
    const ParamTexts& p = args.params;
    settings.axes = {ParseGrid("--k1", p.k1), ParseGrid("--k2", p.k2),
                     ParseGrid("--alpha", p.alpha), ParseGrid("--beta", p.beta),
                     ParseGrid("--growth", p.growth)};
    settings.steps = ParseInteger("--steps", args.steps, 0, kMaxSteps);
    if (!args.seeds.empty()) {
        settings.seeds = ParseSeedRange("--seeds", args.seeds);
    } else if (!args.seed.empty()) {
        const std::uint64_t seed = ParseSeed("--seed", args.seed);
        settings.seeds = {seed, seed};
    }
    if (!args.init.empty()) {
        settings.init = LoadInit(args.init, std::cin);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    settings.jobs = args.jobs.empty()
                        ? cores
                        : static_cast<unsigned>(ParseInteger("--jobs", args.jobs, 1, 1024));
    settings.shard = ParseShard("--shard", args.shard);
    const SweepGrid grid(settings);  // rejects an oversized grid before any file is made
    const StopSignals signals;       // before any file exists, so that Ctrl-C leaves none
    std::optional<CsvSink> sink;
    try {
        sink.emplace(args.out);
    } catch (const std::runtime_error& error) {
        throw UsageError(std::string("--out: ") + error.what());
    }

    ProgressLine progress;
    const bool complete =
        RunSweep(settings, sink->Stream(), signals.StopRequested(),
                 [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); });
    progress.Finish();
    if (!complete) {
        Report("stopped");
        return InterruptedStatus;
    }
    sink->Commit();
    return kOk;
}

int Main(int argc, char** argv) {
    CLI::App app{"Headless runs and parameter sweeps of Orlimar's Model, as exact CSV.",
                 "orlimar-sim"};
    app.set_version_flag("--version", std::string("orlimar-sim ") + ORLIMAR_VERSION);
    app.require_subcommand(1);

    // Options whose empty value would be a mistake.
    const auto given = [](CLI::App* command, const std::string& name, std::string& value,
                          const std::string& description) {
        return command->add_option(name, value, description)->check(kNonEmpty);
    };

    RunArguments run;
    CLI::App* runCommand = app.add_subcommand("run", "one run; a CSV row every --every steps");
    run.params.AddTo(*runCommand, "");
    auto* runSeed = given(runCommand, "--seed", run.seed, "seed of the random setup");
    auto* runInit = given(runCommand, "--init", run.init,
                          "24 starting shares: FILE, - (standard input) or uniform");
    runSeed->excludes(runInit);
    runCommand->add_option("--steps", run.steps, "steps to run")->capture_default_str();
    runCommand->add_option("--every", run.every, "write a row every M steps")
        ->capture_default_str();
    runCommand->add_flag("--detail", run.detail, "add attraction, repulsion, potential, colour");
    given(runCommand, "--out", run.out, "CSV file; - or none: standard output");
    given(runCommand, "--chart", run.chart, "population chart as FILE.png or FILE.svg");
    runCommand->add_flag("--literal", run.literal, "evaluate every exponential in each step")
        ->group("");

    SweepArguments sweep;
    CLI::App* sweepCommand =
        app.add_subcommand("sweep", "a grid of parameters and seeds; one CSV row per run");
    sweep.params.AddTo(*sweepCommand, ": V, V1,V2,... or START:STOP:STEP");
    auto* sweepSeeds = given(sweepCommand, "--seeds", sweep.seeds, "seeds A..B (default 1)");
    auto* sweepSeed = given(sweepCommand, "--seed", sweep.seed, "a single seed");
    auto* sweepInit = given(sweepCommand, "--init", sweep.init,
                            "24 starting shares instead of seeds: FILE, - or uniform");
    sweepSeeds->excludes(sweepSeed)->excludes(sweepInit);
    sweepSeed->excludes(sweepInit);
    sweepCommand->add_option("--steps", sweep.steps, "steps per run")->capture_default_str();
    given(sweepCommand, "--jobs", sweep.jobs, "worker threads (default: all cores)");
    sweepCommand->add_option("--shard", sweep.shard, "only block K of N of the rows, as K/N")
        ->capture_default_str();
    given(sweepCommand, "--out", sweep.out, "CSV file; - or none: standard output");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        Report(std::string(e.what()) + " (see orlimar-sim --help)");
        return kUsage;
    }

    try {
        return runCommand->parsed() ? Run(run) : Sweep(sweep);
    } catch (const UsageError& error) {
        Report(error.what());
        return kUsage;
    } catch (const std::bad_alloc&) {
        Report("out of memory");
        return kWriteFailed;
    } catch (const std::exception& error) {
        Report(error.what());
        return kWriteFailed;
    }
}

}  // namespace
}  // namespace orlimar::cli

int main(int argc, char** argv) {
    return orlimar::cli::Main(argc, argv);
}

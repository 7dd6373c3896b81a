#include "sweep_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "csv_format.h"
#include "ordered_writer.h"
#include "partial_csv.h"
#include "progress_line.h"
#include "provenance.h"
#include "stop_signals.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct SweepArguments {
    ParamTexts params;
    std::string seeds;
    std::string seed;
    std::string init;
    std::string steps = "39001";
    std::string jobs;
    std::string shard = "1/1";
    std::string out;
    std::string design;
    bool resume = false;
};

void AddOptions(CLI::App& command, SweepArguments& args) {
    args.params.AddTo(command, ": V, V1,V2,... or START:STOP:STEP");
    auto* seeds = AddGivenOption(command, "--seeds", args.seeds, "seeds A..B (default 1)");
    auto* seed = AddGivenOption(command, "--seed", args.seed, "a single seed");
    auto* init = AddGivenOption(command, "--init", args.init,
                                "24 starting shares instead of seeds: FILE, - or uniform");
    seeds->excludes(seed)->excludes(init);
    seed->excludes(init);
    command.add_option("--steps", args.steps, "steps per run")->capture_default_str();
    AddGivenOption(command, "--jobs", args.jobs, "worker threads (default: all cores)");
    command.add_option("--shard", args.shard, "only block K of N of the rows, as K/N")
        ->capture_default_str();
    AddGivenOption(command, "--out", args.out, "CSV file; - or none: standard output");
    AddGivenOption(command, "--design", args.design,
                   "run the points of a design CSV instead of a grid (see design)");
    command.add_flag("--resume", args.resume,
                     "continue the interrupted sweep in FILE.partial, keeping its rows");
}

// A sweep into a plain file: rows go to FILE.partial as they are made, FILE appears at the end,
// then its sidecar.
int SweepToFile(const SweepSettings& settings, const SweepArguments& args,
                const std::vector<std::string>& commandLine, const std::atomic<bool>& stop) {
    const SweepGrid grid(settings);
    const auto [first, end] = grid.ShardRows(settings.shard);
    Json record = SidecarHead("sweep", commandLine);
    record["sweep"] = DescribeSweep(settings);
    record["shard"] = DescribeShard(settings.shard);
    record["header"] = SweepHeader(settings.design.has_value());
    Json identity;
    for (const char* key : {"version", "started", "sweep", "shard"}) {
        identity[key] = record[key];
    }
    // Opened only at the end, so that a killed sweep leaves nothing but its partial file.
    Sidecar::Check(args.out);
    std::optional<PartialCsv> partial;
    try {
        partial.emplace(args.out, identity, record["header"].get<std::string>(), end - first,
                        args.resume);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw UsageError(std::string("--out: ") + error.what());
    }
    const std::uint64_t kept = partial->KeptRows();
    if (kept > 0) {
        Report("resuming: " + std::to_string(kept) + " of " + std::to_string(end - first) +
               " rows kept from '" + PartialCsv::PartialPath(args.out) + "'");
    }

    ProgressLine progress;
    const bool complete = RunSweep(
        settings, partial->Stream(), stop,
        [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); },
        SweepPart{kept, false});
    progress.Finish();
    if (!complete) {
        Report("stopped; the rows done are kept in '" + PartialCsv::PartialPath(args.out) +
               "' (continue with --resume)");
        return InterruptedStatus;
    }
    // Filled from the rows on disk (kept ones included) before the CSV takes its name, so that
    // the CSV never appears without it.
    record["started"] = partial->Identity().value("started", record["started"]);
    Sidecar sidecar(args.out);
    sidecar.Fill(std::move(record), partial->Digest());
    sidecar.File()->Finish();
    partial->Finish();
    sidecar.File()->Publish();
    return ExitOk;
}

int Sweep(const SweepArguments& args, const CLI::App& command,
          const std::vector<std::string>& commandLine) {
    SweepSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.axes[i] = ParseGrid(OptionName(ParamTable[i]), args.params.texts[i]);
    }
    settings.steps = ParseInteger("--steps", args.steps, 0, MaxSteps);
    if (!args.seeds.empty()) {
        settings.seeds = ParseSeedRange("--seeds", args.seeds);
    } else if (!args.seed.empty()) {
        const std::uint64_t seed = ParseSeed("--seed", args.seed);
        settings.seeds = {seed, seed};
    }
    if (!args.init.empty()) {
        settings.init = LoadInit(args.init, stdin);
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    settings.jobs = args.jobs.empty()
                        ? cores
                        : static_cast<unsigned>(ParseInteger("--jobs", args.jobs, 1, 1024));
    settings.shard = ParseShard("--shard", args.shard);
    if (!args.design.empty()) {
        settings.design = LoadDesign(args.design);
        CheckDesignAgainstAxes(settings, [&](std::size_t param) {
            return command.get_option(OptionName(ParamTable[param]))->count() > 0;
        });
    }
    const SweepGrid grid(settings);  // rejects an oversized grid before any file is made
    const StopSignals signals;       // before any file exists, so that Ctrl-C leaves none
    if (IsPlainFilePath(args.out)) {
        return SweepToFile(settings, args, commandLine, signals.StopRequested());
    }
    if (args.resume) {
        throw UsageError("--resume needs --out to name a plain file");
    }
    CsvSink sink(args.out);

    ProgressLine progress;
    const bool complete =
        RunSweep(settings, sink.Stream(), signals.StopRequested(),
                 [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); });
    progress.Finish();
    if (!complete) {
        Report("stopped");
        return InterruptedStatus;
    }
    sink.Commit();
    return ExitOk;
}

}  // namespace

CommandEntry DeclareSweepCommand(CLI::App& command) {
    return DeclareCommand(
        command, AddOptions,
        [&command](const SweepArguments& args, const std::vector<std::string>& commandLine) {
            return Sweep(args, command, commandLine);
        });
}

std::array<std::vector<double>, ParamCount> DesignAxes() {
    std::array<std::vector<double>, ParamCount> axes;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        axes[i] = {ParamTable[i].Design};
    }
    return axes;
}

SweepGrid::SweepGrid(const SweepSettings& settings) : settings_(settings) {
    runsPerPoint_ = settings.init ? 1 : settings.seeds.Count();
    bool tooMany = runsPerPoint_ == 0 || runsPerPoint_ > MaxSweepRows;
    rows_ = runsPerPoint_;
    const auto multiply = [&](std::uint64_t count) {
        tooMany = tooMany || __builtin_mul_overflow(rows_, count, &rows_) || rows_ > MaxSweepRows;
    };
    if (settings.design) {
        multiply(settings.design->Points());
    } else {
        for (const auto& axis : settings.axes) {
            multiply(axis.size());
        }
    }
    if (tooMany) {
        throw UsageError("sweep: more than " + std::to_string(MaxSweepRows) +
                         " runs; narrow the grid or the seeds");
    }
}

std::pair<std::uint64_t, std::uint64_t> SweepGrid::ShardRows(const Shard& shard) const {
    const std::uint64_t base = rows_ / shard.count;
    const std::uint64_t extra = rows_ % shard.count;
    const auto start = [&](std::uint64_t k) { return k * base + std::min(k, extra); };
    return {start(shard.index - 1), start(shard.index)};
}

std::optional<SweepRecord> SweepGrid::Record(std::uint64_t row, RingModel& model,
                                             const std::atomic<bool>& stop) const {
    StartFrom start;
    start.shares = settings_.init;
    start.seed = settings_.seeds.first + row % runsPerPoint_;
    const std::uint64_t point = row / runsPerPoint_;
    SweepRecord record;
    std::uint64_t rest = point;
    for (std::size_t axis = record.params.size(); axis-- > 0;) {
        const auto& axisValues = settings_.axes[axis];
        record.params[axis] = axisValues[rest % axisValues.size()];
        rest /= axisValues.size();
    }
    const std::optional<Design>& design = settings_.design;
    if (design) {
        record.point = point + 1;
        for (std::size_t column = 0; column < design->parameters.size(); ++column) {
            record.params[design->parameters[column]] = design->At(point, column);
        }
    }

    // A faulting step leaves a half-updated ring; the row shows the state after the last
    // completed step, which is what `steps` counts (the given shares when the setup faults). The
    // run is deterministic, so that state is rebuilt by replaying it, only when a fault occurs.
    const ModelParams params = ParamsFromValues(record.params);
    const auto keepGoing = [](std::int64_t) { return true; };
    StepsResult result;
    std::optional<Settlement> settled;
    result.fault = PrepareModel(model, params, start);
    if (!result.fault) {
        SettleWatch watch(model, false);
        result = RunSteps(model, settings_.steps, false, stop, [&](std::int64_t) {
            if (settled || !watch.AfterStep(model)) {
                return true;
            }
            settled = watch.Settled();
            return settings_.everyStep;
        });
        if (settled && !settings_.everyStep && !result.interrupted) {
            // The state after the last step is the cycle's state a whole number of periods
            // earlier. Those steps have all been taken once without a fault, so they cannot
            // fault now.
            const std::int64_t left = (settings_.steps - result.stepsDone) % settled->period;
            result.interrupted = RunSteps(model, left, false, stop, keepGoing).interrupted;
            result.stepsDone = settings_.steps;
        }
        if (result.fault) {
            PrepareModel(model, params, start);
            RunSteps(model, result.stepsDone, false, stop, keepGoing);
        }
    }
    if (result.interrupted || stop.load()) {
        return std::nullopt;
    }
    if (!settings_.init) {
        record.seed = start.seed;
    }
    record.status = result.fault ? result.fault->message : "ok";
    record.steps = result.stepsDone;
    record.last = result.fault && result.fault->step == 0 ? *start.shares : model.Populations();
    record.summary = Summarise(record.last);
    record.settled = settled;
    return record;
}

void CheckDesignAgainstAxes(const SweepSettings& settings,
                            const std::function<bool(std::size_t)>& given) {
    const Design& design = *settings.design;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string option = OptionName(ParamTable[i]);
        const bool inDesign = std::find(design.parameters.begin(), design.parameters.end(), i) !=
                              design.parameters.end();
        if (inDesign && given(i)) {
            throw UsageError(option + ": the design already sets " +
                             std::string(ParamTable[i].Key) + "; give it in one place");
        }
        if (!inDesign && settings.axes[i].size() > 1) {
            throw UsageError(option + ": a design sweep takes one value for " +
                             std::string(ParamTable[i].Key) + "; vary it in the design instead");
        }
    }
}

std::vector<std::string> SweepColumnNames(bool designPoints) {
    std::vector<std::string> names;
    if (designPoints) {
        names.emplace_back("point");
    }
    for (const ParamInfo& param : ParamTable) {
        names.emplace_back(param.Key);
    }
    for (const char* name :
         {"seed", "status", "steps", "sum", "max", "peaks", "settled", "period"}) {
        names.emplace_back(name);
    }
    for (int i = 0; i < CellCount; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        names.push_back(std::move(name));
    }
    return names;
}

std::string SweepHeader(bool designPoints) {
    std::string header;
    for (const std::string& name : SweepColumnNames(designPoints)) {
        AppendText(header, name);
    }
    return header;
}

std::string SweepRowText(const SweepRecord& record) {
    std::string text;
    if (record.point) {
        AppendInteger(text, static_cast<std::int64_t>(*record.point));
    }
    for (const double value : record.params) {
        AppendReal(text, value);
    }
    AppendText(text, record.seed ? std::to_string(*record.seed) : std::string());
    AppendText(text, record.status);
    AppendInteger(text, record.steps);
    AppendReal(text, record.summary.sum);
    AppendReal(text, record.summary.max);
    AppendInteger(text, record.summary.peaks);
    AppendText(text, record.settled ? std::to_string(record.settled->step) : std::string());
    AppendText(text, record.settled ? std::to_string(record.settled->period) : std::string());
    for (const double share : record.last) {
        AppendReal(text, share);
    }
    return text;
}

ShareSummary Summarise(const Shares& shares) {
    ShareSummary summary;
    summary.max = shares[0];
    for (std::size_t i = 0; i < shares.size(); ++i) {
        summary.sum = summary.sum + shares[i];
        summary.max = std::max(summary.max, shares[i]);
        const double left = shares[(i + shares.size() - 1) % shares.size()];
        const double right = shares[(i + 1) % shares.size()];
        if (shares[i] > left && shares[i] > right) {
            ++summary.peaks;
        }
    }
    return summary;
}

namespace {

// One model per worker, reused for all of its rows; each row made by `shape` from its record.
template <class Row, class Shape>
std::function<RowMakerOf<Row>()> RowMakers(const SweepGrid& grid, const std::atomic<bool>& stop,
                                           Shape shape) {
    return [&grid, &stop, shape]() -> RowMakerOf<Row> {
        auto model = std::make_shared<RingModel>();
        return [&grid, &stop, shape, model](std::uint64_t row) -> std::optional<Row> {
            std::optional<SweepRecord> record = grid.Record(row, *model, stop);
            if (!record) {
                return std::nullopt;
            }
            return shape(std::move(*record));
        };
    };
}

}  // namespace

bool RunSweep(const SweepSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
              const SweepProgress& progress, const SweepPart& part) {
    const SweepGrid grid(settings);
    const auto [shardFirst, end] = grid.ShardRows(settings.shard);
    const std::uint64_t first = std::min(end, shardFirst + part.skipRows);
    if (part.header) {
        out << SweepHeader(settings.design.has_value()) << '\n';
    }
    // The text is made by the workers, so that formatting runs in parallel too.
    const auto makers = RowMakers<std::string>(
        grid, stop, [](SweepRecord&& record) { return SweepRowText(record); });
    return WriteRowsInOrder(first, end, settings.jobs, out, stop, makers, progress);
}

bool RunSweepRecords(const SweepSettings& settings, const std::atomic<bool>& stop,
                     const SweepProgress& progress,
                     const std::function<void(SweepRecord&&)>& consume) {
    const SweepGrid grid(settings);
    const auto [first, end] = grid.ShardRows(settings.shard);
    const auto makers =
        RowMakers<SweepRecord>(grid, stop, [](SweepRecord&& record) { return std::move(record); });
    return DeliverRowsInOrder<SweepRecord>(first, end, settings.jobs, stop, makers, consume,
                                           progress);
}

}  // namespace orlimar::cli

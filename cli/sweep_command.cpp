#include "sweep_command.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "csv_format.h"

namespace orlimar::cli {

namespace {

constexpr std::array<const char*, 5> kAxisNames{"k1", "k2", "alpha", "beta", "growth"};

ModelParams ParamsFrom(const std::array<double, 5>& values) {
    return ModelParams{values[0], values[1], values[2], values[3], values[4]};
}

// Rows the workers may run ahead of the writer, per worker: bounds the memory a slow row costs.
constexpr std::uint64_t kRowsAheadPerJob = 1024;

}  // namespace

SweepGrid::SweepGrid(const SweepSettings& settings) : settings_(settings) {
    runsPerPoint_ = settings.init ? 1 : settings.seeds.Count();
    bool tooMany = runsPerPoint_ == 0 || runsPerPoint_ > MaxSweepRows;
    rows_ = runsPerPoint_;
    for (const auto& axis : settings.axes) {
        tooMany =
            tooMany || __builtin_mul_overflow(rows_, axis.size(), &rows_) || rows_ > MaxSweepRows;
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

std::optional<std::string> SweepGrid::Row(std::uint64_t row, RingModel& model,
                                          const std::atomic<bool>& stop) const {
    StartFrom start;
    start.shares = settings_.init;
    start.seed = settings_.seeds.first + row % runsPerPoint_;
    std::uint64_t point = row / runsPerPoint_;
    std::array<double, 5> values{};
    for (std::size_t axis = values.size(); axis-- > 0;) {
        const auto& axisValues = settings_.axes[axis];
        values[axis] = axisValues[point % axisValues.size()];
        point /= axisValues.size();
    }

    // A faulting step leaves a half-updated ring; the row shows the state after the last
    // completed step, which is what `steps` counts (the given shares when the setup faults). The
    // run is deterministic, so that state is rebuilt by replaying it, only when a fault occurs.
    const ModelParams params = ParamsFrom(values);
    const auto noOp = [](std::int64_t) {};
    StepsResult result;
    result.fault = PrepareModel(model, params, start);
    if (!result.fault) {
        result = RunSteps(model, settings_.steps, false, stop, noOp);
        if (result.fault) {
            PrepareModel(model, params, start);
            RunSteps(model, result.stepsDone, false, stop, noOp);
        }
    }
    if (result.interrupted || stop.load()) {
        return std::nullopt;
    }
    const Shares last =
        result.fault && result.fault->step == 0 ? *start.shares : Populations(model);

    std::string text;
    for (const double value : values) {
        AppendReal(text, value);
    }
    AppendText(text, settings_.init ? std::string() : std::to_string(start.seed));
    AppendText(text, result.fault ? result.fault->message : "ok");
    AppendInteger(text, result.stepsDone);
    const ShareSummary summary = Summarise(last);
    AppendReal(text, summary.sum);
    AppendReal(text, summary.max);
    AppendInteger(text, summary.peaks);
    for (const double share : last) {
        AppendReal(text, share);
    }
    return text;
}

std::string SweepHeader() {
    std::string header;
    for (const char* name : kAxisNames) {
        AppendText(header, name);
    }
    for (const char* name : {"seed", "status", "steps", "sum", "max", "peaks"}) {
        AppendText(header, name);
    }
    AppendCellColumns(header, "p");
    return header;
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

bool RunSweep(const SweepSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
              const SweepProgress& progress) {
    const SweepGrid grid(settings);
    // Plain variables rather than a structured binding: the lambdas below capture them.
    const auto rows = grid.ShardRows(settings.shard);
    const std::uint64_t first = rows.first;
    const std::uint64_t end = rows.second;
    out << SweepHeader() << '\n';

    const unsigned jobs = std::max(1u, settings.jobs);
    const std::uint64_t ahead = kRowsAheadPerJob * jobs;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, std::string> finished;  // rows done but not yet written
    std::uint64_t written = first;
    std::atomic<std::uint64_t> next{first};
    std::atomic<bool> quit{false};  // stop, or a worker failed
    std::exception_ptr failure;

    const auto work = [&] {
        try {
            RingModel model;
            model.CreateCells();
            for (;;) {
                const std::uint64_t row = next.fetch_add(1);
                if (row >= end) {
                    return;
                }
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return row < written + ahead || quit.load(); });
                }
                std::optional<std::string> text;
                if (!quit.load()) {
                    text = grid.Row(row, model, stop);
                }
                if (!text) {
                    return;
                }
                {
                    const std::lock_guard lock(mutex);
                    finished.emplace(row, std::move(*text));
                }
                changed.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                failure = std::current_exception();
                quit = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    const auto needed = std::min<std::uint64_t>(jobs, std::max<std::uint64_t>(end - first, 1));
    for (std::uint64_t i = 0; i < needed; ++i) {
        workers.emplace_back(work);
    }

    std::vector<std::string> batch;
    while (written < end) {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
                return finished.count(written) != 0 || quit.load() || stop.load();
            });
            if (stop.load()) {
                quit = true;
            }
            if (quit.load()) {
                break;
            }
            for (auto it = finished.find(written); it != finished.end() && it->first == written;
                 it = finished.erase(it), ++written) {
                batch.push_back(std::move(it->second));
            }
        }
        changed.notify_all();
        for (const std::string& text : batch) {
            out << text << '\n';
        }
        batch.clear();
        if (progress) {
            progress(written - first, end - first);
        }
    }
    changed.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    out.flush();
    return written == end;
}

}  // namespace orlimar::cli

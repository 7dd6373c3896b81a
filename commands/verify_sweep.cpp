// verify of a sweep's and a run's rows: a sweep's chosen rows re-run as the sweep ran them, a
// run's in one pass up to the last row chosen.

#include <algorithm>
#include <functional>
#include <utility>

#include "commands/verify_parts.h"
#include "files/csv_format.h"
#include "files/settings_json.h"
#include "runner/run.h"
#include "runner/sweep.h"
#include "store/open_output.h"

namespace orlimar::verification {

Done VerifySweep(const Work& work) {
    const std::string source = SidecarPath(work.path);
    SweepSettings settings = SweepFromDescription(Field(work.sidecar, "sweep", source), source);
    CheckGridSha256(work, "sweep", settings.axes);
    settings.shard = ShardFromDescription(Field(work.sidecar, "shard", source), source);
    settings.jobs = work.jobs;
    const SweepGrid grid(settings);
    const auto [first, end] = grid.ShardRows(settings.shard);
    const std::string header = SweepHeader(settings.design.has_value());
    CsvFileLines lines(work.path);
    Compare(lines, header, 0, header);
    if (work.fileRows != end - first) {
        throw Mismatch{"the file has " + std::to_string(work.fileRows) + " rows, its sweep " +
                       std::to_string(end - first)};
    }
    const std::vector<std::uint64_t> chosen = ChooseRows(end - first, work.count);
    std::vector<std::uint64_t> gridRows;
    for (const std::uint64_t row : chosen) {
        gridRows.push_back(first + row);
    }
    std::uint64_t next = 0;
    const std::function<void(std::string &&)> check = [&](std::string&& text) {
        Compare(lines, header, chosen[next++] + 1, text);
    };
    DeliverChosenSweepRows<std::string>(
        grid, gridRows, work.jobs, work.stop,
        [](SweepRecord&& record) { return SweepRowText(record); }, check);
    return Rerun(chosen.size(), work.fileRows);
}

namespace {

// Takes a re-run's rows and compares the chosen ones with the file as they come; ends the run
// after the last of them unless the whole file is checked.
class RunChecker : public RunRowSink {
  public:
    RunChecker(CsvFileLines& lines, std::vector<std::uint64_t> chosen, bool detail, bool stopEarly)
        : lines_(lines),
          chosen_(std::move(chosen)),
          header_(RunHeader(detail)),
          detail_(detail),
          stopEarly_(stopEarly) {
        Compare(lines_, header_, 0, header_);
    }

    bool Row(const RunRow& row) override {
        ++rows_;
        if (next_ < chosen_.size() && chosen_[next_] + 1 == rows_) {
            Compare(lines_, header_, rows_, RunRowText(row, detail_));
            ++next_;
        }
        return !(stopEarly_ && next_ == chosen_.size());
    }

    bool SawAllChosen() const { return next_ == chosen_.size(); }
    std::uint64_t RowsSeen() const { return rows_; }

  private:
    CsvFileLines& lines_;
    std::vector<std::uint64_t> chosen_;
    std::string header_;
    bool detail_;
    bool stopEarly_;
    std::uint64_t rows_ = 0;
    std::size_t next_ = 0;
};

}  // namespace

Done VerifyRun(const Work& work) {
    const std::string source = SidecarPath(work.path);
    const RunSettings settings = RunFromDescription(Field(work.sidecar, "run", source), source);
    CsvFileLines lines(work.path);
    const bool all = work.count >= work.fileRows;
    RunChecker checker(lines, ChooseRows(work.fileRows, work.count), settings.detail, !all);
    RunSimulation(settings, checker, work.stop);
    if (work.stop) {
        return {};
    }
    if (!all && !checker.SawAllChosen()) {
        // The re-run ended before the last row chosen: the file has rows the run does not make.
        const std::uint64_t row = checker.RowsSeen() + 1;
        throw Mismatch{"row " + std::to_string(row) + " is in the file but not in the re-run", row,
                       "", ""};
    }
    if (all && checker.RowsSeen() != work.fileRows) {
        throw Mismatch{"the re-run has " + std::to_string(checker.RowsSeen()) + " rows, the file " +
                       std::to_string(work.fileRows)};
    }
    return Rerun(std::min(work.count, work.fileRows), work.fileRows);
}

}  // namespace orlimar::verification

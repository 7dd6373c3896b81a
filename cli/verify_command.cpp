#include "cli/verify_command.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "cli/cli_grammar.h"
#include "cli/stop_signals.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/settings_json.h"
#include "files/sidecar.h"
#include "model/correct_maths.h"
#include "model/number_text.h"
#include "model/ring_model.h"
#include "runner/ordered_writer.h"
#include "runner/run.h"
#include "runner/sweep.h"
#include "store/csv_lines.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar::cli {

namespace {

struct VerifyArguments {
    std::string file;
    std::string rows;
    std::string jobs;
};

// The first row that did not come out as the file has it.
struct Mismatch {
    std::string what;
    std::uint64_t line = 0;  // of the file; 0 for the header or the file as a whole
};

// Compares line `line` of the file with the re-run's text; throws Mismatch naming the first
// column that differs.
void Compare(CsvFileLines& lines, const std::string& header, std::uint64_t line,
             const std::string& rerun) {
    const std::optional<std::string> kept = lines.Line(line);
    const std::string where = line == 0 ? "the header" : "row " + std::to_string(line);
    if (!kept) {
        throw Mismatch{where + " is missing from the file", line};
    }
    if (*kept == rerun) {
        return;
    }
    const auto names = CsvCells(header);
    const auto a = CsvCells(*kept);
    const auto b = CsvCells(rerun);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x(i < a.size() ? a[i] : "(none)");
        const std::string y(i < b.size() ? b[i] : "(none)");
        if (x != y) {
            const std::string column =
                i < names.size() ? std::string(names[i]) : std::to_string(i + 1);
            throw Mismatch{where + " does not match: " + column + " is " + x + " in the file, " +
                               y + " re-run",
                           line};
        }
    }
}

// `count` of the numbers 0 .. total-1, in increasing order, chosen at random.
std::vector<std::uint64_t> ChooseRows(std::uint64_t total, std::uint64_t count) {
    std::vector<std::uint64_t> chosen;
    if (count >= total) {
        chosen.resize(total);
        std::iota(chosen.begin(), chosen.end(), std::uint64_t{0});
        return chosen;
    }
    // Selection sampling: each number is taken with the chance (still needed) / (still left).
    std::mt19937_64 random(std::random_device{}());
    std::uint64_t needed = count;
    for (std::uint64_t i = 0; i < total && needed > 0; ++i) {
        if (std::uniform_int_distribution<std::uint64_t>(0, total - i - 1)(random) < needed) {
            chosen.push_back(i);
            --needed;
        }
    }
    return chosen;
}

void VerifySweep(const Json& sidecar, const std::string& path, std::uint64_t fileRows,
                 std::uint64_t count, unsigned jobs, const std::atomic<bool>& stop) {
    const std::string source = SidecarPath(path);
    SweepSettings settings = SweepFromDescription(Field(sidecar, "sweep", source), source);
    settings.shard = ShardFromDescription(Field(sidecar, "shard", source), source);
    settings.jobs = jobs;
    const SweepGrid grid(settings);
    const auto [shardFirst, end] = grid.ShardRows(settings.shard);
    const std::uint64_t first = shardFirst;  // a plain variable, as the row makers capture it
    const std::string header = SweepHeader(settings.design.has_value());
    CsvFileLines lines(path);
    Compare(lines, header, 0, header);
    if (fileRows != end - first) {
        throw Mismatch{"the file has " + std::to_string(fileRows) + " rows, its sweep " +
                       std::to_string(end - first)};
    }
    const std::vector<std::uint64_t> chosen = ChooseRows(end - first, count);
    const auto rowMakers = SweepRowMakers<std::string>(
        grid, stop, [](SweepRecord&& record) { return SweepRowText(record); });
    // Row i of the delivery is the i-th row chosen.
    const auto newMaker = [&]() -> RowMaker {
        return [&, make = rowMakers()](std::uint64_t i) { return make(first + chosen[i]); };
    };
    std::uint64_t next = 0;
    const auto check = [&](std::string&& text) {
        Compare(lines, header, chosen[next++] + 1, text);
    };
    DeliverRowsInOrder<std::string>(0, chosen.size(), jobs, stop, newMaker, check, nullptr);
}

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

void VerifyRun(const Json& sidecar, const std::string& path, std::uint64_t fileRows,
               std::uint64_t count, const std::atomic<bool>& stop) {
    const std::string source = SidecarPath(path);
    const RunSettings settings = RunFromDescription(Field(sidecar, "run", source), source);
    CsvFileLines lines(path);
    const bool all = count >= fileRows;
    RunChecker checker(lines, ChooseRows(fileRows, count), settings.detail, !all);
    RunSimulation(settings, checker, stop);
    if (stop) {
        return;
    }
    if (!all && !checker.SawAllChosen()) {
        // The re-run ended before the last row chosen: the file has rows the run does not make.
        throw Mismatch{"row " + std::to_string(checker.RowsSeen() + 1) +
                       " is in the file but not in the re-run"};
    }
    if (all && checker.RowsSeen() != fileRows) {
        throw Mismatch{"the re-run has " + std::to_string(checker.RowsSeen()) + " rows, the file " +
                       std::to_string(fileRows)};
    }
}

// How many of the weights e^(-1 * alpha * d) and e^(-1 * beta * d) of the ring's distances the
// C library's exponential rounds otherwise than the correctly rounded one, on this processor.
int WeightsTheLibraryRoundsOtherwise(double alpha, double beta) {
    RingModel ring;
    std::set<double> arguments;
    for (int i = 0; i < CellCount; ++i) {
        ring.CalcDistances(i);
        for (double d : ring.Cells[static_cast<std::size_t>(i)].Dist) {
            arguments.insert(-1.0 * alpha * d);
            arguments.insert(-1.0 * beta * d);
        }
    }
    int count = 0;
    for (double x : arguments) {
        count +=
            std::bit_cast<std::uint64_t>(std::exp(x)) != std::bit_cast<std::uint64_t>(cr::Exp(x));
    }
    return count;
}

// A file made before the maths were correctly rounded has no "maths" in its sidecar: its weights
// came from the C library's exponential, which rounds some of them wrongly, and differently on
// different processors. Says whether that explains the mismatched row.
std::string OldMathsNote(const Json& sidecar, const std::string& file, const Mismatch& mismatch) {
    if (!sidecar.is_object() || sidecar.contains("maths") || mismatch.line == 0) {
        return "";
    }
    const std::string source = SidecarPath(file);
    double alpha = 0.0;
    double beta = 0.0;
    try {
        if (Field(sidecar, "kind", source) == "run") {
            const RunSettings run = RunFromDescription(Field(sidecar, "run", source), source);
            alpha = run.params.Alpha;
            beta = run.params.Beta;
        } else {
            CsvFileLines lines(file);
            const std::optional<std::string> header = lines.Line(0);
            const std::optional<std::string> row = lines.Line(mismatch.line);
            if (!header || !row) {
                return "";
            }
            const auto names = CsvCells(*header);
            const auto cells = CsvCells(*row);
            for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
                double* to = names[i] == "alpha" ? &alpha : names[i] == "beta" ? &beta : nullptr;
                if (to != nullptr) {
                    std::from_chars(cells[i].data(), cells[i].data() + cells[i].size(), *to);
                }
            }
        }
    } catch (const std::exception&) {
        return "";  // no note then
    }
    const std::string made = "; the file was made before the maths were correctly rounded ('" +
                             source + "' names none), and at alpha " + ShortestRoundTrip(alpha) +
                             ", beta " + ShortestRoundTrip(beta);
    const int otherwise = WeightsTheLibraryRoundsOtherwise(alpha, beta);
    if (otherwise == 0) {
        return made +
               " the C library's exponential gives the correctly rounded weights here, so "
               "that does not explain it";
    }
    return made + " the C library's exponential rounds " + std::to_string(otherwise) +
           " of the weights wrongly here: the old exponential explains the difference, and the "
           "re-run's bits are the correctly rounded ones";
}

// A sweep stopped after its sidecar took its name and before the CSV did leaves the rows the
// sidecar describes in FILE.partial; the same sweep with --resume puts them in place.
std::string UnfinishedSweepHint(const Json& sidecar, const std::string& file) {
    const std::string partial = CommandOutput::PartialPath(file);
    try {
        const auto recorded = sidecar.find("csv_sha256");
        if (recorded != sidecar.end() && recorded->is_string() &&
            std::filesystem::exists(partial) &&
            DigestFile(partial).sha256 == recorded->get<std::string>()) {
            return " ('" + partial +
                   "' holds the rows its sidecar describes: the sweep was stopped while being put "
                   "in place; run it again with --resume to finish it)";
        }
    } catch (const std::exception&) {
        // No hint then.
    }
    return "";
}

int Verify(const VerifyArguments& args) {
    const std::uint64_t count =
        args.rows.empty()
            ? UINT64_MAX
            : static_cast<std::uint64_t>(ParseInteger("--rows", args.rows, 1, INT64_MAX));
    const unsigned jobs = ParseJobs("--jobs", args.jobs);
    const StopSignals signals;  // Ctrl-C and SIGTERM end it with the status of every command
    const Json sidecar = ReadSidecar(args.file);
    const std::string source = SidecarPath(args.file);
    FileDigest digest;
    try {
        digest = DigestFile(args.file);
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what() + UnfinishedSweepHint(sidecar, args.file));
    }
    const std::uint64_t fileRows = digest.RowsAfterHeader();
    const Json& kind = Field(sidecar, "kind", source);
    const auto stopped = [&] {
        Report("stopped");
        return InterruptedStatus;
    };
    try {
        if (kind == "sweep") {
            VerifySweep(sidecar, args.file, fileRows, count, jobs, signals.StopRequested());
        } else if (kind == "run") {
            VerifyRun(sidecar, args.file, fileRows, count, signals.StopRequested());
        } else {
            const std::string shown =
                kind.is_string() ? "'" + kind.get<std::string>() + "'" : kind.dump();
            throw UsageError(source + ": unknown kind " + OneLine(shown));
        }
        if (signals.StopRequested()) {
            return stopped();
        }
        if (digest.sha256 != Field(sidecar, "csv_sha256", source)) {
            throw Mismatch{"the rows re-run match, but the file does not have the SHA-256 in '" +
                           source + "'"};
        }
    } catch (const Mismatch& mismatch) {
        if (signals.StopRequested()) {
            return stopped();  // a re-run cut short proves nothing either way
        }
        Report(args.file + ": " + mismatch.what + OldMathsNote(sidecar, args.file, mismatch) +
               UnfinishedSweepHint(sidecar, args.file));
        return ExitWriteFailed;
    } catch (const Json::exception&) {
        // A field of the wrong type deep in the record.
        throw UsageError(source + ": not a readable sidecar (a field has the wrong type)");
    }
    std::cout << args.file << ": " << std::min(count, fileRows) << " of " << fileRows
              << " rows re-run, all match\n";
    return ExitOk;
}

void AddOptions(CLI::App& command, VerifyArguments& args) {
    command.add_option("file", args.file, "a CSV written by run or sweep, beside its .json")
        ->required();
    AddGivenOption(command, "--rows", args.rows, "re-run K rows chosen at random (default: all)");
    AddGivenOption(
        command, "--jobs", args.jobs,
        "worker threads (default: the CPUs this process may use, within any cgroup CPU quota)");
}

}  // namespace

CommandEntry DeclareVerifyCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Verify);
}

}  // namespace orlimar::cli

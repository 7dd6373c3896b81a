#include "cli/verify_command.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "cli/cli_grammar.h"
#include "cli/stop_signals.h"
#include "files/basins_rows.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/scan_rows.h"
#include "files/settings_json.h"
#include "files/sidecar.h"
#include "model/correct_maths.h"
#include "model/number_text.h"
#include "model/ring_model.h"
#include "runner/argument_rules.h"
#include "runner/basins.h"
#include "runner/row_delivery.h"
#include "runner/run.h"
#include "runner/scan.h"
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

// Compares row `line` of a file (`kept`, none when the file ends before it) with the re-run's
// text; throws Mismatch naming the first column that differs. `of` names the file when it is not
// the one verified (" of 'scan.boundaries.csv'").
void CompareLine(const std::optional<std::string>& kept, const std::string& header,
                 std::uint64_t line, const std::string& rerun, const std::string& of = "") {
    const std::string where = (line == 0 ? "the header" : "row " + std::to_string(line)) + of;
    const std::uint64_t at = of.empty() ? line : 0;
    if (!kept) {
        throw Mismatch{where + " is missing from the file", at};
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
                           at};
        }
    }
}

void Compare(CsvFileLines& lines, const std::string& header, std::uint64_t line,
             const std::string& rerun, const std::string& of = "") {
    CompareLine(lines.Line(line), header, line, rerun, of);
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

// What a verify re-ran, for its last line: "3 of 40 rows re-run".
std::string Rerun(std::uint64_t rows, std::uint64_t of) {
    return std::to_string(rows) + " of " + std::to_string(of) + " rows re-run";
}

std::string VerifySweep(const Json& sidecar, const std::string& path, std::uint64_t fileRows,
                        std::uint64_t count, unsigned jobs, const std::atomic<bool>& stop) {
    const std::string source = SidecarPath(path);
    SweepSettings settings = SweepFromDescription(Field(sidecar, "sweep", source), source);
    settings.shard = ShardFromDescription(Field(sidecar, "shard", source), source);
    settings.jobs = jobs;
    const SweepGrid grid(settings);
    const auto [first, end] = grid.ShardRows(settings.shard);
    const std::string header = SweepHeader(settings.design.has_value());
    CsvFileLines lines(path);
    Compare(lines, header, 0, header);
    if (fileRows != end - first) {
        throw Mismatch{"the file has " + std::to_string(fileRows) + " rows, its sweep " +
                       std::to_string(end - first)};
    }
    const std::vector<std::uint64_t> chosen = ChooseRows(end - first, count);
    std::vector<std::uint64_t> gridRows;
    for (const std::uint64_t row : chosen) {
        gridRows.push_back(first + row);
    }
    std::uint64_t next = 0;
    const std::function<void(std::string &&)> check = [&](std::string&& text) {
        Compare(lines, header, chosen[next++] + 1, text);
    };
    DeliverChosenSweepRows<std::string>(
        grid, gridRows, jobs, stop, [](SweepRecord&& record) { return SweepRowText(record); },
        check);
    return Rerun(chosen.size(), fileRows);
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

std::string VerifyRun(const Json& sidecar, const std::string& path, std::uint64_t fileRows,
                      std::uint64_t count, const std::atomic<bool>& stop) {
    const std::string source = SidecarPath(path);
    const RunSettings settings = RunFromDescription(Field(sidecar, "run", source), source);
    CsvFileLines lines(path);
    const bool all = count >= fileRows;
    RunChecker checker(lines, ChooseRows(fileRows, count), settings.detail, !all);
    RunSimulation(settings, checker, stop);
    if (stop) {
        return "";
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
    return Rerun(std::min(count, fileRows), fileRows);
}

// Where the points of a file of points (a scan's values, a census's grid points) begin, as its own
// rows tell: their reader takes the rows in order and counts the points it has read whole.
struct PointRows {
    std::vector<std::uint64_t> first;  // each point's first row, from 1, a point half read included
    std::uint64_t whole = 0;           // the points read whole
    std::uint64_t refused = 0;         // the row the reader refused, or 0
    std::string problem;               // what is wrong with it

    // The point row `row` lies in (the one the reader stopped in, for a row beyond).
    std::uint64_t PointOf(std::uint64_t row) const {
        return static_cast<std::uint64_t>(std::upper_bound(first.begin(), first.end(), row) -
                                          first.begin()) -
               1;
    }
};

// `take` reads a row as the file's next (giving what is wrong with it, or ""), `whole` counts the
// points read whole; the reading stops at the first row refused.
PointRows ReadPointRows(const std::string& path, std::uint64_t fileRows,
                        const std::function<std::string(std::string_view)>& take,
                        const std::function<std::uint64_t()>& whole) {
    PointRows rows;
    CsvFileLines lines(path);
    for (std::uint64_t row = 1; row <= fileRows; ++row) {
        const std::optional<std::string> line = lines.Line(row);
        if (!line) {
            break;
        }
        if (whole() == rows.first.size()) {
            rows.first.push_back(row);
        }
        rows.problem = take(*line);
        if (!rows.problem.empty()) {
            rows.refused = row;
            break;
        }
    }
    rows.whole = whole();
    return rows;
}

// The points to re-run, in order, for the rows chosen (numbers from 0): each point holding one,
// the point the reading stopped in (so that a changed cell there is named by its column), and for
// a chain every point up to the last of them.
std::vector<std::uint64_t> PointsToRun(const PointRows& rows,
                                       const std::vector<std::uint64_t>& chosen,
                                       std::uint64_t points, bool chain) {
    std::set<std::uint64_t> wanted;
    for (const std::uint64_t row : chosen) {
        wanted.insert(rows.PointOf(row + 1));
    }
    if (!rows.first.empty() && (rows.refused != 0 || rows.whole < rows.first.size())) {
        wanted.insert(rows.first.size() - 1);
    }
    wanted.erase(wanted.lower_bound(points), wanted.end());  // rows after the last point
    if (chain && !wanted.empty()) {
        const std::uint64_t last = *wanted.rbegin();
        for (std::uint64_t point = 0; point < last; ++point) {
            wanted.insert(point);
        }
    }
    return {wanted.begin(), wanted.end()};
}

// What the reading of the rows found wrong after the re-run matched: a row refused, or rows
// missing at the end. `kind` names the work ("scan"), `points` its points ("values").
void ThrowIfIncomplete(const PointRows& rows, std::uint64_t points, const std::string& kind,
                       const std::string& pointsName) {
    if (rows.refused != 0) {
        throw Mismatch{"row " + std::to_string(rows.refused) + " does not fit the " + kind + ": " +
                       rows.problem};
    }
    if (rows.whole < points) {
        throw Mismatch{"the file ends after " + std::to_string(rows.whole) + " of its " + kind +
                       "'s " + std::to_string(points) + " " + pointsName};
    }
}

// The relative width a scan's boundaries were refined to, or none for a scan without them.
std::optional<double> RefineWidth(const Json& sidecar, const std::string& source) {
    const auto refine = sidecar.find("refine");
    if (refine == sidecar.end() || refine->is_null()) {
        return std::nullopt;
    }
    if (!refine->is_number() || !(refine->get<double>() > RefineRule.low) ||
        !(refine->get<double>() < RefineRule.high)) {
        throw UsageError(source + ": 'refine' is not a width between 0 and 1");
    }
    return refine->get<double>();
}

// Boundaries are bisected from every value's regime, which the rows hold: they are made again
// from the file's rows, all of them whatever --rows says, and must be the boundaries' file's.
std::uint64_t VerifyBoundaries(const Json& sidecar, const std::string& path,
                               const ScanSettings& settings, const ScanRows& rows, double width,
                               const std::atomic<bool>& stop) {
    const std::string source = SidecarPath(path);
    const std::string file = BoundariesPath(path);
    const Json& recorded = Field(Field(sidecar, "boundaries", source), "sha256", source);
    std::optional<CsvFileLines> opened;  // before the bisections: a missing file is told at once
    try {
        opened.emplace(file);
    } catch (const UsageError& error) {
        throw UsageError(source + " records refined boundaries, but " + error.what());
    }
    CsvFileLines& lines = *opened;
    const std::optional<std::vector<ScanBoundary>> boundaries =
        RefineScan(settings, rows.Outline(), width, stop, nullptr);
    if (!boundaries) {
        return 0;
    }
    const std::string of = " of '" + file + "'";
    const std::string header = BoundaryHeader();
    Compare(lines, header, 0, header, of);
    for (std::size_t i = 0; i < boundaries->size(); ++i) {
        Compare(lines, header, i + 1, BoundaryRowText((*boundaries)[i]), of);
    }
    if (lines.Line(boundaries->size() + 1)) {
        throw Mismatch{"row " + std::to_string(boundaries->size() + 1) + of +
                       " is in the file but not in the re-run"};
    }
    std::string digest;
    try {
        digest = DigestFile(file).sha256;
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());
    }
    if (digest != recorded) {
        throw Mismatch{"the boundaries re-run match, but '" + file +
                       "' does not have the SHA-256 in '" + source + "'"};
    }
    return boundaries->size();
}

std::string VerifyScan(const Json& sidecar, const std::string& path, std::uint64_t fileRows,
                       std::uint64_t count, unsigned jobs, const std::atomic<bool>& stop) {
    const std::string source = SidecarPath(path);
    ScanSettings settings = ScanFromDescription(Field(sidecar, "scan", source), source);
    settings.jobs = jobs;
    const std::optional<double> width = RefineWidth(sidecar, source);
    const std::string header = ScanHeader();
    CsvFileLines lines(path);
    Compare(lines, header, 0, header);
    ScanRows kept(settings, "");
    const PointRows rows = ReadPointRows(
        path, fileRows, [&](std::string_view line) { return kept.Take(line); },
        [&] { return kept.Outline().size(); });
    // The values chosen, walked as the scan walks them: a continued scan from its first value.
    const std::vector<std::uint64_t> points =
        PointsToRun(rows, ChooseRows(fileRows, count), settings.Points(), settings.continuation);
    ScanSettings rerun = settings;
    rerun.down = false;
    rerun.values.clear();
    for (const std::uint64_t point : points) {
        rerun.values.push_back(settings.ValueAt(point));
    }
    std::uint64_t compared = 0;
    std::size_t next = 0;
    const bool complete =
        points.empty() || RunScanPoints(rerun, {}, stop, nullptr, [&](ScanPoint&& point) {
            const std::uint64_t first = rows.first[points[next++]];
            for (std::size_t i = 0; i < point.states.size(); ++i) {
                Compare(lines, header, first + i, ScanRowText(point, i));
                ++compared;
            }
        });
    if (!complete) {
        return "";
    }
    ThrowIfIncomplete(rows, settings.Points(), "scan", "values");
    std::string done = Rerun(compared, fileRows) + " (" + std::to_string(points.size()) + " of " +
                       std::to_string(settings.Points()) + " values)";
    if (width) {
        const std::uint64_t boundaries =
            VerifyBoundaries(sidecar, path, settings, kept, *width, stop);
        done += " and " + std::to_string(boundaries) + " boundaries refined again";
    }
    return done;
}

// The number in a census row's attractor column, or 0 when the cell holds none.
std::int64_t AttractorCell(const std::optional<std::string>& line) {
    static const std::size_t column = [] {
        const std::vector<std::string> names = BasinsColumnNames();
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), "attractor") -
                                        names.begin());
    }();
    std::int64_t number = 0;
    if (line) {
        const std::vector<std::string> cells = CsvCells(*line);
        if (column < cells.size()) {
            std::from_chars(cells[column].data(), cells[column].data() + cells[column].size(),
                            number);
        }
    }
    return number;
}

std::string VerifyBasins(const Json& sidecar, const std::string& path, std::uint64_t fileRows,
                         std::uint64_t count, unsigned jobs, const std::atomic<bool>& stop) {
    const std::string source = SidecarPath(path);
    BasinsSettings settings = BasinsFromDescription(Field(sidecar, "basins", source), source);
    settings.shard = ShardFromDescription(Field(sidecar, "shard", source), source);
    settings.jobs = jobs;
    const BasinsGrid grid(settings);
    const auto [first, end] = grid.ShardPoints(settings.shard);
    const std::string header = BasinsHeader();
    CsvFileLines lines(path);
    Compare(lines, header, 0, header);
    const std::vector<std::uint64_t> chosen = ChooseRows(fileRows, count);
    const auto holdsChosen = [&](std::uint64_t from, std::uint64_t to) {  // rows, from 1
        const auto at = std::lower_bound(chosen.begin(), chosen.end(), from - 1);
        return at != chosen.end() && *at < to - 1;
    };

    // A point run alone cannot know its attractor numbers: they continue from the points before
    // it. The rows are numbered again as they are read, and the numbers of the points to re-run
    // kept; the first row whose number is not the numbering's stops the reading there.
    BasinsRows kept(settings, grid, first, false);
    std::map<std::uint64_t, std::vector<std::int64_t>> numbering;  // by point of the shard
    std::vector<std::int64_t> written;                             // the point being read
    std::uint64_t row = 0;
    std::uint64_t misnamedRow = 0;
    std::string misnamed;
    kept.complete = [&](const BasinPoint& point) {
        const std::uint64_t index = kept.Points() - 1;
        const std::uint64_t from = row + 1 - point.classes.size();
        std::vector<std::int64_t>& numbers = numbering[index];
        for (std::size_t c = 0; c < point.classes.size(); ++c) {
            numbers.push_back(point.classes[c].attractor);
            if (misnamed.empty() && numbers.back() != written[c]) {
                misnamedRow = from + c;
                misnamed = "attractor is " + std::to_string(written[c]) +
                           ", not the number the rows before it give, " +
                           std::to_string(numbers.back());
            }
        }
        if (misnamed.empty() && !holdsChosen(from, row + 1)) {
            numbering.erase(index);
        }
        written.clear();
    };
    PointRows rows = ReadPointRows(
        path, fileRows,
        [&](std::string_view line) {
            ++row;
            written.push_back(AttractorCell(std::string(line)));
            const std::string problem = kept.Take(line);
            return problem.empty() ? misnamed : problem;
        },
        [&] { return kept.Points(); });
    if (rows.refused != 0 && !misnamed.empty()) {
        rows.refused = misnamedRow;
    }
    const std::vector<std::uint64_t> points = PointsToRun(rows, chosen, end - first, false);
    std::uint64_t compared = 0;
    for (const std::uint64_t point : points) {
        // The point as a census of its own, on every thread.
        BasinsSettings one = settings;
        const std::array<double, ParamCount> params = grid.ParamsAt(first + point);
        for (std::size_t i = 0; i < ParamCount; ++i) {
            one.axes[i] = {params[i]};
        }
        one.shard = Shard{};
        const BasinsGrid oneGrid(one);
        AttractorNames fresh(oneGrid);
        std::optional<BasinPoint> made;
        if (!RunBasins(one, oneGrid, 0, fresh, stop, nullptr,
                       [&](BasinPoint&& done) { made = std::move(done); })) {
            return "";
        }
        if (!made) {
            throw std::logic_error("verify: a census of one point handed on no point");
        }
        // A point the reading refused before it was numbered keeps the file's numbers: what is
        // wrong with it is told by another column, or after the re-run.
        const auto numbered = numbering.find(point);
        std::vector<std::optional<std::string>> file;
        for (std::size_t c = 0; c < made->classes.size(); ++c) {
            file.push_back(lines.Line(rows.first[point] + c));
            const bool known = numbered != numbering.end() && c < numbered->second.size();
            made->classes[c].attractor = known ? numbered->second[c] : AttractorCell(file.back());
        }
        const std::string text = BasinsRowsText(*made);
        std::size_t from = 0;
        for (std::size_t c = 0; c < file.size(); ++c) {
            const std::size_t lineEnd = text.find('\n', from);
            CompareLine(file[c], header, rows.first[point] + c, text.substr(from, lineEnd - from));
            from = lineEnd + 1;
            ++compared;
        }
    }
    ThrowIfIncomplete(rows, end - first, "census", "points");
    return Rerun(compared, fileRows) + " (" + std::to_string(points.size()) + " of " +
           std::to_string(end - first) + " points)";
}

// How many of the weights e^(-1 * alpha * d) and e^(-1 * beta * d) of the ring's distances the
// C library's exponential rounds otherwise than the correctly rounded one, on this processor.
int WeightsTheLibraryRoundsOtherwise(double alpha, double beta) {
    RingModel ring;
    std::set<double> arguments;
    for (int i = 0; i < CellCount; ++i) {
        ring.CalcDistances(i);
        for (double d : ring.Cells()[static_cast<std::size_t>(i)].Dist) {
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

// Work stopped after its sidecar took its name and before the CSV did leaves the rows the sidecar
// describes in FILE.partial; the same command with --resume puts them in place.
std::string UnfinishedHint(const Json& sidecar, const std::string& file) {
    const std::string partial = CommandOutput::PartialPath(file);
    try {
        const auto recorded = sidecar.find("csv_sha256");
        if (recorded != sidecar.end() && recorded->is_string() &&
            std::filesystem::exists(partial) &&
            DigestFile(partial).sha256 == recorded->get<std::string>()) {
            const std::string kind = sidecar.value("kind", std::string("sweep"));
            const std::string work = kind == "basins" ? "census" : kind;
            return " ('" + partial + "' holds the rows its sidecar describes: the " + work +
                   " was stopped while being put in place; run it again with --resume to finish "
                   "it)";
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
        throw UsageError(error.what() + UnfinishedHint(sidecar, args.file));
    }
    const std::uint64_t fileRows = digest.RowsAfterHeader();
    const Json& kind = Field(sidecar, "kind", source);
    std::string done;  // what was re-run
    const auto stopped = [&] {
        Report("stopped");
        return InterruptedStatus;
    };
    try {
        if (kind == "sweep") {
            done = VerifySweep(sidecar, args.file, fileRows, count, jobs, signals.StopRequested());
        } else if (kind == "run") {
            done = VerifyRun(sidecar, args.file, fileRows, count, signals.StopRequested());
        } else if (kind == "scan") {
            done = VerifyScan(sidecar, args.file, fileRows, count, jobs, signals.StopRequested());
        } else if (kind == "basins") {
            done = VerifyBasins(sidecar, args.file, fileRows, count, jobs, signals.StopRequested());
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
               UnfinishedHint(sidecar, args.file));
        return ExitWriteFailed;
    } catch (const Json::exception&) {
        // A field of the wrong type deep in the record.
        throw UsageError(source + ": not a readable sidecar (a field has the wrong type)");
    }
    std::cout << args.file << ": " << done << ", all match\n";
    return ExitOk;
}

void AddOptions(CLI::App& command, VerifyArguments& args) {
    command
        .add_option("file", args.file,
                    "a CSV written by run, sweep, scan or basins, beside its .json")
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

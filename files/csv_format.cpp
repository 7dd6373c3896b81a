/*
 * Turns runs, sweeps, scans and refined boundaries into CSV text, and checks a sweep line against
 * the row its grid expects. Column names and row cells are built by separate functions that
 * nothing ties together but their order, so a column added to one must be added at the same place
 * in the other. The sweep and scan writers pass a formatting function and a writing function to
 * the runner's delivery calls: the first makes the text, the second puts it in the stream, flushes
 * it and reports it to the caller.
 */
#include "files/csv_format.h"

#include <algorithm>
#include <filesystem>

#include "model/number_text.h"
#include "store/csv_lines.h"
#include "store/input_text.h"

namespace orlimar {

std::string RunHeader(bool detail) {
    std::string header = PopulationHeader();
    if (detail) {
        // The same order as attraction, repulsion, potential and colors in RunRowText; both add
        // these columns only with detail set.
        for (const std::string_view prefix : {"att", "rep", "pot", "color"}) {
            AppendCellColumns(header, prefix);
        }
    }
    return header;
}

std::string RunRowText(const RunRow& row, bool detail) {
    std::string text = PopulationRow(row.step, row.populations);
    if (detail) {
        for (const Shares* values : {&row.attraction, &row.repulsion, &row.potential}) {
            for (const double value : *values) {
                AppendReal(text, value);
            }
        }
        for (const std::int32_t color : row.colors) {
            AppendInteger(text, color);
        }
    }
    return text;
}

// The header goes out on construction, so nothing else may be written to the stream before the
// first row. The stream is held by reference and has to outlive this object.
RunCsv::RunCsv(std::ostream& out, bool detail) : out_(out), detail_(detail) {
    out_ << RunHeader(detail_) << '\n';
}

// Does not flush, and returns true even if the stream has failed; a failure shows only in the
// stream's own state.
bool RunCsv::Row(const RunRow& row) {
    out_ << RunRowText(row, detail_) << '\n';
    return true;
}

// AppendSummary writes its cells in this order.
std::vector<std::string> SummaryColumnNames() {
    return {"sum", "max", "peaks", "clusters"};
}

void AppendSummary(std::string& row, const ShareSummary& summary) {
    AppendReal(row, summary.sum);
    AppendReal(row, summary.max);
    AppendInteger(row, summary.peaks);
    AppendInteger(row, summary.clusters);
}

namespace {

void AppendNames(std::vector<std::string>& names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
}

// Names the cells from zero: p0, p1 and so on up to CellCount - 1.
void AppendCellNames(std::vector<std::string>& names) {
    for (int i = 0; i < CellCount; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        names.push_back(std::move(name));
    }
}

std::string HeaderOf(const std::vector<std::string>& names) {
    std::string header;
    for (const std::string& name : names) {
        AppendText(header, name);
    }
    return header;
}

}  // namespace

// SweepRowText has to follow this order, and SweepRowProblem picks its check for a cell by these
// names, so a renamed column needs its check renamed too.
std::vector<std::string> SweepColumnNames(bool designPoints) {
    std::vector<std::string> names;
    if (designPoints) {
        names.emplace_back("point");
    }
    for (const ParamInfo& param : ParamTable) {
        names.emplace_back(param.Key);
    }
    AppendNames(names, {"seed", "status", "steps"});
    AppendNames(names, SummaryColumnNames());
    AppendNames(names, {"settled", "period", "visible_period"});
    AppendCellNames(names);
    return names;
}

std::string SweepHeader(bool designPoints) {
    return HeaderOf(SweepColumnNames(designPoints));
}

namespace {

// The cells that say which run a row is: its parameters and seed.
void AppendRunKey(std::string& text, const std::array<double, ParamCount>& params,
                  const std::optional<std::uint64_t>& seed) {
    for (const double value : params) {
        AppendReal(text, value);
    }
    // A run without a seed still gets a cell, an empty one, so that the columns after it stay in
    // place.
    AppendText(text, seed ? std::to_string(*seed) : std::string());
}

// The cells that say which run a sweep's row is: its point, parameters and seed.
std::string SweepKeyText(const SweepRecord& record) {
    // Both SweepRowText and SweepRowProblem use this text, so a row is checked against exactly
    // what would have been written for it.
    std::string text;
    // Without a design point the cell is left out, not left empty; this matches a header made with
    // designPoints false.
    if (record.point) {
        AppendInteger(text, static_cast<std::int64_t>(*record.point));
    }
    AppendRunKey(text, record.params, record.seed);
    return text;
}

bool IsInteger(std::string_view cell, bool emptyToo) {
    if (cell.empty()) {
        return emptyToo;
    }
    // ParseCell must use up the whole cell and the value must fit 64 signed bits: "12" passes,
    // "12x" and "1.5" do not.
    std::int64_t value = 0;
    return ParseCell(cell, value);
}

bool IsReal(std::string_view cell) {
    double value = 0;
    return ParseCell(cell, value);
}

}  // namespace

// Checks in three steps: the number of cells, then the key cells as text, then the form of the
// remaining cells. The first problem found is returned.
std::string SweepRowProblem(const SweepGrid& grid, bool designPoints, std::uint64_t row,
                            std::string_view line) {
    const std::vector<std::string> names = SweepColumnNames(designPoints);
    const std::vector<std::string> cells = CsvCells(line);
    // The loops below index cells by column number, which is only valid once the counts agree.
    if (cells.size() != names.size()) {
        return std::to_string(cells.size()) + " cells, not " + std::to_string(names.size());
    }
    // The key is compared as text, not as numbers: for a parameter of 0.5 the cell "0.50" is
    // refused, since the row would have been written with "0.5".
    const std::vector<std::string> key = CsvCells(SweepKeyText(grid.Key(row)));
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (cells[i] != key[i]) {
            return names[i] + " is " + Quoted(cells[i]) + ", not this sweep's " + key[i];
        }
    }
    // Starts at the first column after the key, which is status. These are results, so only their
    // form can be checked without running the row again.
    for (std::size_t i = key.size(); i < names.size(); ++i) {
        const std::string& name = names[i];
        // Status needs some text, counts need an integer, and the three settling columns may be
        // empty because a run that never settled has none. The last case takes sum, max and the
        // cell shares.
        const bool fits = name == "status" ? !cells[i].empty()
                          : name == "steps" || name == "peaks" || name == "clusters"
                              ? IsInteger(cells[i], false)
                          : name == "settled" || name == "period" || name == "visible_period"
                              ? IsInteger(cells[i], true)
                              : IsReal(cells[i]);
        if (!fits) {
            return name + " is " + Quoted(cells[i]);
        }
    }
    return "";
}

std::string SweepRowText(const SweepRecord& record) {
    std::string text = SweepKeyText(record);
    AppendText(text, record.status);
    AppendInteger(text, record.steps);
    AppendSummary(text, record.summary);
    // All three cells depend on settled, visiblePeriod included: for an unsettled run its value is
    // not written, and the three cells stay empty.
    AppendText(text, record.settled ? std::to_string(record.settled->step) : std::string());
    AppendText(text, record.settled ? std::to_string(record.settled->period) : std::string());
    AppendText(text, record.settled ? std::to_string(record.visiblePeriod) : std::string());
    for (const double share : record.last) {
        AppendReal(text, share);
    }
    return text;
}

bool WriteSweepCsv(const SweepSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
                   const SweepProgress& progress, const SweepPart& part,
                   const std::function<void(const std::string&)>& written) {
    const SweepGrid grid(settings);
    const auto [shardFirst, end] = grid.ShardRows(settings.shard);
    // Skipping past the shard's end leaves no rows instead of running into the next shard. For
    // rows 100 to 200, skipRows 30 starts at 130, while 150 would give 250 and is cut to 200.
    const std::uint64_t first = std::min(end, shardFirst + part.skipRows);
    if (part.header) {
        out << SweepHeader(settings.design.has_value()) << '\n';
    }
    const auto write = [&out, &written](std::string&& text) {
        out << text << '\n';
        out.flush();  // an interruption leaves every finished row in the file
        // Calling an empty std::function would throw, and the callback is optional.
        if (written) {
            written(text);
        }
    };
    return DeliverSweepRows<std::string>(
        grid, first, end, settings.jobs, stop,
        [](SweepRecord&& record) { return SweepRowText(record); }, write, progress);
}

// The two cells are filled independently, and each is appended even when empty, so the row keeps
// its width.
void AppendMultiplier(std::string& row, const std::optional<double>& multiplier,
                      const std::optional<bool>& stable) {
    if (multiplier) {
        AppendReal(row, *multiplier);
    } else {
        AppendText(row, "");
    }
    // An absent value gives an empty cell, which keeps "not known" apart from 0, "not stable".
    AppendText(row, stable ? (*stable ? "1" : "0") : "");
}

void AppendStability(std::string& row, const ScanPoint& point) {
    AppendMultiplier(row, point.multiplier, point.stable);
    if (point.lyapunov) {
        AppendReal(row, *point.lyapunov);
    } else {
        AppendText(row, "");
    }
}

std::vector<std::string> ScanColumnNames() {
    std::vector<std::string> names;
    for (const ParamInfo& param : ParamTable) {
        names.emplace_back(param.Key);
    }
    AppendNames(names, {"seed", "status", "settled", "period", "visible_period", "phase"});
    AppendNames(names, SummaryColumnNames());
    AppendCellNames(names);
    // These have to stay the last three columns: OlderVersionLacks cuts them off the end of this
    // header to recognise scans written without them.
    AppendNames(names, {"multiplier", "stable", "lyapunov"});
    return names;
}

std::string ScanHeader() {
    return HeaderOf(ScanColumnNames());
}

// One point gives one row per state. Parameters, status, settling and stability repeat in each of
// them; phase, summary and shares belong to the state at the index.
std::string ScanRowText(const ScanPoint& point, std::size_t index) {
    std::string text;
    AppendRunKey(text, point.params, point.seed);
    AppendText(text, point.status);
    AppendText(text, point.settled ? std::to_string(point.settled->step) : std::string());
    AppendText(text, point.settled ? std::to_string(point.settled->period) : std::string());
    AppendText(text, point.settled ? std::to_string(point.visiblePeriod) : std::string());
    // Phases count on from the point's first one: with firstPhase 4, index 2 is phase 6.
    AppendInteger(text, point.firstPhase + static_cast<std::int64_t>(index));
    // Throws std::out_of_range for an index past the point's states.
    const Shares& state = point.states.at(index);
    AppendSummary(text, Summarise(state));
    for (const double share : state) {
        AppendReal(text, share);
    }
    AppendStability(text, point);
    return text;
}

bool WriteScanCsv(const ScanSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
                  const RowProgress& progress, const ScanPart& part,
                  const std::function<void(std::string_view line)>& written) {
    if (part.header) {
        out << ScanHeader() << '\n';
    }
    // Joins all rows of a point into one text, each with its line end, so that they are written
    // and flushed together. A point with no states gives an empty text.
    const auto shape = [](ScanPoint&& point) {
        std::string text;
        for (std::size_t i = 0; i < point.states.size(); ++i) {
            text += ScanRowText(point, i);
            text += '\n';
        }
        return text;
    };
    const auto write = [&](std::string&& text) {
        out << text;
        out.flush();
        if (written) {
            // Every row ends in a line break, so find always succeeds here. For "a\nb\n" it hands
            // over "a", then "b", and stops at 4, the text's size. The views point into this text
            // and are valid only during the call.
            for (std::size_t from = 0; from < text.size();) {
                const std::size_t end = text.find('\n', from);
                written(std::string_view(text).substr(from, end - from));
                from = end + 1;
            }
        }
    };
    return DeliverScanPoints<std::string>(settings, part.resume, stop, shape, write, progress);
}

std::string BoundaryHeader() {
    std::string header = "lower,upper";
    for (const std::string_view side : {"lower", "upper"}) {
        for (const std::string_view name : {"status", "visible_period", ClusterColumn}) {
            AppendText(header, side);
            // Added directly, because AppendText would begin a new cell; the result is a name such
            // as "lower_status".
            header.append("_").append(name);
        }
    }
    AppendText(header, "from");
    AppendText(header, "bifurcation");
    return header;
}

std::string BoundaryRowText(const ScanBoundary& boundary) {
    std::string text;
    AppendReal(text, boundary.lower);
    AppendReal(text, boundary.upper);
    // Lower side first, with three cells a side, as in BoundaryHeader.
    for (const ScanRegime* regime : {&boundary.lowerRegime, &boundary.upperRegime}) {
        AppendText(text, regime->faulted ? "faulted" : "ok");
        // A period of 0 means the side has none and leaves the cell empty; a faulted side has no
        // cluster count either.
        AppendText(text, regime->period > 0 ? std::to_string(regime->period) : std::string());
        AppendText(text, regime->faulted ? std::string() : std::to_string(regime->clusters));
    }
    if (boundary.from) {
        AppendReal(text, *boundary.from);
    } else {
        AppendText(text, "");
    }
    AppendText(text, boundary.bifurcation);
    return text;
}

// With no boundaries the text is the header line alone.
std::string BoundariesText(const std::vector<ScanBoundary>& boundaries) {
    std::string text = BoundaryHeader() + '\n';
    for (const ScanBoundary& boundary : boundaries) {
        text += BoundaryRowText(boundary) + '\n';
    }
    return text;
}

std::string BoundariesPath(const std::string& csv) {
    // Only the last extension is replaced: "a.b.csv" becomes "a.b.boundaries.csv".
    return std::filesystem::path(csv).replace_extension(".boundaries.csv").string();
}

}  // namespace orlimar

#pragma once
// The CSV forms of runs, sweeps and scans, in the number format of every file the program writes
// (number_text.h): reals in the shortest form that reads back to the same double.

#include <charconv>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runner/run.h"
#include "runner/scan.h"
#include "runner/sweep.h"

namespace orlimar {

// Reads a whole cell as a number (an integer, or a real as the program writes them); false for an
// empty cell or one with anything else in it.
template <class Number>
bool ParseCell(std::string_view cell, Number& value) {
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return !cell.empty() && error == std::errc() && end == cell.data() + cell.size();
}

// The header of a run's CSV: "step,p0,...,p23", with the detail columns when asked.
std::string RunHeader(bool detail);

// One row of a run's CSV.
std::string RunRowText(const RunRow& row, bool detail);

// A run's rows as CSV: the header when made, then one line per row.
class RunCsv : public RunRowSink {
  public:
    RunCsv(std::ostream& out, bool detail);
    bool Row(const RunRow& row) override;

  private:
    std::ostream& out_;
    bool detail_;
};

// The columns that summarise a state (a ShareSummary), in order, and a summary as those cells:
// sweeps and scans carry the same ones.
std::vector<std::string> SummaryColumnNames();
void AppendSummary(std::string& row, const ShareSummary& summary);

// The names of a sweep CSV's columns, in order, and the header line they make; a design sweep's
// start with "point".
std::vector<std::string> SweepColumnNames(bool designPoints = false);
std::string SweepHeader(bool designPoints = false);

// A record as its CSV row, in the order of SweepColumnNames().
std::string SweepRowText(const SweepRecord& record);

// What is wrong with `line` as row `row` of the sweep `grid` (a grid row number, not one of a
// shard): "" when it has the header's number of cells, exactly the point, parameters and seed of
// that row, and numbers where the columns hold numbers.
std::string SweepRowProblem(const SweepGrid& grid, bool designPoints, std::uint64_t row,
                            std::string_view line);

// Which part of a sweep's shard to write: from its row `skipRows` on (the earlier ones are already
// written), with or without the header.
struct SweepPart {
    std::uint64_t skipRows = 0;
    bool header = true;
};

// Writes the header and the shard's rows to `out` as CSV, flushing it after each row; the text is
// made by the workers, so that formatting runs in parallel too. `written`, when given, is handed
// each row's text (without its line end) once it is in `out`, on the calling thread. Returns false
// when `stop` was set before all rows were written (the output is then incomplete).
bool WriteSweepCsv(const SweepSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
                   const SweepProgress& progress, const SweepPart& part = {},
                   const std::function<void(const std::string&)>& written = {});

// The names of a scan CSV's columns, in order, and the header line they make: the parameters,
// seed, status, settled, period, visible_period, phase, the summary columns, p0 ... p23 and the
// point's multiplier, stable (1 or 0) and lyapunov, empty where there is none.
std::vector<std::string> ScanColumnNames();
std::string ScanHeader();

// Row `index` of a point's states as its CSV row, without a line end.
std::string ScanRowText(const ScanPoint& point, std::size_t index);

// Appends a cycle's ",multiplier,stable" cells (stable 1 or 0), each empty where there is none.
void AppendMultiplier(std::string& row, const std::optional<double>& multiplier,
                      const std::optional<bool>& stable);

// Appends a point's ",multiplier,stable,lyapunov" cells.
void AppendStability(std::string& row, const ScanPoint& point);

// Which part of a scan to write: the points from `resume.first` on, with or without the header.
struct ScanPart {
    ScanResume resume;
    bool header = true;
};

// Writes the scan's rows to `out` as CSV, flushing it after each point's rows, and hands each line
// written (without its line end) to `written`, if given; the text is made by the workers.
// Returns false when `stop` was set before all points were written.
bool WriteScanCsv(const ScanSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
                  const RowProgress& progress, const ScanPart& part = {},
                  const std::function<void(std::string_view line)>& written = {});

// The column that counts a state's clusters, as refinement compares it.
inline constexpr const char* ClusterColumn = "clusters";

// The CSV of refined boundaries: the header, and one boundary as a row (the parameter values in
// the number format of every file, empty cells for a visible period a side does not have).
std::string BoundaryHeader();
std::string BoundaryRowText(const ScanBoundary& boundary);
// The whole file of boundaries: the header and a line per boundary.
std::string BoundariesText(const std::vector<ScanBoundary>& boundaries);
// Where a refined scan's boundaries go beside its CSV: "scan.csv" -> "scan.boundaries.csv".
std::string BoundariesPath(const std::string& csv);

}  // namespace orlimar

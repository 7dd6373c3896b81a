#pragma once
// What `analyze` reads and writes: a design sweep's rows reduced to one value per design point,
// the design its sidecar records, the rule for faulted runs, and the table of indices as CSV.
//
// A sweep is a CSV whose header names the five parameters, `status` and the value column, among any
// others. A design sweep also names `point`, and its rows come point by point (the seeds of a point
// together), as `sweep --design` and `merge` write them; in a grid sweep, which has no `point`, a
// point is a run of rows with the same parameters, as a grid sweep writes its seeds innermost.
// The rows of a point share its parameters and are reduced to one value by their mean or median.
//
// The value of a row is a column's number, the indicator `faulted` (1 for a run whose status is not
// "ok", 0 otherwise), or a comparison of a column with a number ("clusters>1"; <, >, <=, >=, ==,
// !=) as 1 or 0. A point has no value when one of its runs faulted (status not "ok"; its cells are
// not read) or an ok run's cell is empty or not finite ("inf", "nan") -- except for `faulted`,
// where a faulted run is data.

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readback/map_data.h"
#include "runner/designs.h"

#include "sensitivity/sensitivity.h"

namespace orlimar {

// What a row's value is: a column, the fault indicator, or a column compared with a number.
struct SweepValue {
    enum class Kind { Column, Faulted, Comparison };
    enum class Comparison { Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual };
    Kind kind = Kind::Column;
    std::string column;  // the column read; empty for Faulted
    Comparison comparison = Comparison::Greater;
    double threshold = 0.0;
    std::string text;  // as given: names the values in messages and records

    // The value of a row: of a run that did not fault (`ok`), `cell` is its column's number, none
    // when empty, possibly not finite. None when the row has no value.
    std::optional<double> Of(bool ok, std::optional<double> cell) const;
};

// "COLUMN", "faulted" or "COLUMN OP NUMBER" (spaces around OP allowed). Throws UsageError starting
// with `where` ("--value", "value") for an unknown comparison, a missing column or a number that
// is not one.
SweepValue ParseSweepValue(const std::string& where, const std::string& text);

// A sweep's points, each reduced from its rows.
struct SweepPointValues {
    std::vector<SensitivityPoint> points;  // point 1, 2, ... in order
    std::uint64_t rows = 0;
    std::uint64_t faultedRows = 0;  // status not ok
    std::uint64_t noValueRows = 0;  // ok, with an empty or non-finite value
    std::uint64_t minRowsPerPoint = 0;
    std::uint64_t maxRowsPerPoint = 0;
    bool grid = false;  // a grid sweep: no point column, points told apart by their parameters
};

// Gathers a design sweep's rows one at a time, in the sweep's order, and reduces each point's.
class SweepPointReducer {
  public:
    // `source` names the sweep in messages; mean or median.
    SweepPointReducer(std::string source, SweepValue value, Reduction reduction);

    // The next row; `where` names it in messages ("FILE line 7"), `point` is its design point, none
    // in a grid sweep. `cell` is the value column's number (ignored for a run that faulted, and
    // for `faulted`). Throws UsageError when the rows are not point by point from point 1, or a
    // point's rows have different parameters.
    void Add(const std::string& where, std::optional<std::uint64_t> point,
             const std::array<double, ParamCount>& params, bool ok, std::optional<double> cell);

    // Throws UsageError when there were no rows or no value at all.
    SweepPointValues Finish();

  private:
    void ClosePoint();

    std::string source_;
    SweepValue value_;
    Reduction reduction_;
    SweepPointValues result_;
    std::vector<double> values_;  // of the point being read
    std::uint64_t pointRows_ = 0;
    bool pointFaulted_ = false;
    bool anyValue_ = false;
};

// Refuses (UsageError naming `source`) a census's columns: its rows are classes, not runs.
void RefuseCensus(const std::vector<std::string>& columns, const std::string& source);

// Reads a sweep CSV (`source` names it) and reduces its points. Throws UsageError on one line: not
// a sweep (a census included), a missing column, a row with the wrong number of cells, a cell that
// must be a number and is not, the rows out of order, no numbers in the value column. `valueName`
// names the value's argument: "--value", or Python's "value".
SweepPointValues ReadSweepPoints(std::istream& in, const std::string& source,
                                 const SweepValue& value, Reduction reduction,
                                 const std::string& valueName = "--value");

// What a sweep's sidecar says of its design: the parameters in column order and, for a design
// made by `orlimar-sim design`, how it was made; or that it is a grid sweep.
struct SweepDesignRecord {
    std::vector<std::size_t> parameters;
    std::optional<DesignRecipe> recipe;
    bool grid = false;
    // A grid sweep's values of each parameter: k1's outermost, growth's innermost, as the sweep
    // runs them.
    std::array<std::vector<double>, ParamCount> axes{};
    // The SHA-256 the sidecar records for the CSV, as the sweep wrote it.
    std::string csvSha256{};
};

// The record in the sidecar of the sweep `csvPath`; none when the sweep has no sidecar. Throws
// UsageError when the sidecar is unreadable, not a sweep's, or of one shard of several.
std::optional<SweepDesignRecord> ReadSweepDesignRecord(const std::string& csvPath);

// Refuses (UsageError naming `source`) the points of a grid sweep that are not in the order of
// the grid `record` gives: rows that were moved, so that the seeds of a point no longer come
// together. Points may be missing (rows left out), not moved. Nothing to check for the sweep of a
// design, whose rows carry their point.
void RefuseOutOfGridOrder(const SweepPointValues& sweep, const SweepDesignRecord& record,
                          const std::string& source);

// Throws UsageError, naming how many rows faulted or had no value and the first points that hold
// them, when any point has no value; `dropHint` is how the caller asks to leave them out
// ("--faulted drop").
void RefuseFaulted(const SweepPointValues& sweep, const std::string& source,
                   const std::string& dropHint);

// The method and its settings as given where the design has no record (or repeated where it does).
struct SensitivityRequest {
    std::optional<SensitivityMethod> method;
    std::optional<int> levels;
    // Checked here against SaltelliOrderRule, PawnSlicesRule, RbdHarmonicsRule and RsaBinsRule,
    // after the method is known.
    std::optional<std::int64_t> order;      // sobol
    std::optional<std::int64_t> slices;     // pawn
    std::optional<std::int64_t> harmonics;  // rbd-fast
    std::optional<std::int64_t> bins;       // rsa
    std::array<std::optional<std::pair<double, double>>, ParamCount> ranges;
    bool python = false;  // messages name Python's arguments (method=...), not options (--method)
};

// "sobol", "morris" or "pawn"; throws UsageError naming `option` otherwise.
SensitivityMethod ParseSensitivityMethod(const std::string& option, const std::string& text);

// The design to analyse: from the sweep's record when there is one (anything the request gives
// must agree with it), otherwise from the request -- `method`, and for morris `levels` and the
// ranges, which name the parameters; sobol and pawn take the parameters that vary among the points
// unless ranges name them. A saltelli design analysed as recorded gives sobol, a morris one
// morris, any other design and a grid sweep pawn; pawn takes the sweep of any design. Sobol's
// layout is `order` when given, otherwise the recorded one, otherwise the one the points are in
// (second order where both fit). Throws UsageError naming the option or the record.
SensitivityDesign ResolveSensitivityDesign(const std::optional<SweepDesignRecord>& record,
                                           const SensitivityRequest& request,
                                           const SweepPointValues& sweep,
                                           const std::string& source);

// The table of indices as CSV: "n,index,parameter,parameter2,estimate,conf", numbers in the
// shortest form that reads back to the same double, empty cells where there is no value.
std::string SensitivityCsv(const SensitivityResult& result);

}  // namespace orlimar

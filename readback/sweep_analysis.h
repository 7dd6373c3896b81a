#pragma once
// What `analyze` reads and writes: a design sweep's rows reduced to one value per design point,
// the design its sidecar records, the rule for faulted runs, and the table of indices as CSV.
//
// A design sweep is a CSV whose header names `point`, the five parameters, `status` and the value
// column, among any others; its rows come point by point (the seeds of a point together), as
// `sweep --design` and `merge` write them, and the rows of a point share its parameters. The rows
// of a point are reduced to one value by their mean or median. A point has no value when one of
// its runs faulted (status not "ok"; its cells are not read) or an ok run's cell is empty or not
// finite ("inf", "nan").

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readback/map_data.h"
#include "runner/designs.h"

#include "runner/sensitivity.h"

namespace orlimar {

// A sweep's points, each reduced from its rows.
struct SweepPointValues {
    std::vector<SensitivityPoint> points;  // point 1, 2, ... in order
    std::uint64_t rows = 0;
    std::uint64_t faultedRows = 0;  // status not ok
    std::uint64_t noValueRows = 0;  // ok, with an empty or non-finite value
    std::uint64_t minRowsPerPoint = 0;
    std::uint64_t maxRowsPerPoint = 0;
};

// Gathers a design sweep's rows one at a time, in the sweep's order, and reduces each point's.
class SweepPointReducer {
  public:
    // `source` names the sweep and `value` the column in messages; mean or median.
    SweepPointReducer(std::string source, std::string value, Reduction reduction);

    // The next row; `where` names it in messages ("FILE line 7"). `value` is ignored for a run
    // that faulted; none, or a non-finite one, is no value. Throws UsageError when the rows are not
    // point by point from point 1, or a point's rows have different parameters.
    void Add(const std::string& where, std::uint64_t point,
             const std::array<double, ParamCount>& params, bool ok, std::optional<double> value);

    // Throws UsageError when there were no rows or no value at all.
    SweepPointValues Finish();

  private:
    void ClosePoint();

    std::string source_;
    std::string value_;
    Reduction reduction_;
    SweepPointValues result_;
    std::vector<double> values_;  // of the point being read
    std::uint64_t pointRows_ = 0;
    bool pointFaulted_ = false;
    bool anyValue_ = false;
};

// Reads a design sweep CSV (`source` names it) and reduces its points. Throws UsageError on one
// line: not a design sweep, a missing column, a row with the wrong number of cells, a cell that
// must be a number and is not, the rows out of order, no numbers in the value column.
SweepPointValues ReadSweepPoints(std::istream& in, const std::string& source,
                                 const std::string& value, Reduction reduction);

// What a sweep's sidecar says of its design: the parameters in column order and, for a design
// made by `orlimar-sim design`, how it was made.
struct SweepDesignRecord {
    std::vector<std::size_t> parameters;
    std::optional<DesignRecipe> recipe;
};

// The record in the sidecar of the sweep `csvPath`; none when the sweep has no sidecar. Throws
// UsageError when the sidecar is unreadable, not a sweep's, not of a design sweep, or of one
// shard of several.
std::optional<SweepDesignRecord> ReadSweepDesignRecord(const std::string& csvPath);

// Throws UsageError, naming how many rows faulted or had no value and the first points that hold
// them, when any point has no value; `dropHint` is how the caller asks to leave them out
// ("--faulted drop").
void RefuseFaulted(const SweepPointValues& sweep, const std::string& source,
                   const std::string& dropHint);

// The method and its settings as given where the design has no record (or repeated where it does).
struct SensitivityRequest {
    std::optional<SensitivityMethod> method;
    std::optional<int> levels;
    std::array<std::optional<std::pair<double, double>>, ParamCount> ranges;
    bool python = false;  // messages name Python's arguments (method=...), not options (--method)
};

// "sobol" or "morris"; throws UsageError naming `option` otherwise.
SensitivityMethod ParseSensitivityMethod(const std::string& option, const std::string& text);

// The design to analyse: from the sweep's record when there is one (anything the request gives
// must agree with it), otherwise from the request -- `method`, and for morris `levels` and the
// ranges, which name the parameters; sobol takes the parameters that vary among the points, and
// the second-order layout unless the points only divide into blocks without it. Throws
// UsageError naming the option or the record.
SensitivityDesign ResolveSensitivityDesign(const std::optional<SweepDesignRecord>& record,
                                           const SensitivityRequest& request,
                                           const SweepPointValues& sweep,
                                           const std::string& source);

// The table of indices as CSV: "n,index,parameter,parameter2,estimate,conf", numbers in the
// shortest form that reads back to the same double, empty cells where there is no value.
std::string SensitivityCsv(const SensitivityResult& result);

}  // namespace orlimar

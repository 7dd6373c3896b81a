/*
 * Keeps a cut-down CSV text of a growing sweep and turns it into a map on request. The constructor
 * finds the columns by name and begins the text with a header of its own. Add then appends a line
 * for each accepted row and stores its parsed parameters, so the length of params_ serves as the
 * arrival count and as the row number in messages. Map works on a copy of the text, completes it
 * with filler rows and leaves the reading to ReadSweepMap, so asking for a map changes no state.
 */
#include "ui/arriving_sweep.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "model/number_text.h"
#include "store/csv_lines.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

// + 0.0 makes -0 and 0 one point, as the map's reading does.
std::pair<double, double> PointKey(double x, double y) {
    return {x + 0.0, y + 0.0};
}

// The map's columns, in their order: the parameters (ParamTable's order), status, the value.
std::string MapColumnsLine(const std::array<std::string_view, ParamCount>& params,
                           std::string_view status, std::string_view value) {
    // Header, arrived rows and filler rows are all written here, which keeps every cell under its
    // name; a change of column order belongs in this function alone.
    std::string line;
    for (const std::string_view param : params) {
        line += param;
        line += ',';
    }
    line += status;
    line += ',';
    line += value;
    line += '\n';
    return line;
}

}  // namespace

ArrivingSweep::ArrivingSweep(std::string source, const std::string& header,
                             std::array<std::vector<double>, ParamCount> axes, std::uint64_t rows,
                             std::string value)
    : source_(std::move(source)),
      headerLine_(header + '\n'),
      header_(CsvCells(header)),
      axes_(std::move(axes)),
      rows_(rows),
      value_(std::move(value)) {
    const auto column = [this](std::string_view name) {
        const auto found = std::find(header_.begin(), header_.end(), name);
        if (found == header_.end()) {
            throw UsageError(source_ + " is not a sweep: its header lacks " + std::string(name));
        }
        return static_cast<std::size_t>(found - header_.begin());
    };
    std::array<std::string_view, ParamCount> names;
    for (std::size_t param = 0; param < ParamCount; ++param) {
        paramColumns_[param] = column(ParamTable[param].Key);
        names[param] = ParamTable[param].Key;
    }
    statusColumn_ = column("status");
    // Looked up without the throwing helper: a missing value column leaves the index at
    // header_.size(), which Add and Map test for, and the complaint waits until a map is asked
    // for.
    valueColumn_ = static_cast<std::size_t>(std::find(header_.begin(), header_.end(), value_) -
                                            header_.begin());
    columnsText_ = MapColumnsLine(names, "status", value_);
}

void ArrivingSweep::Add(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
        const std::vector<std::string> cells = CsvCells(row);
        // Counted from one and across calls: with 3 rows stored, the next is row 4.
        const std::string where = source_ + " row " + std::to_string(params_.size() + 1);
        if (cells.size() != header_.size()) {
            throw UsageError(where + " has " + std::to_string(cells.size()) +
                             " cells, the header " + std::to_string(header_.size()));
        }
        std::array<double, ParamCount> params{};
        std::array<std::string_view, ParamCount> paramCells;
        for (std::size_t param = 0; param < ParamCount; ++param) {
            paramCells[param] = cells[paramColumns_[param]];
            params[param] =
                ParseReal(where + ", " + std::string(ParamTable[param].Key), paramCells[param]);
        }
        // Stored only after every check and parse has passed, so a bad row leaves nothing behind,
        // while the rows before it in the same call stay.
        params_.push_back(params);
        // False only when the header has no value column, as the cell count was checked above; the
        // row still counts as arrived.
        if (valueColumn_ < cells.size()) {
            columnsText_ += MapColumnsLine(paramCells, cells[statusColumn_], cells[valueColumn_]);
        }
    }
}

MapData ArrivingSweep::BlankLattice(std::size_t xParam, std::size_t yParam) const {
    // The sets sort the values and merge duplicates, so x values 2, 1, 1 with the single y value 0
    // give the points (1, 0) and (2, 0).
    const std::set<double> xs(axes_[xParam].begin(), axes_[xParam].end());
    const std::set<double> ys(axes_[yParam].begin(), axes_[yParam].end());
    MapData data;
    data.grid = true;
    for (const double y : ys) {
        for (const double x : xs) {
            MapPoint point;
            point.x = x;
            point.y = y;
            data.points.push_back(point);
        }
    }
    return data;
}

MapData ArrivingSweep::Map(const MapRequest& request) const {
    CheckMapAxes(request);
    if (request.value != value_) {
        throw std::logic_error("the arriving sweep keeps " + value_ + ", not " + request.value);
    }
    // The header alone is enough here, as the reader fails on the absent column before any row
    // matters.
    if (valueColumn_ == header_.size()) {
        std::istringstream header(headerLine_);
        return ReadSweepMap(header, source_, request);  // says the column is not there
    }
    const std::size_t xParam = ParamIndex(request.x);
    const std::size_t yParam = ParamIndex(request.y);
    std::string text = columnsText_;
    std::set<std::pair<double, double>> reached;
    for (const std::array<double, ParamCount>& params : params_) {
        reached.insert(PointKey(params[xParam], params[yParam]));
    }
    for (const double y : axes_[yParam]) {
        for (const double x : axes_[xParam]) {
            // The insertion succeeds only for a point not seen before, be it from a row or from an
            // earlier filler. With x values 1 and 2, y value 5 and one row arrived at (1, 5), only
            // (2, 5) gets a filler.
            if (reached.insert(PointKey(x, y)).second) {
                std::array<std::string, ParamCount> cells;
                // Written to read back as the same double, so that the filler takes exactly the
                // place its real row will have.
                cells[xParam] = ShortestRoundTrip(x);
                cells[yParam] = ShortestRoundTrip(y);
                std::array<std::string_view, ParamCount> params;
                std::copy(cells.begin(), cells.end(), params.begin());
                text += MapColumnsLine(params, "ok", "");
            }
        }
    }
    std::istringstream in(text);
    // What the finished file will say too is said now.
    if (Complete() || !Varies(xParam) || !Varies(yParam)) {
        return ReadSweepMap(in, source_, request);
    }
    // From here on rows are still due and both axes vary, so a UsageError is answered with blanks;
    // other exceptions pass through.
    try {
        return ReadSweepMap(in, source_, request);
    } catch (const UsageError&) {
        return BlankLattice(xParam, yParam);  // no value yet
    }
}

}  // namespace orlimar

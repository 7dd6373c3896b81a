#include "ui/arriving_sweep.h"

#include <algorithm>
#include <set>
#include <sstream>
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

}  // namespace

ArrivingSweep::ArrivingSweep(std::string source, const std::string& header,
                             std::array<std::vector<double>, ParamCount> axes, std::uint64_t rows)
    : source_(std::move(source)),
      header_(CsvCells(header)),
      axes_(std::move(axes)),
      rows_(rows),
      text_(header + '\n') {
    for (std::size_t param = 0; param < ParamCount; ++param) {
        const auto found = std::find(header_.begin(), header_.end(), ParamTable[param].Key);
        if (found == header_.end()) {
            throw UsageError(source_ + " is not a sweep: its header lacks " +
                             std::string(ParamTable[param].Key));
        }
        paramColumns_[param] = static_cast<std::size_t>(found - header_.begin());
    }
}

void ArrivingSweep::Add(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
        const std::vector<std::string> cells = CsvCells(row);
        const std::string where = source_ + " row " + std::to_string(params_.size() + 1);
        if (cells.size() != header_.size()) {
            throw UsageError(where + " has " + std::to_string(cells.size()) +
                             " cells, the header " + std::to_string(header_.size()));
        }
        std::array<double, ParamCount> params{};
        for (std::size_t param = 0; param < ParamCount; ++param) {
            params[param] = ParseReal(where + ", " + std::string(ParamTable[param].Key),
                                      cells[paramColumns_[param]]);
        }
        params_.push_back(params);
        text_ += row;
        text_ += '\n';
    }
}

std::string ArrivingSweep::PlaceholderRow(std::size_t xParam, double x, std::size_t yParam,
                                          double y) const {
    std::string row;
    for (std::size_t column = 0; column < header_.size(); ++column) {
        if (column > 0) {
            row += ',';
        }
        if (column == paramColumns_[xParam]) {
            row += ShortestRoundTrip(x);
        } else if (column == paramColumns_[yParam]) {
            row += ShortestRoundTrip(y);
        } else if (header_[column] == "status") {
            row += "ok";
        }
    }
    return row;
}

MapData ArrivingSweep::BlankLattice(std::size_t xParam, std::size_t yParam) const {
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
    const std::size_t xParam = ParamIndex(request.x);
    const std::size_t yParam = ParamIndex(request.y);
    std::set<std::pair<double, double>> reached;
    for (const std::array<double, ParamCount>& params : params_) {
        reached.insert(PointKey(params[xParam], params[yParam]));
    }
    std::string text = text_;
    for (const double y : axes_[yParam]) {
        for (const double x : axes_[xParam]) {
            if (reached.insert(PointKey(x, y)).second) {
                text += PlaceholderRow(xParam, x, yParam, y);
                text += '\n';
            }
        }
    }
    std::istringstream in(text);
    // What the finished file will say too is said now.
    const bool valueColumn =
        std::find(header_.begin(), header_.end(), request.value) != header_.end();
    if (Complete() || !Varies(xParam) || !Varies(yParam) || !valueColumn) {
        return ReadSweepMap(in, source_, request);
    }
    try {
        return ReadSweepMap(in, source_, request);
    } catch (const UsageError&) {
        return BlankLattice(xParam, yParam);  // no value yet
    }
}

}  // namespace orlimar

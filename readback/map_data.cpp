/*
 * Turns a sweep or census CSV into one value per (x, y) point, with the facts a chart needs about
 * scale and gaps. Reading finds the columns by name, then gathers each point's values with the
 * number of runs they stand for, while faulted runs are only counted. After the last line the
 * gathered values are reduced, and the reduced values settle whether colours are discrete or
 * logarithmic. Errors in the request are thrown before the file is read, and those that need the
 * whole column wait until the loop is over. The caption is built from the finished data alone.
 */
#include "readback/map_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "model/model_params.h"
#include "store/csv_lines.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

// Read in both directions, text to reduction and back. The names must stay string literals:
// ReductionName hands out name.data() as a C string, which needs the terminating zero.
constexpr std::array<std::pair<std::string_view, Reduction>, 5> kReductions{{
    {"mean", Reduction::Mean},
    {"median", Reduction::Median},
    {"min", Reduction::Min},
    {"max", Reduction::Max},
    {"mode", Reduction::Mode},
}};

// ParamIndex answers ParamCount for a name that is no parameter.
bool IsParameter(std::string_view name) {
    return ParamIndex(name) != ParamCount;
}

// As the sweep wrote it: the shortest text that reads back to the same number.
std::string Shown(double value) {
    // The longest shortest-form double has 24 characters, as in -2.2250738585072014e-308, so 32
    // are enough. to_chars writes no terminating zero; result.ptr marks the end.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A value cell of a run that did not fault: a real as ParseReal reads it, or an infinity as the
// sweep writes one ("inf", "-inf"): a sum or maximum too large for a double.
double ParseValue(const std::string& source, std::string_view text) {
    // from_chars does not accept a leading plus sign, so it is taken off first.
    const std::string_view number = WithoutPlus(text);
    double value = 0.0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
    // Only a spelled-out infinity passes here. A number too large for a double, such as 1e999,
    // gives an error code and leaves `value` at 0, so it goes on to ParseReal, as does every
    // finite number.
    if (ec == std::errc() && ptr == end && std::isinf(value)) {
        return value;
    }
    return ParseReal(source, text);
}

bool IsWhole(double value) {
    // The bound is 2^53: from there on every double is whole, so being whole would say nothing
    // about the column. Infinities and NaN fail the first comparison and count as not whole.
    return std::fabs(value) < 9007199254740992.0 && value == std::nearbyint(value);
}

// What is gathered for one (x, y) until it is reduced. Runs with an empty cell are in `rows` but
// in neither `values` nor `faulted`, so the three need not add up.
struct PointRows {
    // Of the runs that did not fault, empty cells left out, each with the runs it stands for: 1
    // for a sweep's row, a class's starts for a census's.
    std::vector<std::pair<double, std::uint64_t>> values;
    std::uint64_t rows = 0;  // runs
    std::uint64_t faulted = 0;
};

// Where the columns the map needs sit in a row.
struct Columns {
    // Cells in the header. An index equal to `count` means that the column is absent.
    std::size_t count = 0;
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t value = 0;
    std::size_t status = 0;
    std::size_t starts = 0;  // a census's; `count` for a sweep
};

// A census's row is a class of runs that end alike; a sweep's is one run.
bool IsCensus(const Columns& columns) {
    return columns.starts != columns.count;
}

// A census's class of runs that did not settle is no fault: its cells are its first run's.
bool Faulted(const Columns& columns, const std::string& status) {
    // Any status other than "ok" is a fault in a sweep, "not settled" included; only a census
    // makes the exception.
    return status != "ok" && !(IsCensus(columns) && status == "not settled");
}

// The runs a census's row stands for: a whole number from 1.
std::uint64_t StartsCell(const std::string& where, const std::string& text) {
    std::uint64_t starts = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, starts);
    // Reading into an unsigned type refuses a minus sign and reports overflow; `ptr != end`
    // refuses trailing text such as "12x". Zero is refused because Reduce needs weights of at
    // least 1.
    if (error != std::errc() || ptr != end || starts == 0) {
        throw UsageError(where + ": " + Quoted(text) +
                         " is not a count of starts (a whole number "
                         "from 1)");
    }
    return starts;
}

// Looks up every column once, so that rows can be read by index. The x and y names need no check
// of their own: CheckMapAxes has made sure they are parameters, and all parameters are among the
// needed columns.
Columns FindColumns(const std::vector<std::string>& header, std::string_view source,
                    const MapRequest& request) {
    const auto find = [&header](std::string_view name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    // All missing names are collected, so that one message lists them together.
    std::string lacking;
    std::vector<std::string_view> needed;
    for (const ParamInfo& param : ParamTable) {
        needed.push_back(param.Key);
    }
    needed.push_back("status");
    for (const std::string_view name : needed) {
        if (find(name) == header.size()) {
            lacking += lacking.empty() ? "" : ", ";
            lacking += name;
        }
    }
    if (!lacking.empty()) {
        throw UsageError(std::string(source) + " is not a sweep: its header lacks " + lacking);
    }
    const bool census = IsCensusHeader(header);
    // A file that is no census gets header.size() for `starts`, the value IsCensus tests for.
    Columns columns{header.size(),       find(request.x), find(request.y),
                    find(request.value), find("status"),  census ? find("starts") : header.size()};
    // Checked apart from the needed columns because the name comes from the user: the message
    // blames the option, not the file.
    if (columns.value == header.size()) {
        throw UsageError("--value: " + std::string(source) + " has no column '" +
                         OneLine(request.value) + "'");
    }
    return columns;
}

}  // namespace

bool IsCensusHeader(const std::vector<std::string>& header) {
    const auto names = [&header](std::string_view name) {
        return std::find(header.begin(), header.end(), name) != header.end();
    };
    // Both names are required; a header with just one of them is read as a sweep.
    return names("attractor") && names("starts");
}

Reduction ParseReduction(std::string_view option, std::string_view text) {
    for (const auto& [name, reduction] : kReductions) {
        if (text == name) {
            return reduction;
        }
    }
    throw UsageError(std::string(option) + ": '" + OneLine(text) +
                     "' must be mean, median, min, max or mode");
}

const char* ReductionName(Reduction reduction) {
    for (const auto& [name, candidate] : kReductions) {
        if (candidate == reduction) {
            return name.data();
        }
    }
    return "?";
}

// For example, settle steps 1012, 1037 and 1044 are all distinct: their mode would be 1012, the
// smallest, while their median is 1037.
Reduction DefaultReduction(std::string_view column, bool wholeNumbers) {
    // Step counts and periods differ from seed to seed in their last digits; the most frequent of
    // all-distinct counts is only the smallest.
    const bool counted = column == "settled" || column == "period" || column == "visible_period";
    return wholeNumbers && !counted ? Reduction::Mode : Reduction::Median;
}

// Gives each value the weight 1, so both overloads share one set of rules.
double Reduce(Reduction reduction, std::vector<double> values) {
    std::vector<std::pair<double, std::uint64_t>> once;
    once.reserve(values.size());
    for (const double value : values) {
        once.emplace_back(value, 1);
    }
    return Reduce(reduction, std::move(once));
}

// The list must not be empty, since front() and back() are used without a check. Sorting looks at
// the values alone; equal values may stand in several entries with different weights.
double Reduce(Reduction reduction, std::vector<std::pair<double, std::uint64_t>> values) {
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::uint64_t total = 0;
    for (const auto& [value, weight] : values) {
        total += weight;
    }
    // The value at `index` of the runs in order, each value repeated by its weight.
    const auto at = [&values](std::uint64_t index) {
        // Walks the entries and takes off each weight passed. With (2, 3 runs) and (5, 1 run),
        // index 2 gives 2, and index 3 is reduced to 0 and gives 5.
        for (const auto& [value, weight] : values) {
            if (index < weight) {
                return value;
            }
            index -= weight;
        }
        return values.back().first;
    };
    switch (reduction) {
        case Reduction::Mean: {
            double sum = 0.0;
            for (const auto& [value, weight] : values) {
                // With (2, 3 runs) and (5, 1 run) the sum is 11 and the mean 11 / 4 = 2.75. Adding
                // inf and -inf gives NaN, which ReadSweepMap turns into a point without a value.
                sum = sum + value * static_cast<double>(weight);
            }
            return sum / static_cast<double>(total);
        }
        case Reduction::Median:
            // Positions count runs, not entries. For (2, 3 runs) and (5, 1 run) the total is 4, so
            // positions 1 and 2 are averaged, both 2.
            return total % 2 == 1 ? at(total / 2) : (at(total / 2 - 1) + at(total / 2)) / 2.0;
        case Reduction::Min:
            return values.front().first;
        case Reduction::Max:
            return values.back().first;
        case Reduction::Mode: {
            // Sorted, so equal values are neighbours and the first heaviest run is the smallest.
            double best = values.front().first;
            std::uint64_t bestWeight = 0;
            // Each turn handles one group of equal values and then jumps to the next, so the
            // header needs no increment. Weights within a group are added up: with (3, 2), (5, 1)
            // and (5, 4), 3 weighs 2 and 5 weighs 5, so 5 wins. The strict comparison keeps the
            // smaller value on a tie.
            for (std::size_t i = 0; i < values.size();) {
                std::uint64_t weight = 0;
                std::size_t j = i;
                for (; j < values.size() && values[j].first == values[i].first; ++j) {
                    weight += values[j].second;
                }
                if (weight > bestWeight) {
                    best = values[i].first;
                    bestWeight = weight;
                }
                i = j;
            }
            return best;
        }
    }
    // Reached only when `reduction` holds none of the enumerators.
    return values.front().first;
}

std::string MapTitle(const MapRequest& request) {
    return request.value + " over " + request.x + " and " + request.y;
}

// Both names must be parameters before they are compared, so a wrong name is reported as such even
// when it is given twice.
void CheckMapAxes(const MapRequest& request) {
    for (const auto& [option, name] :
         {std::pair{"--x", &request.x}, std::pair{"--y", &request.y}}) {
        if (!IsParameter(*name)) {
            throw UsageError(std::string(option) + ": '" + OneLine(*name) +
                             "' is not a parameter (" + ParamKeys(" or ") + ")");
        }
    }
    if (request.x == request.y) {
        throw UsageError("--y: '" + request.y + "' is also --x; a map needs two parameters");
    }
}

MapData ReadSweepMap(std::istream& in, std::string_view source, const MapRequest& request) {
    // Done before the first line is read: FindColumns relies on x and y being parameter names.
    CheckMapAxes(request);
    CsvLineReader lines(in);
    std::string line;
    if (!lines.Next(line)) {
        throw UsageError(std::string(source) + " is empty, not a sweep");
    }
    const Columns columns = FindColumns(CsvCells(line), source, request);

    // The ordered key also gives data.points its promised order, by y and then x, without a sort.
    std::map<std::pair<double, double>, PointRows> points;  // keyed by (y, x)
    bool wholeNumbers = true;
    bool anyNumber = false;
    std::uint64_t rowCount = 0;
    std::uint64_t faultedCount = 0;
    // The message of the first unreadable value, held back until the whole column has been seen.
    std::optional<std::string> badValue;
    while (lines.Next(line)) {
        const std::uint64_t lineNumber = lines.Number();
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> cells = CsvCells(line);
        const std::string where = std::string(source) + " line " + std::to_string(lineNumber);
        // The column indexes come from the header, so a row must have as many cells before any of
        // them is used.
        if (cells.size() != columns.count) {
            throw UsageError(where + " has " + std::to_string(cells.size()) +
                             " cells, the header " + std::to_string(columns.count));
        }
        // + 0.0 makes -0 and 0 one point.
        const double x = ParseReal(where + ", " + request.x, cells[columns.x]) + 0.0;
        const double y = ParseReal(where + ", " + request.y, cells[columns.y]) + 0.0;
        const std::uint64_t runs =
            IsCensus(columns) ? StartsCell(where + ", starts", cells[columns.starts]) : 1;
        // The point is made even if this row is faulted or has no value, so that it still appears
        // on the map as faulted or blank and counts towards the grid.
        PointRows& point = points[{y, x}];
        point.rows += runs;
        rowCount += runs;
        if (Faulted(columns, cells[columns.status])) {
            // A faulted run's values are the state before its fault, often overflowing (inf):
            // not read at all.
            point.faulted += runs;
            faultedCount += runs;
            continue;
        }
        const std::string& text = cells[columns.value];
        if (text.empty()) {
            continue;  // no value
        }
        double value = 0.0;
        try {
            value = ParseValue(where + ", " + request.value, text);
        } catch (const UsageError& error) {
            // Reading goes on, because a column of nothing but text is better reported as having
            // no numbers than by its first cell. Later bad cells do not replace the first message.
            badValue = badValue ? badValue : error.what();
            continue;
        }
        anyNumber = true;
        // Judged on the values as read, before any reduction: a single fraction or infinity makes
        // the whole column count as real.
        wholeNumbers = wholeNumbers && IsWhole(value);
        point.values.emplace_back(value, runs);
    }
    // A read error ends the loop just as the end of the file does, so it is ruled out before
    // anything is concluded from the rows.
    if (in.bad()) {
        throw UsageError(std::string(source) + " could not be read");
    }
    // A file with only a header has 0 of 0 runs faulted; the first condition leaves it to the
    // message about missing numbers.
    if (rowCount > 0 && faultedCount == rowCount) {
        throw UsageError(
            std::string(source) + ": every run faulted (" + std::to_string(rowCount) +
            (IsCensus(columns) ? " starts, none ok or not settled" : " rows, none with status ok") +
            "); nothing to map");
    }
    if (!anyNumber) {
        throw UsageError("--value: column '" + request.value + "' of " + std::string(source) +
                         " has no numbers");
    }
    // At least one number was found, so the column is numeric and the odd cell is an error in the
    // file.
    if (badValue) {
        throw UsageError(*badValue);
    }

    // The distinct coordinates of all points, blank and faulted ones included. The key holds y
    // first.
    std::set<double> xs;
    std::set<double> ys;
    for (const auto& [key, rows] : points) {
        ys.insert(key.first);
        xs.insert(key.second);
    }
    for (const auto& [option, values, name] :
         {std::tuple{"--x", &xs, &request.x}, std::tuple{"--y", &ys, &request.y}}) {
        // `points` has an entry by now, since a number was found, so the set has a first value to
        // show.
        if (values->size() < 2) {
            throw UsageError(std::string(option) + ": " + *name + " does not vary in " +
                             std::string(source) + " (always " + Shown(*values->begin()) + ")");
        }
    }

    MapData data;
    data.census = IsCensus(columns);
    data.reduction = request.reduction.value_or(DefaultReduction(request.value, wholeNumbers));
    // The points are distinct pairs out of xs and ys, so equal counts mean that no pair is
    // missing: 3 x values and 4 y values need 12 points, and with 11 this is no grid.
    data.grid = xs.size() * ys.size() == points.size();
    // Starts at the largest number so that the first point's count replaces it.
    data.minRows = UINT64_MAX;
    std::set<double> reduced;
    for (const auto& [key, rows] : points) {
        MapPoint point;
        point.y = key.first;
        point.x = key.second;
        point.rows = rows.rows;
        point.faultedRows = rows.faulted;
        // Reduce may not be given an empty list; the 0 stands in only until the next test, which
        // rejects such a point.
        const double value = rows.values.empty() ? 0.0 : Reduce(data.reduction, rows.values);
        if (!rows.values.empty() && !std::isnan(value)) {
            point.state = MapPoint::State::Value;
            point.value = value;
            reduced.insert(point.value);
            // Counted only at points that keep a value. The runs of a wholly faulted point show up
            // in faultedPoints instead.
            data.faultedRowsLeftOut += rows.faulted;
            data.infinitePoints += value == INFINITY ? 1 : 0;
            data.negativeInfinitePoints += value == -INFINITY ? 1 : 0;
        } else if (rows.faulted == rows.rows) {
            // Needs every run to have faulted. A point with some faulted runs and only empty cells
            // in the rest stays Empty.
            point.state = MapPoint::State::Faulted;
            ++data.faultedPoints;
        }
        data.minRows = std::min(data.minRows, rows.rows);
        data.maxRows = std::max(data.maxRows, rows.rows);
        data.points.push_back(point);
    }
    // Tested again on the reduced values, since a median of 2 and 3 is 2.5 even in a column of
    // whole numbers. An infinity also fails, which rules out one colour per value.
    const bool allWhole = std::all_of(reduced.begin(), reduced.end(), IsWhole);
    data.discrete = !request.log && allWhole && reduced.size() <= MaxDiscreteValues;
    // The set is sorted, so its first value is the smallest; a -inf is caught here too.
    if (request.log && !reduced.empty() && *reduced.begin() <= 0.0) {
        throw UsageError("--log: the values of '" + request.value + "' include " +
                         Shown(*reduced.begin()) + ", and a log scale needs values above 0");
    }
    // Above three decades a linear scale paints all but the largest values in one colour. The
    // scale spans the finite values; infinities take its ends.
    std::set<double> finite;
    std::copy_if(reduced.begin(), reduced.end(), std::inserter(finite, finite.end()),
                 [](double value) { return std::isfinite(value); });
    // The ratio must exceed 1000: values from 0.5 to 600 give 1200 and a log scale, values from 1
    // to 1000 stay linear. A smallest value of 0 or less also keeps the scale linear.
    data.log = request.log || (!data.discrete && !finite.empty() && *finite.begin() > 0.0 &&
                               *finite.rbegin() / *finite.begin() > 1000.0);
    return data;
}

std::string MapCaption(const MapData& data) {
    std::string caption;
    const auto plural = [](std::uint64_t n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    const std::string rows = data.census ? "start" : "row";
    // Every point has at least one run, so a maximum of 1 means one run everywhere: nothing was
    // combined and no reduction is named.
    if (data.maxRows == 1) {
        caption = "1 " + rows + " per point";
    } else {
        caption = std::string(ReductionName(data.reduction)) + " of ";
        caption += data.minRows == data.maxRows
                       ? std::to_string(data.maxRows)
                       : std::to_string(data.minRows) + " to " + std::to_string(data.maxRows);
        caption += " " + rows + "s per point";
    }
    if (data.log) {
        caption += ", log scale";
    }
    if (data.faultedRowsLeftOut > 0) {
        caption += "; " + plural(data.faultedRowsLeftOut, "faulted run") + " left out";
    }
    // Points at the ends of the scale are named, since their colour alone would pass them off as
    // the largest or smallest finite value. One gives "; 1 point holds inf", two give "; 2 points
    // hold inf".
    for (const auto& [count, name] :
         {std::pair{data.infinitePoints, "inf"}, std::pair{data.negativeInfinitePoints, "-inf"}}) {
        if (count > 0) {
            caption += "; " + plural(count, "point") + (count == 1 ? " holds " : " hold ") + name;
        }
    }
    return caption;
}

}  // namespace orlimar

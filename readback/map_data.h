#pragma once
// A regime map's data: a sweep CSV read by its column names and reduced to one value per
// (x, y) point. Standard C++ only; the drawing happens in the chart exporter.
//
// A sweep file is a CSV whose header names the five parameters (k1, k2, alpha, beta, growth) and
// a status column, in any order and among any others (seed, point, steps, clusters, ...). A row
// whose status is not "ok" is a faulted run: its values are not read, and a point whose every run
// faulted is a faulted point. An empty cell is "no value"; a point with no value left is blank.
// Rows that share an (x, y) point -- several seeds, or other parameters varying -- are reduced to
// one value. "inf" and "-inf" (a sum too large for a double) are values at the ends of the scale;
// a point whose runs reduce to no number at all (inf and -inf averaged) is blank.
//
// A census (`basins`: a header that also names `attractor` and `starts`) is read the same way,
// each row a class standing for its `starts` runs: a value counts once per start, a class that did
// not settle ("not settled") is no fault and its cells are its first run's, and the point's runs
// are its starts.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlimar {

enum class Reduction { Mean, Median, Min, Max, Mode };

// Whether a CSV of these columns is a census (basins): it names `attractor` and `starts`.
bool IsCensusHeader(const std::vector<std::string>& header);

// "mean", "median", "min", "max" or "mode"; throws UsageError naming `option` otherwise.
Reduction ParseReduction(std::string_view option, std::string_view text);
const char* ReductionName(Reduction reduction);

// How a column's values at one point are reduced unless asked otherwise: whole numbers that are
// categories (clusters, peaks) by their mode, step counts and periods (settled, period,
// visible_period) and reals by their median.
Reduction DefaultReduction(std::string_view column, bool wholeNumbers);

// One value from a non-empty list. The median of an even count is the mean of the middle two;
// the mode is the most frequent value, the smallest of them on a tie.
double Reduce(Reduction reduction, std::vector<double> values);

// The same of values each standing for `second` runs (at least 1), as if each were repeated so
// often; the mean sums value times runs in the values' order.
double Reduce(Reduction reduction, std::vector<std::pair<double, std::uint64_t>> values);

// The most distinct values a whole-number column may take and still get one colour per value.
inline constexpr std::size_t MaxDiscreteValues = 12;

struct MapRequest {
    std::string x;
    std::string y;
    std::string value = "clusters";
    std::optional<Reduction> reduction;  // default: DefaultReduction
    bool log = false;                    // force a logarithmic colour scale
};

// The title a map of `request` gets unless given one: "peaks over k1 and alpha".
std::string MapTitle(const MapRequest& request);

// Throws UsageError unless x and y are two different parameter names.
void CheckMapAxes(const MapRequest& request);

struct MapPoint {
    enum class State { Value, Faulted, Empty };
    double x = 0.0;
    double y = 0.0;
    State state = State::Empty;
    double value = 0.0;  // when state is Value
    std::uint64_t rows = 0;
    std::uint64_t faultedRows = 0;
};

struct MapData {
    std::vector<MapPoint> points;  // one per distinct (x, y), sorted by y, then x
    Reduction reduction = Reduction::Median;
    bool census = false;        // rows are a census's classes, runs its starts
    bool grid = false;          // every combination of the x and y values occurs
    bool discrete = false;      // whole numbers, few enough for one colour each
    bool log = false;           // the colour scale is logarithmic
    std::uint64_t minRows = 0;  // runs per point
    std::uint64_t maxRows = 0;
    std::uint64_t faultedPoints = 0;
    std::uint64_t faultedRowsLeftOut = 0;      // faulted runs at points that still have a value
    std::uint64_t infinitePoints = 0;          // reduced to inf: drawn at the top of the scale
    std::uint64_t negativeInfinitePoints = 0;  // reduced to -inf: at the bottom
};

// Reads the sweep from `in` (`source` names it in messages) and reduces it as asked. Throws
// UsageError with a one-line message when the text is not a sweep, a column is missing, a cell
// that must be a number is not, every run faulted, the value column holds no number at all, x or
// y takes only one value, or a logarithmic scale is forced on values of 0 or less.
MapData ReadSweepMap(std::istream& in, std::string_view source, const MapRequest& request);

// The line under the title: the reduction, the rows per point and the scale, for example "mode
// of 2 rows per point" or "median of 1 to 3 rows per point, log scale".
std::string MapCaption(const MapData& data);

}  // namespace orlimar

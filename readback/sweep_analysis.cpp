/*
 * Turns the CSV of a sweep into one value per point and settles which sensitivity method and
 * design those points are analysed with. ReadSweepPoints checks the header, parses the rows and
 * feeds them in file order to a SweepPointReducer, which groups them into points and hands over
 * the result in Finish. RefuseOutOfGridOrder and RefuseFaulted are separate checks on that result.
 * ResolveSensitivityDesign then weighs the sidecar's record, the caller's request and the points
 * read against each other. SensitivityCsv writes finished estimates as text. Input that does not
 * fit is refused with a UsageError that names its source.
 */
#include "readback/sweep_analysis.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "files/settings_json.h"
#include "files/sidecar.h"
#include "model/number_text.h"
#include "runner/argument_rules.h"
#include "store/csv_lines.h"
#include "store/input_text.h"
#include "store/json.h"
#include "store/open_output.h"

namespace orlimar {

namespace {

std::string Key(std::size_t param) {
    return std::string(ParamTable[param].Key);
}

// A value cell of a run that did not fault: a number, possibly not finite ("inf", "nan", as a
// sweep writes an overflowing sum), or none when empty. Anything else is bad input.
std::optional<double> ValueCell(const std::string& where, const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // The whole cell must be consumed: "1.5x" stops before its end and is not taken here. What
    // from_chars cannot take whole, such as a leading plus sign or a number out of range, goes on
    // to ParseReal, which has the last word and the message.
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && ptr == end) {
        return value;
    }
    return ParseReal(where, text);
}

std::uint64_t PointCell(const std::string& where, const std::string& text) {
    std::uint64_t point = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, point);
    // An unsigned from_chars takes no minus sign, an empty cell gives an error, and "1.0" leaves
    // ptr before the end, so these are all refused. Zero is refused too because points are
    // numbered from 1.
    if (error != std::errc() || ptr != end || point == 0) {
        Fail(where, text, "is not a design point (a whole number from 1)");
    }
    return point;
}

// How the caller names an argument: "--levels" or Python's "levels"; a parameter's range is
// "--k1" or "ranges['k1']".
std::string Named(const SensitivityRequest& request, const std::string& name) {
    return request.python ? name : "--" + name;
}

std::string RangeNamed(const SensitivityRequest& request, std::size_t param) {
    return request.python ? "ranges['" + Key(param) + "']" : "--" + Key(param);
}

// "--method sobol" or "method='sobol'".
std::string Given(const SensitivityRequest& request, const std::string& name,
                  const std::string& value) {
    return request.python ? name + "='" + value + "'" : "--" + name + " " + value;
}

// Written as A:B in the shortest digits that read back to the same doubles, so that two ranges
// that differ at all also look different in a message; 0.1 and 2 give "0.1:2".
std::string Range(const std::pair<double, double>& range) {
    return ShortestRoundTrip(range.first) + ":" + ShortestRoundTrip(range.second);
}

// Strips spaces only, not tabs. The result is a view into the caller's text and must not outlive
// it; text of nothing but spaces gives an empty view, which ParseSweepValue relies on to notice a
// missing column.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The two-character operators must stay ahead of "<" and ">": the first entry that is a prefix
// wins, so with "<" first, "x<=3" would be read as "<" followed by "=3".
constexpr std::array<std::pair<std::string_view, SweepValue::Comparison>, 6> kComparisons{{
    {"<=", SweepValue::Comparison::LessEqual},
    {">=", SweepValue::Comparison::GreaterEqual},
    {"==", SweepValue::Comparison::Equal},
    {"!=", SweepValue::Comparison::NotEqual},
    {"<", SweepValue::Comparison::Less},
    {">", SweepValue::Comparison::Greater},
}};

}  // namespace

// Gives the number one row contributes to its point, or none. A fault is data only when faulted is
// the value asked for; otherwise a faulted row, an empty cell and an infinite or NaN cell give
// none. A comparison gives 1 or 0, so averaging a point's rows gives the share of them for which
// it holds.
std::optional<double> SweepValue::Of(bool ok, std::optional<double> cell) const {
    if (kind == Kind::Faulted) {
        return ok ? 0.0 : 1.0;
    }
    // Tested before the comparison, since an infinite cell would otherwise satisfy "x>1" and a NaN
    // would satisfy "x!=1", and both would count as ordinary results.
    if (!ok || !cell || !std::isfinite(*cell)) {
        return std::nullopt;
    }
    if (kind == Kind::Column) {
        return cell;
    }
    const double x = *cell;
    bool holds = false;
    switch (comparison) {
        case Comparison::Less:
            holds = x < threshold;
            break;
        case Comparison::Greater:
            holds = x > threshold;
            break;
        case Comparison::LessEqual:
            holds = x <= threshold;
            break;
        case Comparison::GreaterEqual:
            holds = x >= threshold;
            break;
        case Comparison::Equal:
            holds = x == threshold;
            break;
        case Comparison::NotEqual:
            holds = x != threshold;
            break;
    }
    return holds ? 1.0 : 0.0;
}

// Splits the text at the first operator character. For "clusters>1" that is position 8: rest is
// ">1", no two-character operator matches, ">" does, and the column is "clusters" with threshold
// 1. Without an operator the whole text is a column name, untrimmed, or the word faulted. Whether
// the column exists is checked only once a header is known.
SweepValue ParseSweepValue(const std::string& where, const std::string& text) {
    SweepValue value;
    value.text = text;
    const std::size_t at = text.find_first_of("<>=!");
    if (at == std::string::npos) {
        if (text.empty()) {
            throw UsageError(where +
                             ": needs a column, faulted, or a comparison such as "
                             "'clusters>1'");
        }
        value.kind = text == "faulted" ? SweepValue::Kind::Faulted : SweepValue::Kind::Column;
        value.column = value.kind == SweepValue::Kind::Column ? text : "";
        return value;
    }
    const std::string_view rest = std::string_view(text).substr(at);
    const auto known = std::find_if(kComparisons.begin(), kComparisons.end(), [&](const auto& c) {
        return rest.substr(0, c.first.size()) == c.first;
    });
    const std::string_view column = Trimmed(std::string_view(text).substr(0, at));
    // Refuses an operator that is not in the table ("x=3"), a missing column (">3") and a second
    // operator after the first ("1<x<3"), which would otherwise reach ParseReal as part of the
    // number.
    if (known == kComparisons.end() || column.empty() ||
        Trimmed(rest.substr(known->first.size())).find_first_of("<>=!") != std::string::npos) {
        throw UsageError(where + ": " + Quoted(text) +
                         " is not COLUMN OP NUMBER with OP one of <, >, <=, >=, ==, != (as in "
                         "'clusters>1')");
    }
    value.kind = SweepValue::Kind::Comparison;
    value.column = std::string(column);
    value.comparison = known->second;
    value.threshold = ParseReal(where + ": the number in " + Quoted(text),
                                Trimmed(rest.substr(known->first.size())));
    if (value.column == "faulted") {
        throw UsageError(where + ": " + Quoted(text) +
                         " compares faulted, which is 1 or 0 already");
    }
    return value;
}

SweepPointReducer::SweepPointReducer(std::string source, SweepValue value, Reduction reduction)
    : source_(std::move(source)), value_(std::move(value)), reduction_(reduction) {}

// Finishes the point at the back of result_.points and resets the per-point state. Add must call
// it before it pushes the next point, and Finish once more for the last one. It does nothing while
// no row has been added, when there is no back element to touch.
void SweepPointReducer::ClosePoint() {
    if (pointRows_ == 0) {
        return;
    }
    SensitivityPoint& point = result_.points.back();
    // A point with one row lacking a value gets no value at all, rather than one reduced from the
    // rows left. A reduction that is not finite, such as a sum that overflows, also leaves the
    // value empty.
    if (!pointFaulted_) {
        const double reduced = Reduce(reduction_, values_);
        if (std::isfinite(reduced)) {
            point.value = reduced;
        }
    }
    // The first point closed sets the minimum outright; taking std::min with the initial value
    // could keep a number that no point has.
    result_.minRowsPerPoint =
        result_.points.size() == 1 ? pointRows_ : std::min(result_.minRowsPerPoint, pointRows_);
    result_.maxRowsPerPoint = std::max(result_.maxRowsPerPoint, pointRows_);
    values_.clear();
    pointRows_ = 0;
    pointFaulted_ = false;
}

// Takes the rows in file order and decides for each whether it continues the open point or starts
// the next. Here `current` is both the count of points and the number of the open one. With a
// point column, 1, 1, 2 is accepted, while 1, 3 or 1, 2, 1 is refused. For a grid, parameters that
// come back after others have intervened start a new point, which is left to RefuseOutOfGridOrder
// to judge.
void SweepPointReducer::Add(const std::string& where, std::optional<std::uint64_t> given,
                            const std::array<double, ParamCount>& params, bool ok,
                            std::optional<double> cell) {
    const std::uint64_t current = result_.points.size();
    result_.grid = !given;
    // A grid sweep's point ends where the parameters change.
    const std::uint64_t point =
        given ? *given
              : (current > 0 && result_.points.back().params == params ? current : current + 1);
    if (point != current) {
        // For a grid the number is derived as current or current + 1, so this can fail only for a
        // number read from the point column.
        if (point != current + 1) {
            throw UsageError(where + ": point " + std::to_string(point) +
                             (current == 0 ? " first" : " after point " + std::to_string(current)) +
                             "; a design sweep's rows come point by point from point 1");
        }
        ClosePoint();
        result_.points.push_back({params, std::nullopt});
    } else if (params != result_.points.back().params) {
        throw UsageError(where + ": point " + std::to_string(point) +
                         " has other parameters than in its first row");
    }
    ++result_.rows;
    ++pointRows_;
    const std::optional<double> value = value_.Of(ok, cell);
    // The two counters are kept apart so that RefuseFaulted can tell runs that faulted from ok
    // runs whose cell was empty or not finite. With the value faulted, a faulted row is counted
    // here and still has a value.
    if (!ok) {
        ++result_.faultedRows;
    } else if (!value) {
        ++result_.noValueRows;
    }
    if (ok && cell) {
        // Lets Finish tell a column without numbers from one whose numbers are all infinite or
        // NaN; the latter passes Finish, and its points simply have no value.
        anyValue_ = true;  // a number, if not a finite one
    }
    if (value) {
        values_.push_back(*value);
    } else {
        pointFaulted_ = true;
    }
}

// Closes the last point, which no later row does, and moves the result out, so the reducer is
// spent after this call.
SweepPointValues SweepPointReducer::Finish() {
    ClosePoint();
    // Must come before the test for all rows faulted, which would hold for an empty sweep as 0 ==
    // 0 and give the wrong message.
    if (result_.rows == 0) {
        throw UsageError(source_ + " has no rows");
    }
    if (value_.kind == SweepValue::Kind::Faulted) {
        return std::move(result_);  // every run is data
    }
    if (result_.faultedRows == result_.rows) {
        throw UsageError(source_ + ": every run faulted (" + std::to_string(result_.rows) +
                         (result_.rows == 1 ? " row" : " rows") +
                         ", none with status ok); nothing to analyse but --value faulted");
    }
    if (!anyValue_) {
        throw UsageError("column '" + OneLine(value_.column) + "' of " + source_ +
                         " has no numbers");
    }
    return std::move(result_);
}

void RefuseCensus(const std::vector<std::string>& columns, const std::string& source) {
    // Read as a grid sweep, its classes would be seeds and its "not settled" faults.
    if (IsCensusHeader(columns)) {
        throw UsageError(source +
                         " is a census (its rows are classes of starts, as basins writes them), "
                         "not a sweep of runs");
    }
}

// Checks the header once, then parses row by row, keeping only the points and the reducer's
// counts, not the rows. The columns are found by name and may stand in any order; others are
// ignored unless the value names them.
SweepPointValues ReadSweepPoints(std::istream& in, const std::string& source,
                                 const SweepValue& value, Reduction reduction,
                                 const std::string& valueName) {
    CsvLineReader lines(in);
    std::string line;
    if (!lines.Next(line)) {
        throw UsageError(source + " is empty, not a sweep");
    }
    const std::vector<std::string> header = CsvCells(line);
    // Returns header.size() when the name is absent, and that index serves as "no such column"
    // throughout this function. If a name occurs twice, the first column wins.
    const auto find = [&header](std::string_view name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    // The missing names are gathered first so that one message lists them all.
    std::string lacking;
    std::array<std::size_t, ParamCount> params{};
    for (std::size_t i = 0; i < ParamCount; ++i) {
        params[i] = find(ParamTable[i].Key);
        if (params[i] == header.size()) {
            lacking += (lacking.empty() ? "" : ", ") + Key(i);
        }
    }
    const std::size_t status = find("status");
    if (status == header.size()) {
        lacking += lacking.empty() ? "status" : ", status";
    }
    if (!lacking.empty()) {
        throw UsageError(source + " is not a sweep: its header lacks " + lacking);
    }
    RefuseCensus(header, source);
    const std::size_t point = find("point");  // none: a grid sweep
    const bool faulted = value.kind == SweepValue::Kind::Faulted;
    // For faulted the index stays at header.size(), past the last cell. That is in order only
    // because the call to Add below does not look at the cell when faulted is set.
    const std::size_t column = faulted ? header.size() : find(value.column);
    if (!faulted && column == header.size()) {
        throw UsageError(valueName + ": " + source + " has no column '" + OneLine(value.column) +
                         "'");
    }

    SweepPointReducer reducer(source, value, reduction);
    while (lines.Next(line)) {
        if (line.empty()) {
            continue;
        }
        const std::string where = source + " line " + std::to_string(lines.Number());
        const std::vector<std::string> cells = CsvCells(line);
        // The cells are indexed below by positions taken from the header, so a short row has to be
        // refused before that.
        if (cells.size() != header.size()) {
            throw UsageError(where + " has " + std::to_string(cells.size()) +
                             " cells, the header " + std::to_string(header.size()));
        }
        std::array<double, ParamCount> values{};
        for (std::size_t i = 0; i < ParamCount; ++i) {
            values[i] = ParseReal(where + ", " + Key(i), cells[params[i]]);
        }
        // Any status other than exactly "ok" counts as a fault. The value cell is parsed for ok
        // rows only, so whatever a faulted row holds there cannot stop the reading.
        const bool ok = cells[status] == "ok";
        reducer.Add(
            where,
            point == header.size()
                ? std::nullopt
                : std::optional<std::uint64_t>(PointCell(where + ", point", cells[point])),
            values, ok,
            ok && !faulted ? ValueCell(where + ", " + value.column, cells[column]) : std::nullopt);
    }
    // A read error can end the loop just as the end of the file does, so it is checked before
    // Finish; otherwise the rows read so far would pass for the whole sweep.
    if (in.bad()) {
        throw UsageError(source + " could not be read");
    }
    return reducer.Finish();
}

// Gives none only when the sidecar does not exist, which callers treat as a sweep without a
// record. A stat that fails for another reason goes on to ReadSidecar, so a sidecar that is there
// but cannot be reached is not silently taken for an absent one.
std::optional<SweepDesignRecord> ReadSweepDesignRecord(const std::string& csvPath) {
    const std::string source = SidecarPath(csvPath);
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0 && errno == ENOENT) {
        return std::nullopt;
    }
    const Json record = ReadSidecar(csvPath);
    try {
        const Json& kind = Field(record, "kind", source);
        if (kind != "sweep") {
            throw UsageError(source + " is the record of a " +
                             (kind.is_string() ? OneLine(kind.get<std::string>()) : kind.dump()) +
                             ", not of a sweep");
        }
        const SweepSettings settings = SweepFromDescription(Field(record, "sweep", source), source);
        const Shard shard = ShardFromDescription(Field(record, "shard", source), source);
        // A shard holds only part of the sweep's rows, while its sidecar describes the whole
        // sweep, so the layout read from the record would not match the points.
        if (shard.count > 1) {
            throw UsageError(csvPath + " is shard " + std::to_string(shard.index) + " of " +
                             std::to_string(shard.count) +
                             " of a sweep; merge the shards first (orlimar-sim merge)");
        }
        SweepDesignRecord design;
        // Left empty when the sidecar has no such field; nothing is compared with the file here.
        design.csvSha256 = record.value("csv_sha256", std::string());
        // The recipe may itself be absent: a design that was not generated from one still has its
        // parameter list. ResolveSensitivityDesign treats these two cases differently.
        if (settings.design) {
            design.parameters = settings.design->parameters;
            design.recipe = settings.design->recipe;
            return design;
        }
        design.grid = true;
        design.axes = settings.axes;
        return design;
    } catch (const Json::exception&) {
        throw UsageError(source + ": not a readable sidecar (a field has the wrong type)");
    }
}

// Walks the recorded grid once alongside the points read, never going back, so the cost is the
// size of the grid plus that of the sweep. Grid points without rows are stepped over, so a gap is
// accepted; a point that comes late or a second time is not found in what remains and is refused.
// Does nothing for a record that is not a grid.
void RefuseOutOfGridOrder(const SweepPointValues& sweep, const SweepDesignRecord& record,
                          const std::string& source) {
    if (!record.grid) {
        return;
    }
    const std::string rule =
        "; a grid sweep's rows come point by point in the order of the grid its sidecar records, "
        "the seeds of a point together";
    // The grid's points walked in the sweep's order, k1 outermost: each point read must come at
    // or after the one the walk is at.
    std::array<std::size_t, ParamCount> at{};
    // Counts like an odometer: the last parameter moves fastest and a full turn carries into the
    // one before. With values {1, 2} on an outer axis and {5, 6} on an inner one, the order is
    // (1,5), (1,6), (2,5), (2,6). It returns false after the last combination, with the indices
    // back at zero, so `more` must stop the walk.
    const auto advance = [&] {
        for (std::size_t i = ParamCount; i-- > 0;) {
            if (++at[i] < record.axes[i].size()) {
                return true;
            }
            at[i] = 0;
        }
        return false;
    };
    const auto here = [&] {
        std::array<double, ParamCount> params{};
        for (std::size_t i = 0; i < ParamCount; ++i) {
            params[i] = record.axes[i][at[i]];
        }
        return params;
    };
    // An empty axis means the grid has no points. Starting with `more` false keeps here() from
    // indexing into that empty axis, and the first point read is then refused.
    bool more = std::none_of(record.axes.begin(), record.axes.end(),
                             [](const std::vector<double>& axis) { return axis.empty(); });
    for (std::size_t p = 0; p < sweep.points.size(); ++p) {
        const std::array<double, ParamCount>& params = sweep.points[p].params;
        // The parameters must match the recorded axis values exactly, without a tolerance. On the
        // small grid above, (2,5) followed by (1,6) runs from (2,6) off the end and is reported.
        while (more && here() != params) {
            more = advance();
        }
        if (!more) {
            std::string where;
            for (std::size_t i = 0; i < ParamCount; ++i) {
                // Only axes with more than one value are named, since the others cannot tell
                // points apart.
                if (record.axes[i].size() > 1) {
                    where +=
                        (where.empty() ? "" : ", ") + Key(i) + "=" + ShortestRoundTrip(params[i]);
                }
            }
            throw UsageError(source +
                             ": rows out of point order: " + (where.empty() ? "" : where + " ") +
                             "(point " + std::to_string(p + 1) +
                             " as read) is not where the grid puts it" + rule);
        }
        // Moves past the point just matched, so that the next one read must come strictly after
        // it.
        more = advance();
    }
}

// Refuses a sweep in which some point has no value, for analyses that need them all. The message
// counts rows but lists points, and at most five of these: with seven it names the first five "and
// 2 more". When faulted is the value, a fault is a value too, so its count alone does not cause a
// refusal.
void RefuseFaulted(const SweepPointValues& sweep, const std::string& source,
                   const std::string& dropHint) {
    std::vector<std::uint64_t> culprits;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < sweep.points.size(); ++i) {
        if (!sweep.points[i].value) {
            ++count;
            if (culprits.size() < 5) {
                culprits.push_back(i + 1);
            }
        }
    }
    if (count == 0) {
        return;
    }
    std::string what;
    if (sweep.faultedRows > 0) {
        what = std::to_string(sweep.faultedRows) + " of " + std::to_string(sweep.rows) +
               " rows faulted";
    }
    if (sweep.noValueRows > 0) {
        what += (what.empty() ? "" : " and ") + std::to_string(sweep.noValueRows) +
                (sweep.noValueRows == 1 ? " ok row has" : " ok rows have") + " no finite value";
    }
    // Reached when no row was at fault, which leaves the reduction in ClosePoint as the only
    // reason for an empty value.
    if (what.empty()) {
        what = "the mean of a point's rows overflowed";
    }
    std::string points;
    for (const std::uint64_t point : culprits) {
        points += (points.empty() ? "" : ", ") + std::to_string(point);
    }
    if (count > culprits.size()) {
        points += " and " + std::to_string(count - culprits.size()) + " more";
    }
    throw UsageError(source + ": " + what + " (point" + (count == 1 ? " " : "s ") + points + "); " +
                     dropHint + " leaves out every base point, trajectory or point that holds one");
}

SensitivityMethod ParseSensitivityMethod(const std::string& option, const std::string& text) {
    // What CheckArgument returns is used as an index, so the choices of SensitivityMethodRule have
    // to stand in the order of SensitivityMethods().
    return SensitivityMethods()[CheckArgument(option, text, SensitivityMethodRule())];
}

namespace {

std::string MethodName(SensitivityMethod method) {
    return std::string(method.Name());
}

// The parameters that vary among the sweep's points, in ParamTable's order.
std::vector<std::size_t> VaryingParameters(const SweepPointValues& sweep,
                                           const std::string& source) {
    std::vector<std::size_t> parameters;
    for (std::size_t param = 0; param < ParamCount; ++param) {
        // Comparing with the first point is enough: if two points differ in a parameter, at least
        // one of them differs from the first.
        const auto differs = [&](const SensitivityPoint& point) {
            return point.params[param] != sweep.points.front().params[param];
        };
        if (std::any_of(sweep.points.begin(), sweep.points.end(), differs)) {
            parameters.push_back(param);
        }
    }
    if (parameters.empty()) {
        throw UsageError(source + ": no parameter varies");
    }
    return parameters;
}

// The options that only some methods take, checked against the method that will be used.
void CheckMethodOptions(const SensitivityRequest& request, SensitivityMethod method) {
    // In the order they are checked in, with what "only <method> has" them.
    const struct {
        const char* name;
        const char* what;
        bool given;
    } settings[] = {{"levels", "levels", request.levels.has_value()},
                    {"order", "an order", request.order.has_value()},
                    {"slices", "slices", request.slices.has_value()},
                    {"harmonics", "harmonics", request.harmonics.has_value()},
                    {"bins", "bins", request.bins.has_value()}};
    // Whether the method takes an option at all is settled before its value is checked, so an
    // order given for pawn is reported as misplaced even if its number is out of range too. The
    // entry names must equal what the methods' Setting() returns.
    for (const auto& setting : settings) {
        if (!setting.given || method.Setting() == setting.name) {
            continue;
        }
        std::string owner;
        for (const SensitivityMethod other : SensitivityMethods()) {
            owner = other.Setting() == setting.name ? std::string(other.Name()) : owner;
        }
        throw UsageError(Named(request, setting.name) + ": only " + owner + " has " + setting.what);
    }
    if (request.order) {
        CheckArgument(Named(request, "order"), std::to_string(*request.order), *request.order,
                      SaltelliOrderRule);
    }
    if (request.slices) {
        CheckArgument(Named(request, "slices"), std::to_string(*request.slices), *request.slices,
                      PawnSlicesRule);
    }
    if (request.harmonics) {
        CheckArgument(Named(request, "harmonics"), std::to_string(*request.harmonics),
                      *request.harmonics, RbdHarmonicsRule);
    }
    if (request.bins) {
        CheckArgument(Named(request, "bins"), std::to_string(*request.bins), *request.bins,
                      RsaBinsRule);
    }
}

// The Saltelli layout without a recorded order: the one asked for, or the one the points are in,
// the second-order one where both fit.
bool SecondOrderOf(const SensitivityRequest& request, SensitivityDesign design,
                   const SweepPointValues& sweep) {
    if (request.order) {
        return *request.order == 2;
    }
    // The number of points often decides alone. With the usual Saltelli units of k + 2 and 2k + 2
    // rows, three parameters make units of 5 and 8, so 16 points can only be second-order, while
    // 40 fit both and the parameter values have to be examined.
    const std::size_t k = design.parameters.size();
    const std::size_t points = sweep.points.size();
    const bool fitsSecond = points % RowsPerUnit(DesignMethod::Saltelli, k, true) == 0;
    const bool fitsFirst = points % RowsPerUnit(DesignMethod::Saltelli, k, false) == 0;
    if (fitsSecond && fitsFirst) {
        // The design came by value, so trying both layouts here does not change the caller's.
        design.secondOrder = true;
        if (!SaltelliLayoutFault(design, sweep.points)) {
            return true;
        }
        design.secondOrder = false;
        // A first-order layout is reported only if the points really have it. If neither layout
        // fits, the answer is second-order, as it is below when neither count divides.
        return SaltelliLayoutFault(design, sweep.points).has_value();
    }
    return fitsSecond || !fitsFirst;
}

}  // namespace

SensitivityDesign ResolveSensitivityDesign(const std::optional<SweepDesignRecord>& record,
                                           const SensitivityRequest& request,
                                           const SweepPointValues& sweep,
                                           const std::string& source) {
    // Three cases follow. With a recorded recipe, the recipe rules and the request may only repeat
    // it or choose a method that takes any sample. A grid defaults to pawn and refuses methods
    // that need a layout. Otherwise the caller must name the method, and the parameters come from
    // the record, the ranges given or the points themselves.
    SensitivityDesign design;
    // Either sign is enough: rows without a point column, or a sidecar that records a grid.
    const bool grid = sweep.grid || (record && record->grid);
    if (record && record->recipe) {
        const DesignRecipe& recipe = *record->recipe;
        const SensitivityMethod recorded =
            recipe.method == DesignMethod::Saltelli ? SensitivityMethod::Sobol
            : recipe.method == DesignMethod::Morris ? SensitivityMethod::Morris
                                                    : SensitivityMethod::Pawn;
        design.method = request.method.value_or(recorded);
        const std::string named = "the design recorded for " + source + " is " +
                                  std::string(DesignMethodName(recipe.method));
        // Points laid out for one method's arithmetic cannot be read by another's, so a different
        // method is accepted only if it works on any sample.
        if (design.method != recorded && !SensitivityTakesAnySample(design.method)) {
            throw UsageError(
                Named(request, "method") + ": " + named + ", which gives " + MethodName(recorded) +
                (recorded == SensitivityMethod::Pawn ? "" : " (or pawn, which takes any sample)"));
        }
        if (request.levels && recorded == SensitivityMethod::Morris &&
            *request.levels != recipe.levels) {
            throw UsageError(Named(request, "levels") + ": " + named + " with " +
                             std::to_string(recipe.levels) + " levels");
        }
        CheckMethodOptions(request, design.method);
        // Comes after CheckMethodOptions, which has already refused an order outside its range or
        // for a method without one, so comparing with 2 tells the two layouts apart.
        if (request.order && (*request.order == 2) != recipe.secondOrder) {
            throw UsageError(Named(request, "order") + ": " + named + " of order " +
                             (recipe.secondOrder ? "2" : "1"));
        }
        // A range given again must equal the recorded one exactly. The position found in
        // record->parameters is also the index into recipe.ranges, since the two lists run in
        // parallel.
        for (std::size_t param = 0; param < ParamCount; ++param) {
            if (!request.ranges[param]) {
                continue;
            }
            const auto at = std::find(record->parameters.begin(), record->parameters.end(), param);
            if (at == record->parameters.end() ||
                recipe.ranges[static_cast<std::size_t>(at - record->parameters.begin())] !=
                    *request.ranges[param]) {
                throw UsageError(RangeNamed(request, param) + ": " + named + ", " +
                                 (at == record->parameters.end()
                                      ? "which does not vary " + Key(param)
                                      : "with " + Key(param) + " over " +
                                            Range(recipe.ranges[static_cast<std::size_t>(
                                                at - record->parameters.begin())])));
            }
        }
        design.parameters = record->parameters;
        design.secondOrder = recipe.secondOrder;
        // Levels are taken from a Morris recipe only; for others the design keeps its own default.
        design.levels = recipe.method == DesignMethod::Morris ? recipe.levels : design.levels;
        design.ranges = recipe.ranges;
        design.slices = static_cast<std::size_t>(request.slices.value_or(DefaultPawnSlices));
        design.harmonics =
            static_cast<std::size_t>(request.harmonics.value_or(DefaultRbdHarmonics));
        design.bins = static_cast<std::size_t>(request.bins.value_or(0));
        return design;
    }

    if (grid) {
        // A grid has no layout but its points: the methods that take any sample read it.
        design.method = request.method.value_or(SensitivityMethod::Pawn);
        if (!SensitivityTakesAnySample(design.method)) {
            throw UsageError(Named(request, "method") + ": " + source +
                             " is a grid sweep, which has no " +
                             std::string(design.method.Layout()) + " layout; pawn takes it");
        }
    } else if (!request.method) {
        throw UsageError(source + ": " +
                         (record
                              ? "its design was not made by orlimar-sim design, so no method "
                                "is recorded"
                              : (request.python ? "no design is recorded for it"
                                                : "it has no sidecar, so no design is recorded")) +
                         "; give " + Given(request, "method", "sobol") + " (a saltelli layout), " +
                         Given(request, "method", "morris") + " with " + Named(request, "levels") +
                         " and " + (request.python ? "ranges" : "the ranges") + ", or " +
                         Given(request, "method", "pawn") + " (any sample)");
    } else {
        design.method = *request.method;
    }
    // Run only now that the method is settled, whether given or defaulted, because it decides
    // which options are allowed.
    CheckMethodOptions(request, design.method);
    design.slices = static_cast<std::size_t>(request.slices.value_or(DefaultPawnSlices));
    design.harmonics = static_cast<std::size_t>(request.harmonics.value_or(DefaultRbdHarmonics));
    design.bins = static_cast<std::size_t>(request.bins.value_or(0));
    // Filled in ParamTable's order, so `named` is ascending and design.ranges matches it entry by
    // entry. The comparison and the reordering below depend on this.
    std::vector<std::size_t> named;
    for (std::size_t param = 0; param < ParamCount; ++param) {
        if (request.ranges[param]) {
            named.push_back(param);
            design.ranges.push_back(*request.ranges[param]);
        }
    }
    if (record && !record->grid) {
        design.parameters = record->parameters;
        if (!named.empty()) {
            // A sorted copy is compared because the record keeps the design's column order, which
            // need not be ascending; design.parameters must keep that order.
            std::vector<std::size_t> sorted = record->parameters;
            std::sort(sorted.begin(), sorted.end());
            if (sorted != named) {
                throw UsageError(RangeNamed(request, named.front()) +
                                 ": the ranges must name exactly the "
                                 "parameters of the design of " +
                                 source);
            }
            // In the design's column order.
            design.ranges.clear();
            // If the design's columns are parameters 3 and 1, the ranges were gathered as those of
            // 1 and 3 and are put back here as those of 3 and 1. Each of them is known to be
            // present, because the sets were just found equal.
            for (const std::size_t param : record->parameters) {
                design.ranges.push_back(*request.ranges[param]);
            }
        }
    } else if (!named.empty()) {
        design.parameters = named;
    } else if (design.method != SensitivityMethod::Morris) {
        design.parameters = VaryingParameters(sweep, source);
    }
    if (design.method == SensitivityMethod::Morris) {
        if (design.ranges.empty()) {
            // With no parameters known yet, the message falls back on the first parameter of
            // ParamTable as its example.
            throw UsageError(
                RangeNamed(request, design.parameters.empty() ? 0 : design.parameters.front()) +
                ": morris needs the range A:B of every parameter the design varies");
        }
        design.levels = request.levels.value_or(design.levels);
    } else if (design.method == SensitivityMethod::Sobol) {
        // Has to follow the choice of design.parameters, since the number of parameters sets the
        // size of a Saltelli unit.
        design.secondOrder = SecondOrderOf(request, design, sweep);
    }
    return design;
}

// Writes one row per estimate in the order of the result. An estimate without a second parameter
// or without a confidence value gets an empty cell there, not a zero, so that the columns stay in
// place and a missing value is not read as a number.
std::string SensitivityCsv(const SensitivityResult& result) {
    std::string text = "n,index,parameter,parameter2,estimate,conf\n";
    for (const SensitivityEstimate& entry : result.estimates) {
        std::string row;
        AppendInteger(row, static_cast<std::int64_t>(entry.n));
        AppendText(row, SensitivityEstimateName(entry));
        AppendText(row, ParamTable[entry.parameter].Key);
        AppendText(row, entry.parameter2 ? ParamTable[*entry.parameter2].Key : "");
        AppendReal(row, entry.estimate);
        if (entry.conf) {
            AppendReal(row, *entry.conf);
        } else {
            AppendText(row, "");
        }
        text += row + '\n';
    }
    return text;
}

}  // namespace orlimar

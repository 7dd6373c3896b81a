/*
 * Writes census points as CSV text and reads that text back into points, using the writer as the
 * reader's final check. Take parses one row against the grid point in next_ and gathers it in
 * current_; once the gathered starts add up to settings_.starts, Complete renders the whole point
 * again with BasinsRowsText and compares it with the lines received. Rows must therefore arrive in
 * the order they were written, and a change to the columns must be made in the name list, the
 * writer and the parser together.
 */
#include "files/basins_rows.h"

#include <algorithm>

#include "files/csv_format.h"
#include "model/number_text.h"
#include "store/csv_lines.h"
#include "store/input_text.h"

namespace orlimar {

// The order is part of the format: BasinsRowsText appends its cells in this sequence. Take looks
// most cells up by name, but relies on the parameters coming first and on the p columns being
// consecutive from p0.
std::vector<std::string> BasinsColumnNames() {
    std::vector<std::string> names;
    for (const ParamInfo& param : ParamTable) {
        names.emplace_back(param.Key);
    }
    for (const char* name :
         {"attractor", "starts", "fraction", "status", "period", "visible_period", "clusters",
          "first_seed", "entropy", "sum", "max", "peaks"}) {
        names.emplace_back(name);
    }
    for (int i = 0; i < CellCount; ++i) {
        std::string name = "p";  // "p" + ... trips a false -Wrestrict in GCC 12
        name += std::to_string(i);
        names.push_back(std::move(name));
    }
    names.emplace_back("multiplier");
    names.emplace_back("stable");
    return names;
}

// Unlike the rows, the header is returned without a line end.
std::string BasinsHeader() {
    std::string header;
    for (const std::string& name : BasinsColumnNames()) {
        AppendText(header, name);
    }
    return header;
}

std::string BasinsRowsText(const BasinPoint& point) {
    // Entropy belongs to the whole point, so it is computed once and repeated on its rows.
    const double entropy = point.Entropy();
    std::string text;
    for (const BasinClass& basin : point.classes) {
        std::string row;
        for (const double value : point.params) {
            AppendReal(row, value);
        }
        const BasinEnd& end = basin.end;
        const bool settled = end.kind == BasinEnd::Kind::Settled;
        AppendInteger(row, basin.attractor);
        AppendText(row, std::to_string(basin.starts));
        // Both counts are converted first, as integer division would give 0 for a class smaller
        // than the point: 25 of 200 starts gives 0.125.
        AppendReal(row, static_cast<double>(basin.starts) / static_cast<double>(point.starts));
        AppendText(row, end.status);
        AppendText(row, settled ? std::to_string(end.period) : std::string());
        AppendText(row, settled ? std::to_string(end.visiblePeriod) : std::string());
        AppendInteger(row, end.clusters);
        AppendText(row, std::to_string(basin.firstSeed));
        AppendReal(row, entropy);
        const ShareSummary summary = Summarise(end.state);
        AppendReal(row, summary.sum);
        AppendReal(row, summary.max);
        AppendInteger(row, summary.peaks);
        for (const double share : end.state) {
            AppendReal(row, share);
        }
        AppendMultiplier(row, end.multiplier, end.stable);
        text += row;
        text += '\n';
    }
    return text;
}

// Points() counts from zero whatever `first` is: starting at 40, three whole points leave next_ at
// 43 and Points() at 3.
BasinsRows::BasinsRows(const BasinsSettings& settings, const BasinsGrid& grid, std::uint64_t first,
                       bool checkNames)
    : settings_(settings), grid_(grid), checkNames_(checkNames), next_(first), names_(grid) {}

std::string BasinsRows::Take(std::string_view line) {
    static const std::vector<std::string> names = BasinsColumnNames();
    const std::vector<std::string> cells = CsvCells(line);
    // Checked before any lookup, so that an index found in `names` is also valid in `cells`.
    if (cells.size() != names.size()) {
        return std::to_string(cells.size()) + " cells, not " + std::to_string(names.size());
    }
    if (next_ >= grid_.Points()) {
        return "a row after the census's last point";
    }
    // `name` must be one of the columns; an unknown one would index past the end.
    const auto at = [&](std::string_view name) -> const std::string& {
        return cells[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) -
                                              names.begin())];
    };
    const auto bad = [&](std::string_view name) {
        return std::string(name) + " is " + Quoted(at(name));
    };
    const std::array<double, ParamCount> params = grid_.ParamsAt(next_);
    // Compared as text, so a number of equal value but different spelling is refused too.
    for (std::size_t i = 0; i < ParamCount; ++i) {
        std::string expected;
        AppendReal(expected, params[i]);
        if (cells[i] != expected) {
            return names[i] + " is " + Quoted(cells[i]) + ", not this census's " + expected;
        }
    }
    BasinClass basin;
    std::int64_t written = 0;
    if (!ParseCell(at("attractor"), written) || written < 1) {
        return bad("attractor");
    }
    // taken_ stays below settings_.starts between rows, so the subtraction cannot wrap. With 100
    // starts and 70 taken, a row may claim 1 to 30, and 30 completes the point.
    if (!ParseCell(at("starts"), basin.starts) || basin.starts < 1 ||
        basin.starts > settings_.starts - taken_) {
        return bad("starts");
    }
    BasinEnd& end = basin.end;
    end.status = at("status");
    // Any other text counts as a fault's message; only an empty status is refused.
    end.kind = end.status == "ok"               ? BasinEnd::Kind::Settled
               : end.status == NotSettledStatus ? BasinEnd::Kind::NotSettled
                                                : BasinEnd::Kind::Faulted;
    if (end.status.empty()) {
        return "status is empty";
    }
    const bool settled = end.kind == BasinEnd::Kind::Settled;
    if (settled) {
        if (!ParseCell(at("period"), end.period) || end.period < 1 ||
            end.period > settings_.steps) {
            return bad("period");
        }
        // The lower bound is tested before the remainder, which keeps a zero from dividing. With
        // period 6, a visible period of 3 passes and 4 does not.
        if (!ParseCell(at("visible_period"), end.visiblePeriod) || end.visiblePeriod < 1 ||
            end.period % end.visiblePeriod != 0) {
            return bad("visible_period");
        }
    } else if (!at("period").empty() || !at("visible_period").empty()) {
        return bad(at("period").empty() ? "visible_period" : "period");
    }
    if (!ParseCell(at("clusters"), end.clusters) || end.clusters < 0) {
        return bad("clusters");
    }
    // The lower bound comes first so that the difference is not negative. With first seed 1000 and
    // 100 starts, 1000 to 1099 are accepted.
    if (!ParseCell(at("first_seed"), basin.firstSeed) || basin.firstSeed < settings_.firstSeed ||
        basin.firstSeed - settings_.firstSeed >= settings_.starts) {
        return bad("first_seed");
    }
    const auto firstShare =
        static_cast<std::size_t>(std::find(names.begin(), names.end(), "p0") - names.begin());
    for (std::size_t i = 0; i < CellCount; ++i) {
        if (!ParseCell(cells[firstShare + i], end.state[i])) {
            return names[firstShare + i] + " is " + Quoted(cells[firstShare + i]);
        }
    }
    // Only a settled class has them; the row's text is compared with how it is written below.
    if (!at("multiplier").empty()) {
        double multiplier = 0.0;
        if (!settled || !ParseCell(at("multiplier"), multiplier)) {
            return bad("multiplier");
        }
        end.multiplier = multiplier;
    }
    if (at("stable") == "1" || at("stable") == "0") {
        end.stable = at("stable") == "1";
    } else if (!at("stable").empty()) {
        return bad("stable");
    }
    // Refusals above this point leave the gathered rows untouched. An empty class list marks the
    // start of a new point.
    if (current_.classes.empty()) {
        current_ = BasinPoint{};
        current_.index = next_;
        current_.params = params;
        current_.starts = settings_.starts;
    }
    // The number is kept as the row gives it, so that Complete can reproduce the row's text
    // exactly.
    basin.attractor = written;
    current_.classes.push_back(std::move(basin));
    written_.push_back(written);
    lines_.emplace_back(line);
    // Read from the stored class because `basin` has been moved from.
    taken_ += current_.classes.back().starts;
    return taken_ == settings_.starts ? Complete() : "";
}

// Takes the gathered rows out and resets before checking, so a refusal here drops them and leaves
// next_ at the same point.
std::string BasinsRows::Complete() {
    BasinPoint point = std::move(current_);
    current_ = BasinPoint{};
    const std::vector<std::string> lines = std::move(lines_);
    const std::vector<std::int64_t> written = std::move(written_);
    // A moved-from vector has an unspecified state, so both are cleared explicitly.
    lines_.clear();
    written_.clear();
    taken_ = 0;
    // Ties in starts go to the lower first seed: 25 starts from seed 2 must come before 25 starts
    // from seed 9.
    const auto order = [](const BasinClass& a, const BasinClass& b) {
        return a.starts != b.starts ? a.starts > b.starts : a.firstSeed < b.firstSeed;
    };
    if (!std::is_sorted(point.classes.begin(), point.classes.end(), order)) {
        return "the classes of this point are not largest first";
    }
    // Everything but the numbering is as this program writes it.
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    // This is where fraction, entropy, sum, max and peaks are checked, since Take does not parse
    // them. Entropy needs all the classes, so the comparison has to wait for the whole point.
    if (BasinsRowsText(point) != text) {
        return "a row of this point is not written as this program writes it";
    }
    // Naming must follow the text comparison, which needs the numbers as written; it also keeps
    // rows refused above out of the naming.
    names_.Name(point);
    for (std::size_t i = 0; checkNames_ && i < point.classes.size(); ++i) {
        if (point.classes[i].attractor != written[i]) {
            return "attractor is " + std::to_string(written[i]) + ", not this census's " +
                   std::to_string(point.classes[i].attractor);
        }
    }
    // Advanced before the callback, so Points() already includes this point when `complete` runs.
    ++next_;
    ++points_;
    if (complete) {
        complete(point);
    }
    return "";
}

}  // namespace orlimar

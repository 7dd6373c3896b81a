/*
 * Reads a scan's CSV rows one at a time and rebuilds from them the state of the walk over the
 * scan's values. Take() splits a line, has Check() turn it into a one-state ScanPoint, records its
 * dot and adds the state to the point in progress. Once that point has all its rows, Complete()
 * turns it into an outline entry and works out where the next point starts. The number of outline
 * entries doubles as the index of the point being read, so rows must be given in file order.
 */
#include "files/scan_rows.h"

#include <algorithm>
#include <cmath>

#include "files/csv_format.h"
#include "store/csv_lines.h"
#include "store/input_text.h"

namespace orlimar {

namespace {

std::size_t Find(const std::vector<std::string>& names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

}  // namespace

// names_ is declared before yIndex_ and so is already filled when Find() searches it. A column
// that is not found gives names_.size(), which turns both dots and exponents off.
ScanRows::ScanRows(const ScanSettings& settings, const std::string& yColumn)
    : settings_(settings), names_(ScanColumnNames()), yIndex_(Find(names_, yColumn)) {}

ScanResume ScanRows::Resume() const {
    return {outline_.size(), chainFrom_};
}

// A refused row changes nothing: it is built in a local, and members are touched only after
// Check() has passed.
std::string ScanRows::Take(std::string_view line, bool check) {
    const std::vector<std::string> cells = CsvCells(line);
    if (cells.size() != names_.size()) {
        return std::to_string(cells.size()) + " cells, not " + std::to_string(names_.size());
    }
    if (outline_.size() >= settings_.Points()) {
        return "a row after the scan's last value";
    }
    ScanPoint row;
    if (const std::string problem = Check(cells, line, row, check); !problem.empty()) {
        return problem;
    }
    ScanDot dot;
    dot.x = row.params[settings_.param];
    dot.kind = row.status != "ok" ? ScanDot::Kind::Faulted
               : row.settled      ? ScanDot::Kind::Settled
                                  : ScanDot::Kind::Unsettled;
    dot.period = row.settled ? row.settled->period : 0;
    dot.visiblePeriod = row.settled ? row.visiblePeriod : 0;
    dot.unstable = row.settled && row.stable.has_value() && !*row.stable;
    if (yIndex_ < cells.size()) {
        // Set beforehand because the parse result is ignored: a cell without a number is no reason
        // to refuse the row here.
        dot.y = std::nan("");
        ParseCell(cells[yIndex_], dot.y);
        dots_.push_back(dot);
    }
    if (current_) {
        current_->states.push_back(row.states.front());
    } else {
        current_ = std::move(row);
    }
    // A fault has one row, and a cycle of period 3 is complete at its third. An unsettled run ends
    // with the row of its last step: with steps 1000 and a first phase of 901, the 100th row gives
    // 901 + 100 - 1 = 1000.
    const ScanPoint& point = *current_;
    const auto taken = static_cast<std::int64_t>(point.states.size());
    const bool complete = point.status != "ok" ? true
                          : point.settled      ? taken == point.settled->period
                                               : point.firstPhase + taken - 1 == settings_.steps;
    if (complete) {
        Complete();
    }
    return "";
}

// Fills `row` with the one state `cells` holds, as the scan has it at this place, and says what
// is wrong with the row, if anything.
std::string ScanRows::Check(const std::vector<std::string>& cells, std::string_view line,
                            ScanPoint& row, bool check) const {
    const auto cell = [&](std::string_view name) -> const std::string& {
        return cells[Find(names_, name)];
    };
    const auto bad = [&](std::string_view name) {
        return std::string(name) + " is " + Quoted(cell(name));
    };
    const std::uint64_t index = outline_.size();
    const ModelParams params = settings_.ParamsAt(index);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        row.params[i] = params.*ParamTable[i].Member;
    }
    if (const StartFrom start = StartOf(settings_, chainFrom_); !start.shares) {
        row.seed = start.seed;
    }
    Shares state{};
    const std::size_t firstShare = Find(names_, "p0");
    for (std::size_t i = 0; i < state.size(); ++i) {
        if (!ParseCell(cells[firstShare + i], state[i])) {
            return bad(names_[firstShare + i]);
        }
    }
    row.states = {state};
    std::int64_t phase = 0;
    if (!ParseCell(cell("phase"), phase)) {
        return bad("phase");
    }
    // Later rows of a point take over the summary of its first row; their own summary cells are
    // only compared as text below. The phase counts on: with a firstPhase of 0 and two states
    // taken, this row must be phase 2.
    if (current_) {
        row.status = current_->status;
        row.settled = current_->settled;
        row.visiblePeriod = current_->visiblePeriod;
        row.multiplier = current_->multiplier;
        row.stable = current_->stable;
        row.lyapunov = current_->lyapunov;
        row.firstPhase = current_->firstPhase + static_cast<std::int64_t>(current_->states.size());
    } else {
        row.status = cell("status");
        if (row.status.empty()) {
            return "status is empty";
        }
        Settlement settled;
        const bool hasStep = ParseCell(cell("settled"), settled.step);
        const bool hasPeriod = ParseCell(cell("period"), settled.period);
        // Step and period come as a pair: both numbers, or neither with an empty settled cell.
        if (hasStep != hasPeriod || (!hasStep && !cell("settled").empty())) {
            return bad(hasStep ? "period" : "settled");
        }
        if (hasStep) {
            // With steps 100, a period of 4 settled at step 3 or at step 101 is refused.
            if (row.status != "ok" || settled.period < 1 || settled.step < settled.period ||
                settled.step > settings_.steps) {
                return "settled " + cell("settled") + " and period " + cell("period") +
                       " do not fit a run of this scan";
            }
            row.settled = settled;
            // The visible period must divide the full one: 3 fits a period of 6, 4 does not.
            if (!ParseCell(cell("visible_period"), row.visiblePeriod) || row.visiblePeriod < 1 ||
                settled.period % row.visiblePeriod != 0) {
                return bad("visible_period");
            }
        } else if (!cell("visible_period").empty()) {
            return bad("visible_period");
        }
        // A fault ends a run before its last step; the row is the state after the steps done.
        const bool fits = row.status == "ok" ||
                          (phase >= 0 && phase < std::max<std::int64_t>(settings_.steps, 1));
        // With steps 100 a fault may stand at phases 0 to 99; the max() above still admits phase 0
        // when steps is 0.
        if (!fits) {
            return bad("phase");
        }
        // Only a fault's phase is taken from the row, as the settings do not tell where a run
        // breaks off. The other two are known in advance, so a wrong phase cell shows up in the
        // text comparison.
        row.firstPhase = row.status != "ok" ? phase : row.settled ? 0 : settings_.TailFrom();
        // The stability cells are the point's, as written: checked as numbers only.
        for (auto [name, value] :
             {std::pair{"multiplier", &row.multiplier}, std::pair{"lyapunov", &row.lyapunov}}) {
            double number = 0.0;
            if (ParseCell(cell(name), number)) {
                *value = number;
            } else if (!cell(name).empty()) {
                return bad(name);
            }
        }
        if (cell("stable") == "1" || cell("stable") == "0") {
            row.stable = cell("stable") == "1";
        } else if (!cell("stable").empty()) {
            return bad("stable");
        }
    }
    if (!check) {
        return "";
    }
    // Writing the row anew covers in one comparison what was not tested above: parameters, seed,
    // phase and the way numbers are written.
    const std::string expected = ScanRowText(row, 0);
    if (expected == line) {
        return "";
    }
    const std::vector<std::string> wanted = CsvCells(expected);
    // Names the first differing cell; when the cells all agree, the lines differ only in how they
    // are written.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (cells[i] != wanted[i]) {
            return names_[i] + " is " + Quoted(cells[i]) + ", not this scan's " + Quoted(wanted[i]);
        }
    }
    return "not written as this program writes it";
}

void ScanRows::Complete() {
    const std::uint64_t index = outline_.size();
    ScanOutline outline;
    outline.value = settings_.ValueAt(index);
    outline.regime = RegimeOf(*current_);
    // The outline gets the shares this point started from, so this must come before chainFrom_
    // moves on to the next point's start. ContinueFrom() still needs current_, which is therefore
    // reset last.
    outline.startShares = chainFrom_;
    if (yIndex_ < names_.size()) {
        exponents_.push_back({outline.value, current_->lyapunov});
    }
    outline_.push_back(std::move(outline));
    chainFrom_ = ContinueFrom(settings_, *current_);
    current_.reset();
}

}  // namespace orlimar

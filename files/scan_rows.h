#pragma once
// A scan's CSV rows read back in order, the rows a resume keeps as well as those just written:
// each is checked against the scan asked for, and they are gathered into what comes after the
// rows -- where a resume picks up, the outline refinement bisects, the dots of the plot.
//
// A row must be the scan's at its place: the parameters and seed of the point it belongs to, the
// point's status, settled step and period, the next phase (0, 1, ... for a cycle; the tail's steps
// for a run that did not settle; one row for a fault), and its summary and numbers written as the
// program writes them. A point is complete after its last row; the rows of the next point follow.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/scan.h"

namespace orlimar {

// One state of the plot: the scanned parameter's value, the chosen column's value (NaN when its
// cell is empty), and how the point's run ended.
struct ScanDot {
    enum class Kind { Settled, Unsettled, Faulted };
    double x = 0.0;
    double y = 0.0;
    Kind kind = Kind::Settled;
    std::int64_t period = 0;         // of a settled run
    std::int64_t visiblePeriod = 0;  // likewise
    bool unstable = false;           // a settled run whose cycle is not stable
};

// A value's largest Lyapunov exponent for the plot; none where its cell is empty.
struct ScanExponent {
    double x = 0.0;
    std::optional<double> lyapunov;
};

class ScanRows {
  public:
    // `settings` must outlive this. `yColumn` names the column the dots take their y from; none
    // when empty.
    ScanRows(const ScanSettings& settings, const std::string& yColumn);

    // What is wrong with `line` as the scan's next row, or "" when it is taken. `check` off takes
    // a row this program has just written without comparing its text once more.
    std::string Take(std::string_view line, bool check = true);

    // Where the rows taken leave the walk: the points complete, and where the next one continues
    // from. Only when no point is half taken.
    bool BetweenPoints() const { return !current_.has_value(); }
    ScanResume Resume() const;

    // Every complete point, in walk order.
    const std::vector<ScanOutline>& Outline() const { return outline_; }

    // With a column named: the dots of every row taken, and the exponent of every complete point.
    const std::vector<ScanDot>& Dots() const { return dots_; }
    const std::vector<ScanExponent>& Exponents() const { return exponents_; }

  private:
    std::string Check(const std::vector<std::string>& cells, std::string_view line, ScanPoint& row,
                      bool check) const;
    void Complete();

    const ScanSettings& settings_;
    std::vector<std::string> names_;
    std::size_t yIndex_;
    std::optional<ScanPoint> current_;  // the point whose rows are being taken
    std::optional<Shares> chainFrom_;   // where the next point continues from
    std::vector<ScanOutline> outline_;
    std::vector<ScanDot> dots_;
    std::vector<ScanExponent> exponents_;
};

}  // namespace orlimar

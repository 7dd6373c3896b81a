#pragma once
// The CSV of an attractor census: one row per grid point and class, in grid order, a point's
// classes largest first. The columns: the five parameters, attractor, starts, fraction (starts
// over the point's starts), status ("ok", "not settled" or the fault's message), period and
// visible_period (empty unless settled), clusters (the most in any state of the cycle; of the state
// otherwise), first_seed, entropy (the point's basin entropy, the same on each of its rows), and
// the state's sum, max and peaks and p0 ... p23: the cycle's representative, or the first seed's
// state after its last completed step; then multiplier and stable (1 or 0) of a settled class's
// cycle, empty otherwise.
//
// Rows are read back -- by a resume, a merge of shards, verify -- into whole points, each row
// checked against the census at its place; the attractor numbers are made again from the rows
// (AttractorNames), so a merge numbers its shards' classes as one census does.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/basins.h"

namespace orlimar {

std::vector<std::string> BasinsColumnNames();
std::string BasinsHeader();

// The point's rows, each followed by a line end.
std::string BasinsRowsText(const BasinPoint& point);

// Takes a census's rows one at a time from grid point `first` on and gathers them into points.
class BasinsRows {
  public:
    // `settings` and `grid` must outlive this. With `checkNames`, a row's attractor must be the
    // one the naming gives it; a merge takes rows whose numbers are their shard's own.
    BasinsRows(const BasinsSettings& settings, const BasinsGrid& grid, std::uint64_t first,
               bool checkNames);

    // What is wrong with `line` as the census's next row, or "" when it is taken. A point's last
    // row names it (its attractors, AttractorNames) and hands it to `complete`, if set.
    std::string Take(std::string_view line);

    bool BetweenPoints() const { return current_.classes.empty(); }
    // The points taken whole.
    std::uint64_t Points() const { return points_; }
    // The naming so far, to go on with.
    AttractorNames& Names() { return names_; }

    std::function<void(const BasinPoint&)> complete;

  private:
    std::string Complete();

    const BasinsSettings& settings_;
    const BasinsGrid& grid_;
    bool checkNames_;
    std::uint64_t next_;  // the grid point being taken
    std::uint64_t points_ = 0;
    std::uint64_t taken_ = 0;  // starts of the point so far
    BasinPoint current_;
    std::vector<std::int64_t> written_;  // the attractors as the rows give them
    std::vector<std::string> lines_;
    AttractorNames names_;
};

}  // namespace orlimar

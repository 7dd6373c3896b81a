#pragma once
// A sweep's rows as they arrive from the command making it, read as its regime map meanwhile.
// Standard C++ only.
//
// The map is read as orlimar-sim map reads a sweep (readback/map_data.h), from the rows written so
// far and one row more for every point of the x and y lattice that no row has reached yet,
// holding only that point's x and y (status ok, no value): the map is the lattice it will be,
// those points blank. Once every row has arrived there are no such rows and the map is the
// finished file's. Until a row with a value has arrived there is nothing to read, and the map is
// the blank lattice; what the finished file cannot map either (a parameter that is not swept, a
// column it lacks) is said at once, in the same words.
//
// The map reads only the parameters, the status and the value column of each row, and only
// those cells of the rows are kept, as CSV lines of their own, for the one value column chosen
// when the sweep starts: a sweep of millions of rows costs some 100 bytes a row, and drawing the
// map again reads a few cells a row instead of all of them. Reading them is reading the rows.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_params.h"
#include "readback/map_data.h"

namespace orlimar {

class ArrivingSweep {
  public:
    // `source` names the file in messages; `header` is its header line; `axes` the values of each
    // parameter (ParamTable's order) and `rows` how many rows the sweep makes; `value` the column
    // its map shows. Throws UsageError when the header lacks a parameter or the status.
    ArrivingSweep(std::string source, const std::string& header,
                  std::array<std::vector<double>, ParamCount> axes, std::uint64_t rows,
                  std::string value = MapRequest().value);

    // Rows as the command wrote them (without their line ends), in order. Throws UsageError when a
    // row lacks the header's cells or a parameter that is a number.
    void Add(const std::vector<std::string>& rows);

    const std::vector<std::string>& Header() const { return header_; }
    bool Varies(std::size_t param) const { return axes_.at(param).size() > 1; }
    std::uint64_t Arrived() const { return params_.size(); }
    std::uint64_t Rows() const { return rows_; }
    bool Complete() const { return Arrived() >= rows_; }

    // The value column kept.
    const std::string& Value() const { return value_; }

    // The map of the rows so far, as above, of any two parameters and the value column kept.
    // Throws UsageError as ReadSweepMap does, and std::logic_error for another value column.
    MapData Map(const MapRequest& request) const;

  private:
    MapData BlankLattice(std::size_t xParam, std::size_t yParam) const;

    std::string source_;
    std::string headerLine_;
    std::vector<std::string> header_;
    std::array<std::size_t, ParamCount> paramColumns_{};
    std::size_t statusColumn_ = 0;
    std::array<std::vector<double>, ParamCount> axes_;
    std::uint64_t rows_;
    std::string value_;
    std::size_t valueColumn_ = 0;                         // the header's size when it has none
    std::string columnsText_;                             // the map's cells, header first
    std::vector<std::array<double, ParamCount>> params_;  // of each row arrived
};

}  // namespace orlimar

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
// The map reads only the parameters, the status and the value column of each row; those cells
// are kept apart, as CSV lines of their own, for the value column last asked for, so that drawing
// the map again reads a few cells a row instead of all of them. Reading them is reading the rows.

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
    // parameter (ParamTable's order) and `rows` how many rows the sweep makes. Throws UsageError
    // when the header lacks a parameter or the status.
    ArrivingSweep(std::string source, const std::string& header,
                  std::array<std::vector<double>, ParamCount> axes, std::uint64_t rows);

    // Rows as the command wrote them (without their line ends), in order. Throws UsageError when a
    // row lacks the header's cells or a parameter that is a number.
    void Add(const std::vector<std::string>& rows);

    const std::vector<std::string>& Header() const { return header_; }
    bool Varies(std::size_t param) const { return axes_.at(param).size() > 1; }
    std::uint64_t Arrived() const { return params_.size(); }
    std::uint64_t Rows() const { return rows_; }
    bool Complete() const { return Arrived() >= rows_; }

    // The map of the rows so far, as above. Throws UsageError as ReadSweepMap does.
    MapData Map(const MapRequest& request);

  private:
    // The parameters, status and `value` of every row arrived, header first; `value` is a column.
    const std::string& MapColumns(const std::string& value);
    MapData BlankLattice(std::size_t xParam, std::size_t yParam) const;

    std::string source_;
    std::string headerLine_;
    std::vector<std::string> header_;
    std::array<std::size_t, ParamCount> paramColumns_{};
    std::size_t statusColumn_ = 0;
    std::array<std::vector<double>, ParamCount> axes_;
    std::uint64_t rows_;
    std::vector<std::string> lines_;                      // the rows arrived
    std::vector<std::array<double, ParamCount>> params_;  // of each of them
    std::string columnsValue_;                            // MapColumns' last value column
    std::string columnsText_;
    std::uint64_t columnsRows_ = 0;  // rows in columnsText_
};

}  // namespace orlimar

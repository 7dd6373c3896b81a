#pragma once
// A sweep's rows as they arrive from the command making it, read as its regime map meanwhile.
// Standard C++ only.
//
// The map is read as orlimar-sim map reads a sweep (readback/map_data.h), from the text the file
// holds so far -- its header and the rows written -- and one row more for every point of the x
// and y lattice that no row has reached yet, holding only that point's x and y (status ok, every
// other cell empty, so no value): the map is the lattice it will be, those points blank. Once
// every row has arrived there are no such rows, the text is the finished file's, and so is its
// map. Until a row with a value has arrived there is nothing to read, and the map is the blank
// lattice.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_params.h"
#include "readback/map_data.h"

namespace orlimar {

class ArrivingSweep {
  public:
    // `source` names the file in messages; `header` is its header line; `axes` the values of each
    // parameter (ParamTable's order) and `rows` how many rows the sweep makes.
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
    MapData Map(const MapRequest& request) const;

  private:
    std::string PlaceholderRow(std::size_t xParam, double x, std::size_t yParam, double y) const;
    MapData BlankLattice(std::size_t xParam, std::size_t yParam) const;

    std::string source_;
    std::vector<std::string> header_;
    std::array<std::size_t, ParamCount> paramColumns_{};
    std::array<std::vector<double>, ParamCount> axes_;
    std::uint64_t rows_;
    std::string text_;                                    // header and rows, as the file holds them
    std::vector<std::array<double, ParamCount>> params_;  // of each row arrived
};

}  // namespace orlimar

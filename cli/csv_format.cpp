/*
 * Builds the header and the rows of a run's CSV in two functions that must append their detail
 * blocks in the same order.
 */
#include "csv_format.h"

namespace orlimar::cli {

std::string RunHeader(bool detail) {
    std::string header = PopulationHeader();
    if (detail) {
        for (const std::string_view prefix : {"att", "rep", "pot", "color"}) {
            AppendCellColumns(header, prefix);
        }
    }
    return header;
}

std::string RunRow(std::int64_t step, const RingModel& model, bool detail) {
    std::string row = PopulationRow(step, model.Populations());
    if (detail) {
        // Grouped by field, not by cell: the attractions of all cells, then repulsions, then
        // potentials, as in RunHeader's prefixes.
        for (const auto field : {&TCell::Attraction, &TCell::Repulsion, &TCell::Potential}) {
            for (const TCell& cell : model.Cells) {
                AppendReal(row, cell.*field);
            }
        }
        for (const TCell& cell : model.Cells) {
            AppendInteger(row, cell.Color);
        }
    }
    return row;
}

}  // namespace orlimar::cli

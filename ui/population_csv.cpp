/*
 * Builds the text from a header row and one row per curve in the given order; without curves only
 * the header remains.
 */
#include "ui/population_csv.h"

#include "model/number_text.h"

namespace orlimar {

std::string PopulationCsv(const std::vector<PopulationCurve>& curves) {
    std::string csv = PopulationHeader() + '\n';
    for (const PopulationCurve& curve : curves) {
        csv += PopulationRow(curve.Step, curve.Populations);
        csv += '\n';
    }
    return csv;
}

}  // namespace orlimar

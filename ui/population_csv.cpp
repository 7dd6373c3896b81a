#include "population_csv.h"

#include "float_text.h"

namespace orlimar {

std::string PopulationCsv(const std::vector<PopulationCurve>& curves) {
    std::string csv = "step";
    for (int i = 0; i < CellCount; ++i) {
        csv += ",cell" + std::to_string(i);
    }
    csv += '\n';
    for (const PopulationCurve& curve : curves) {
        csv += std::to_string(curve.Step);
        for (double population : curve.Populations) {
            csv += ',';
            csv += ShortestRoundTrip(population);
        }
        csv += '\n';
    }
    return csv;
}

}  // namespace orlimar

#pragma once
// The plotted population curves as comma-separated text, for users who want the numbers behind the
// chart. One header row, then one row per curve: the step after which the curve was taken and the
// 24 populations, in the same columns and number format as orlimar-sim's run output
// (number_text.h). Standard C++ only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/cell.h"

namespace orlimar {

struct PopulationCurve {
    std::int32_t Step = 0;
    PopulationArray Populations{};
};

std::string PopulationCsv(const std::vector<PopulationCurve>& curves);

}  // namespace orlimar

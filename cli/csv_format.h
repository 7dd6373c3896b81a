#pragma once
// The rows of `orlimar-sim run`'s CSV, in the number format of every file the program writes
// (number_text.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "number_text.h"
#include "ring_model.h"

namespace orlimar::cli {

// The header of a run's CSV: "step,p0,...,p23", with the detail columns when asked.
std::string RunHeader(bool detail);

// One row of a run's CSV for the model's state after `step` steps.
std::string RunRow(std::int64_t step, const RingModel& model, bool detail);

}  // namespace orlimar::cli

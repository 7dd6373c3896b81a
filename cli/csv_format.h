#pragma once
// CSV cells for orlimar-sim's output.
//
// Reals are written in the shortest form that reads back to the same double (std::to_chars), so a
// CSV carries the model's exact bits; integers in decimal. Cells never need quoting: no text
// written here contains a comma, a quote or a line break.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ring_model.h"

namespace orlimar::cli {

// The column names of the five model parameters, in the order every CSV here uses.
inline constexpr std::array<std::string_view, 5> ParameterNames{"k1", "k2", "alpha", "beta",
                                                                "growth"};

// Appends ",value" (or just "value" to an empty row).
void AppendReal(std::string& row, double value);
void AppendInteger(std::string& row, std::int64_t value);
void AppendText(std::string& row, std::string_view text);

// Appends ",<prefix>0,<prefix>1,...,<prefix>23".
void AppendCellColumns(std::string& row, std::string_view prefix);

// The header of a run's CSV: "step,p0,...,p23", with the detail columns when asked.
std::string RunHeader(bool detail);

// One row of a run's CSV for the model's state after `step` steps.
std::string RunRow(std::int64_t step, const RingModel& model, bool detail);

}  // namespace orlimar::cli

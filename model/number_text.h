#pragma once
// Numbers as text in every file the program writes, and the CSV cells they go into.
//
// Reals are written in the shortest form that reads back to the same double (std::to_chars, '.'
// as decimal point whatever the locale), so a file carries the model's exact bits; integers in
// decimal. Cells never need quoting: no text written here contains a comma, a quote or a line
// break. The window's data export and the runner's output share the population columns, so one
// script reads either.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/cell.h"

namespace orlimar {

// The shortest text that reads back as the same double.
std::string ShortestRoundTrip(double value);

// Appends ",value" (or just "value" to an empty row).
void AppendReal(std::string& row, double value);
void AppendInteger(std::string& row, std::int64_t value);
void AppendText(std::string& row, std::string_view text);

// Appends ",<prefix>0,<prefix>1,...,<prefix>23".
void AppendCellColumns(std::string& row, std::string_view prefix);

// "step,p0,...,p23" and a row of it: a step number and the 24 populations after it.
std::string PopulationHeader();
std::string PopulationRow(std::int64_t step, const PopulationArray& populations);

}  // namespace orlimar

#pragma once
// Starting shares as text: 24 numbers from a file, standard input or an argument.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "runner/settings.h"

namespace orlimar {

// The most bytes an --init file or standard input may hold.
inline constexpr std::size_t MaxInitBytes = 1 << 20;

// Exactly 24 finite numbers separated by commas, spaces or newlines. Negative ones are taken: the
// model's own states hold them (tiny ones from rounding), and any state a run ends in must be a
// start another run can take. `source` names where
// the text came from, for the message.
Shares ParseShares(std::string_view source, std::string_view text);

// The shares an --init argument stands for: "uniform" (1/24 each), "-" (read from
// `standardInput`) or the name of a file. A FIFO, a pipe or a terminal is waited for while `stop`
// (when given) is watched: InputStopped (store/input_file.h) once it is set.
Shares LoadInit(std::string_view argument, std::FILE* standardInput,
                const std::atomic<bool>* stop = nullptr);

// The file an --init argument reads: none ("") for "uniform" and "-".
std::string InitFilePath(std::string_view argument);

}  // namespace orlimar

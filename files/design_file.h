#pragma once
// Design files: the CSV `orlimar-sim design` writes and `sweep --design` reads.
//
// A header names the parameters the design sets -- some of k1, k2, alpha, beta, growth, each at
// most once, in any order (a name may be in double quotes, as R writes it) -- and every further
// line is one point: as many finite numbers as the header has names. Lines end in LF or CRLF; a
// UTF-8 byte order mark before the header is ignored. Anything else is refused with the line
// number, before any run starts.

#include <atomic>
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runner/designs.h"

namespace orlimar {

// Reads a design from `text`; `source` names it in messages ("--design FILE"). Throws UsageError
// on one line naming the source and the line.
Design ParseDesign(std::string_view source, std::istream& text);

// Reads the design file at `path`; messages name it as "--design PATH". A FIFO or a device is
// waited for while `stop` (when given) is watched: InputStopped (store/input_file.h) once it is
// set.
Design LoadDesign(const std::string& path, const std::atomic<bool>* stop = nullptr);

// The header and one row per point, numbers in shortest round-trip form.
void WriteDesign(const Design& design, std::ostream& out);

}  // namespace orlimar

#pragma once
// Results files an older version of the program wrote before their formats gained columns at
// their ends: scans before their stability columns, censuses before theirs, a refined scan's
// boundaries before the bifurcation column. Their rows hold nothing to compare those columns with,
// so this version can neither re-check them bit for bit nor merge them; what it says of them names
// the columns they lack.

#include <string>
#include <string_view>

namespace orlimar {

enum class ResultsFormat { Scan, Census, Boundaries };

// "whose scans had no stability columns (multiplier, stable, lyapunov)" when `header` is the
// format's header without the columns it gained last; "" for any other header.
std::string OlderVersionLacks(ResultsFormat format, std::string_view header);

}  // namespace orlimar

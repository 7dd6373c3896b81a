#pragma once
// "Did you mean": the known name closest to what was typed.

#include <string>
#include <string_view>
#include <vector>

namespace orlimar::cli {

// The name among `names` that `typed` most likely misspells (fewest letters added, dropped,
// changed or two swapped; at most a third of the name's letters, and at least one), or "" when
// none is that close. For "did you mean" hints: "swep" gives "sweep", "--jbos" "--jobs".
std::string ClosestName(std::string_view typed, const std::vector<std::string>& names);

}  // namespace orlimar::cli

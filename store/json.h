#pragma once
// JSON as the program reads and writes it: documents keep their keys in the order written, text
// from outside is kept byte for byte, and every document read goes through one depth-limited
// parser, so that a damaged or hostile file is bad input, not a crash.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orlimar {

using Json = nlohmann::ordered_json;

// Text from outside -- a command line, a file name -- as sidecars hold it, always valid UTF-8 and
// never losing a byte: well-formed UTF-8 as it is, a backslash as two (\\), and every byte that is
// not part of a well-formed UTF-8 character as the four characters \xHH (HH its value, upper case).
// Undone by reading "\\" as one backslash and "\xHH" as that byte.
std::string JsonText(std::string_view bytes);

// The most levels of arrays and objects inside one another that a JSON file the program reads
// may have; a sidecar has five.
inline constexpr int MaxJsonDepth = 64;

// The JSON document `text`, read from `source`. Throws UsageError naming `source` when the text is
// not JSON (invalid UTF-8 included) or nests arrays and objects more than MaxJsonDepth deep.
Json ParseJsonLimited(std::string_view text, const std::string& source);

// The first of `keys` whose values differ between two records, in a few words ("steps: 100
// there, 200 here", "not the same grid.k1"); objects are compared part by part. "" when none does.
std::string FirstDifference(const Json& there, const Json& here,
                            const std::vector<std::string>& keys);

// The value at `key` of an object, or UsageError naming `source` and the key.
const Json& Field(const Json& object, const std::string& key, const std::string& source);

}  // namespace orlimar

#pragma once
// The grammar of orlimar-sim's arguments: numbers, parameter grids, seed ranges, shards and
// initial shares.
//
// Every parser takes the text as typed and the name of the option it came from, and either returns
// the value or throws UsageError with a one-line message that names the option and quotes the
// text. Numbers are read in the C locale whatever the environment says, and must be finite.

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cell_P.h"

namespace orlimar::cli {

// A bad command line or bad input: the program reports it on one line and exits with status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Shares = PopulationArray;

// The text with every byte that is not part of a printable UTF-8 character written as \xNN: control
// characters, line separators, direction overrides and malformed UTF-8 (a UTF-16 file, say), so
// that a message stays on one line and shows what it quotes.
std::string OneLine(std::string_view text);

// The parts of `text` between separators; "" gives one empty part, "a," two.
std::vector<std::string_view> Split(std::string_view text, char separator);

// The culprit as a message quotes it: 'text', control characters escaped and a long text cut.
std::string Quoted(std::string_view text);

// The most bytes an --init file or standard input may hold.
inline constexpr std::size_t MaxInitBytes = 1 << 20;

// A finite real in C-locale notation ("0.2", "-1", "3e-4", "+5"); the whole text must be the
// number.
double ParseReal(std::string_view option, std::string_view text);

// A whole number between `min` and `max` inclusive.
std::int64_t ParseInteger(std::string_view option, std::string_view text, std::int64_t min,
                          std::int64_t max);

// A 64-bit unsigned seed.
std::uint64_t ParseSeed(std::string_view option, std::string_view text);

// The values one sweep axis takes, in order: "V", "V1,V2,..." or "START:STOP:STEP". A range holds
// START, START + STEP, ... up to STOP inclusive, each rounded to the decimal places of START and
// STEP as typed ("0:1:0.1" gives 0.3, not 0.30000000000000004); when the last value lies within
// rounding of STOP it is STOP itself, so "0.1:0.3:0.1" ends at 0.3 as typed. A STEP too fine for
// the values' resolution (repeating a value) is refused.
std::vector<double> ParseGrid(std::string_view option, std::string_view text);

// A sampling range "A:B" with A < B (and B - A finite).
std::pair<double, double> ParseRange(std::string_view option, std::string_view text);

// The most values a single axis may take.
inline constexpr std::size_t MaxAxisValues = 1'000'000;

// Seeds "A..B" (A <= B, both included) or a single "N".
struct SeedRange {
    std::uint64_t first = 1;
    std::uint64_t last = 1;
    std::uint64_t Count() const { return last - first + 1; }  // 0 stands for 2^64
};
SeedRange ParseSeedRange(std::string_view option, std::string_view text);

// "K/N" with 1 <= K <= N.
struct Shard {
    std::uint64_t index = 1;  // K, counted from 1
    std::uint64_t count = 1;  // N
};
Shard ParseShard(std::string_view option, std::string_view text);

// Exactly 24 finite numbers >= 0 separated by commas, spaces or newlines. `source` names where
// the text came from, for the message.
Shares ParseShares(std::string_view source, std::string_view text);

// 1/24 for every cell.
Shares UniformShares();

// The shares an --init argument stands for: "uniform" (1/24 each), "-" (read from
// `standardInput`) or the name of a file.
Shares LoadInit(std::string_view argument, std::FILE* standardInput);

}  // namespace orlimar::cli

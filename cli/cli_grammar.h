#pragma once
// The grammar of orlimar-sim's arguments: whole numbers, seeds, parameter grids and ranges, seed
// ranges and shards.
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

#include "runner/argument_rules.h"
#include "runner/settings.h"
#include "store/input_text.h"

namespace orlimar::cli {

// A finite real in C-locale notation: ParseReal (input_text.h), and below one that obeys a rule.
using orlimar::ParseReal;

// A whole number as typed, its rule checked later (GivenWhole, argument_rules.h): digits, or a
// whole number written with an exponent ("1e6", "2.5e3"; "1.5e0" is refused as not whole).
GivenWhole ParseWhole(std::string_view option, std::string_view text);

// A whole number that obeys `rule` (argument_rules.h), or one between `min` and `max` inclusive
// for an option no other front end has; written as ParseWhole takes it.
std::int64_t ParseInteger(std::string_view option, std::string_view text, const WholeRule& rule);
std::int64_t ParseInteger(std::string_view option, std::string_view text, std::int64_t min,
                          std::int64_t max);

// Worker threads: `text` as JobsRule allows, or DefaultJobs() (workers.h) for an option not given.
unsigned ParseJobs(std::string_view option, std::string_view text);

// A finite real that obeys `rule`.
double ParseReal(std::string_view option, std::string_view text, const OpenIntervalRule& rule);

// A 64-bit unsigned seed.
std::uint64_t ParseSeed(std::string_view option, std::string_view text);

// The values one sweep axis takes, in order: "V", "V1,V2,..." or "START:STOP:STEP". A range holds
// START, START + STEP, ... up to STOP inclusive, each rounded to the decimal places of START and
// STEP as typed ("0:1:0.1" gives 0.3, not 0.30000000000000004); when the last value lies within
// rounding of STOP it is STOP itself, so "0.1:0.3:0.1" ends at 0.3 as typed. A STEP too fine for
// the values' resolution (repeating a value) is refused. At most MaxAxisValues values.
std::vector<double> ParseGrid(std::string_view option, std::string_view text);

// A sampling range "A:B" with A < B (and B - A finite).
std::pair<double, double> ParseRange(std::string_view option, std::string_view text);

// Seeds "A..B" (A <= B, both included) or a single "N".
SeedRange ParseSeedRange(std::string_view option, std::string_view text);

// "K/N" with 1 <= K <= N.
Shard ParseShard(std::string_view option, std::string_view text);

}  // namespace orlimar::cli

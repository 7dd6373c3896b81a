#pragma once
// What every run and sweep is made of, whoever asks for it (the command line, the Python module,
// a sidecar read back): the shares a run starts from, seed ranges, shards, and the defaults and
// limits of steps and rows. Each default and limit is written here and nowhere else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/cell.h"

namespace orlimar {

using Shares = PopulationArray;

// 1/24 for every cell.
inline Shares UniformShares() {
    Shares shares;
    shares.fill(1.0 / 24.0);
    return shares;
}

// A whole number as a front end was given it, for a rule checked later (argument_rules.h; it may
// depend on other arguments): its value and how it was given, for the message. A number beyond
// 64 bits is held as the nearest 64-bit one, not fitting: it breaks every rule, and its message
// names the rule's range, not the type's.
struct GivenWhole {
    GivenWhole(std::int64_t number = 0) : value(number), shown(std::to_string(number)) {}
    GivenWhole(std::int64_t number, std::string text, bool inRange)
        : value(number), shown(std::move(text)), fits(inRange) {}

    std::int64_t value;
    std::string shown;
    bool fits = true;
};

// Where the populations of a run come from: given shares, or the seeded random setup.
struct StartFrom {
    std::optional<Shares> shares;
    std::uint64_t seed = 0;
};

// Steps of a run or of each run of a sweep unless asked otherwise: as many as the desktop program
// needs for its 39 curves.
inline constexpr std::int64_t DefaultSteps = 39001;

// A run writes a row every DefaultEvery steps unless asked otherwise.
inline constexpr std::int64_t DefaultEvery = 1000;

// A run's movie takes a frame every DefaultFrameEvery steps (one per chart curve) and shows
// DefaultMovieFps frames a second unless asked otherwise. A GIF counts its delays in hundredths of
// a second and viewers slow delays below two of them down, hence at most MaxMovieFps; a movie has
// at most MaxMovieFrames frames.
inline constexpr std::int64_t DefaultFrameEvery = 1000;
inline constexpr int DefaultMovieFps = 10;
inline constexpr int MaxMovieFps = 50;
inline constexpr std::uint64_t MaxMovieFrames = 100'000;

// The visible period's relative tolerance unless asked otherwise (VisiblePeriod).
inline constexpr double DefaultPeriodTolerance = 1e-9;

// The most steps a run may be asked for.
inline constexpr std::int64_t MaxSteps = INT64_MAX;

// The most values a single sweep axis may take.
inline constexpr std::size_t MaxAxisValues = 1'000'000;

// The most rows one sweep may have.
inline constexpr std::uint64_t MaxSweepRows = std::uint64_t{1} << 40;

// Seeds A..B, both included.
struct SeedRange {
    std::uint64_t first = 1;
    std::uint64_t last = 1;
    std::uint64_t Count() const { return last - first + 1; }  // 0 stands for 2^64
};

// Block K of N of a sweep's rows.
struct Shard {
    std::uint64_t index = 1;  // K, counted from 1
    std::uint64_t count = 1;  // N
};

}  // namespace orlimar

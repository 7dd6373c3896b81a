#pragma once
// The window's run speeds, slowest first: a tick every 1000 ms down to every 2 ms with one step
// each, the 1 ms tick with one step (the designed speed and the default), then batches of 10 up to
// 100,000 steps per 1 ms tick. A batch is the same sequence of single steps, so the speed changes
// only how fast a run goes, never where it goes.

#include <array>
#include <cstddef>
#include <string>

namespace orlimar {

struct RunSpeed {
    int IntervalMs;  // the tick timer's period
    int StepsPerTick;
};

inline constexpr std::array<RunSpeed, 15> RunSpeeds{{
    {1000, 1},
    {500, 1},
    {200, 1},
    {100, 1},
    {50, 1},
    {20, 1},
    {10, 1},
    {5, 1},
    {2, 1},
    {1, 1},
    {1, 10},
    {1, 100},
    {1, 1000},
    {1, 10000},
    {1, 100000},
}};
inline constexpr std::size_t DefaultRunSpeed = 9;

// The speed in words: "1 step per tick", "10,000 steps per tick", "1 step every 50 ms".
std::string RunSpeedText(const RunSpeed& speed);

}  // namespace orlimar

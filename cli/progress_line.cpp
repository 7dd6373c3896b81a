/*
 * Redraws one line of standard error with the count, the mean rate since construction and the time
 * left at that rate. Without a terminal there, nothing is printed.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace orlimar::cli {

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
    Finish();
}

void ProgressLine::Finish() {
    if (shown_) {
        std::cerr << '\n';
        shown_ = false;
    }
}

void ProgressLine::Update(std::uint64_t done, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // The first update and the one where done equals total skip the 250 ms limit, so the line can
    // end on the full count.
    if (!enabled_ || (shown_ && done != total && now - last_ < std::chrono::milliseconds(250))) {
        return;
    }
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    // 100 of 400 runs after 50 s make 2 runs/s and 150 s left, printed as 2:30. The difference is
    // unsigned, so done must not exceed total.
    const auto left =
        rate > 0.0 ? static_cast<long long>(static_cast<double>(total - done) / rate) : 0LL;
    char line[160];
    std::snprintf(line, sizeof line,
                  "\rorlimar-sim: %llu/%llu runs, %.1f runs/s, %lld:%02lld left  ",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                  rate, left / 60, left % 60);
    std::cerr << line << std::flush;
}

}  // namespace orlimar::cli

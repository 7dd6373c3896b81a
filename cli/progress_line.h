#pragma once
// "done/total runs, rate, time left" on one refreshed line of standard error, at most four times
// a second, and only when standard error is a terminal.

#include <chrono>
#include <cstdint>

namespace orlimar::cli {

class ProgressLine {
  public:
    ProgressLine();
    ~ProgressLine();

    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(std::uint64_t done, std::uint64_t total);

    // Ends the refreshed line so that later messages start on their own.
    void Finish();

  private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_;
};

}  // namespace orlimar::cli

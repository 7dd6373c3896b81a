#pragma once
// Ctrl-C and SIGTERM as a stop request instead of sudden death.
//
// The constructor blocks SIGINT and SIGTERM in the calling thread, so every thread started after
// it inherits the mask and no thread is ever interrupted by them; a dedicated thread waits for them
// and sets the stop flag that the run or sweep polls. Construct it on the main thread before any
// other thread starts. The mask stays blocked after destruction: a program that was asked to stop
// finishes its clean-up and exits with the status the caller picks.

#include <atomic>
#include <thread>

namespace orlimar::cli {

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    const std::atomic<bool>& StopRequested() const { return stop_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> quit_{false};
    std::thread watcher_;
};

// The exit status of a program stopped by a signal.
inline constexpr int InterruptedStatus = 130;

}  // namespace orlimar::cli

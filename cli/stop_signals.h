#pragma once
// Ctrl-C, SIGTERM and SIGHUP (a closed terminal or ssh session) as a stop request instead of sudden
// death, so that the run or sweep removes its temporary files and exits with InterruptedStatus.
//
// The constructor blocks SIGINT, SIGTERM and SIGHUP in the calling thread, so every thread started
// after it inherits the mask and no thread is ever interrupted by them; a dedicated thread waits
// for them and sets the stop flag that the run or sweep polls. Construct it on the main thread
// before any other thread starts. It also ignores SIGPIPE for the rest of the process: writing to a
// reader that went away (standard error after a hang-up) must fail and be reported, not kill the
// program with its temporary files left behind. The mask stays blocked after destruction: a program
// that was asked to stop finishes its clean-up and exits with the status the caller picks.

#include <atomic>
#include <thread>

#include "commands/exit_status.h"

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

}  // namespace orlimar::cli

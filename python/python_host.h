#pragma once
// The host a command runs with under Python: it runs on RunInterruptibly's worker thread, without
// the GIL, so it touches no Python object. Ctrl-C (KeyboardInterrupt) is the stop request; notes
// are kept for the caller to hand on once the GIL is held again; progress is not shown.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_host.h"

namespace orlimar::python {

class PythonHost final : public CommandHost {
  public:
    // `stop` is RunInterruptibly's flag, set when a signal handler raised.
    explicit PythonHost(const std::atomic<bool>& stop) : stop_(stop) {}

    void Note(const std::string& line) override { notes_.push_back(line); }
    void Progress(std::uint64_t, std::uint64_t) override {}
    const std::atomic<bool>& WatchStops() override { return stop_; }

    const std::vector<std::string>& Notes() const { return notes_; }

  private:
    const std::atomic<bool>& stop_;
    std::vector<std::string> notes_;
};

}  // namespace orlimar::python

#pragma once
// The host every orlimar-sim command runs with: notes on standard error ("orlimar-sim: ..."), the
// progress line when standard error is a terminal, and Ctrl-C, SIGTERM and SIGHUP as a stop
// request once the command asks for it (see stop_signals.h: from then on they are blocked in every
// thread the command starts).

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/progress_line.h"
#include "cli/stop_signals.h"
#include "commands/command_host.h"

namespace orlimar::cli {

class TerminalHost final : public CommandHost {
  public:
    void Note(const std::string& line) override;
    void Progress(std::uint64_t done, std::uint64_t total) override;
    void ProgressDone() override;
    const std::atomic<bool>& WatchStops() override;

  private:
    std::optional<ProgressLine> progress_;
    std::optional<StopSignals> signals_;
};

}  // namespace orlimar::cli

/*
 * Creates the progress line and the signal watcher on first use, so signals keep their usual
 * effect until WatchStops is called, and the rate is measured from the first Progress.
 */
#include "cli/terminal_host.h"

#include "cli/command_support.h"

namespace orlimar::cli {

void TerminalHost::Note(const std::string& line) {
    Report(line);
}

void TerminalHost::Progress(std::uint64_t done, std::uint64_t total) {
    if (!progress_) {
        progress_.emplace();
    }
    progress_->Update(done, total);
}

void TerminalHost::ProgressDone() {
    if (progress_) {
        progress_->Finish();
    }
}

const std::atomic<bool>& TerminalHost::WatchStops() {
    if (!signals_) {
        signals_.emplace();
    }
    return signals_->StopRequested();
}

}  // namespace orlimar::cli

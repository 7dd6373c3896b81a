#pragma once
// What a command needs from the front end that runs it, and nothing else: where its one-line
// notes go, how far it has come, and whether it is to stop.
//
// Every command of this layer is one function `Result X(const XRequest&, CommandHost&)`: it checks
// the request's rules, reads its inputs, runs the engine and writes its files through
// CommandOutput (files/command_output.h), reporting through the host as it goes. The command line
// implements the host over standard error, its progress line and the stop signals; Python over
// its warnings and KeyboardInterrupt; the window over its status line and a Cancel button.
//
// The host is called from the thread that called the command, never from a worker.

#include <atomic>
#include <cstdint>
#include <string>

namespace orlimar {

class CommandHost {
  public:
    virtual ~CommandHost() = default;

    // A note for the user, on one line, without the program's name ("seed 7 (repeat with
    // --seed 7)", "resuming: ..."): the command line writes it to standard error.
    virtual void Note(const std::string& line) = 0;

    // `done` of `total` units of work (runs, rows) are finished; called often, cheaply ignored.
    virtual void Progress(std::uint64_t done, std::uint64_t total) = 0;

    // Ends a progress display, so that later notes start on their own line.
    virtual void ProgressDone() {}

    // From here on a stop request (Ctrl-C, a signal, Cancel) sets the flag returned, which the
    // command polls; called once, before the first file exists and before any worker thread
    // starts. The flag lives as long as the host.
    virtual const std::atomic<bool>& WatchStops() = 0;
};

// A host that says nothing and is never stopped: for tests and for callers that need no reports.
class QuietHost final : public CommandHost {
  public:
    void Note(const std::string&) override {}
    void Progress(std::uint64_t, std::uint64_t) override {}
    const std::atomic<bool>& WatchStops() override { return never_; }

  private:
    std::atomic<bool> never_{false};
};

// The note a command gives when it drew a random seed: "seed N (repeat with --seed N)".
std::string SeedNote(std::uint64_t seed);

}  // namespace orlimar

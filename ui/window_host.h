#pragma once
// The window's CommandHost: a command run on a BackgroundWork's worker thread stops when the
// work's Cancel is pressed, shows its progress in the work's dialog (which reads the value on the
// window's thread) and keeps its notes for the window to show once it has ended.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_host.h"

namespace orlimar {

class WindowHost final : public CommandHost {
  public:
    WindowHost(const std::atomic<bool>& stop, std::atomic<int>& permille)
        : stop_(stop), permille_(permille) {}

    void Note(const std::string& line) override { notes_.push_back(line); }
    void Progress(std::uint64_t done, std::uint64_t total) override {
        permille_.store(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
    }
    const std::atomic<bool>& WatchStops() override { return stop_; }

    const std::vector<std::string>& Notes() const { return notes_; }

  private:
    const std::atomic<bool>& stop_;
    std::atomic<int>& permille_;
    std::vector<std::string> notes_;
};

}  // namespace orlimar

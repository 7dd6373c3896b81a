#pragma once
// Rows handed from a command's thread to the window's. The command's thread pushes each row as it
// is written, holding the lock only to append, so it never waits for the window; the window takes
// everything that came since its last look when a timer of its own says so, so that it redraws
// once per batch of rows instead of once per row.

#include <mutex>
#include <string>
#include <vector>

namespace orlimar {

class RowQueue {
  public:
    // Any thread.
    void Push(std::string row);
    // The rows pushed since the last call, in the order pushed.
    std::vector<std::string> Take();

  private:
    std::mutex mutex_;
    std::vector<std::string> rows_;
};

}  // namespace orlimar

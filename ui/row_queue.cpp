/*
 * Passes rows between threads through one vector guarded by a mutex.
 */
#include "ui/row_queue.h"

#include <utility>

namespace orlimar {

void RowQueue::Push(std::string row) {
    const std::lock_guard<std::mutex> lock(mutex_);
    rows_.push_back(std::move(row));
}

std::vector<std::string> RowQueue::Take() {
    std::vector<std::string> taken;
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties rows_ without copying strings under the lock.
    taken.swap(rows_);
    return taken;
}

}  // namespace orlimar

#pragma once
// Rows made by worker threads, written in row order.
//
// Rows [first, end) are handed out to `jobs` workers one at a time; each finished row waits until
// every earlier row has been written, so the bytes written do not depend on the number of workers
// or on how fast each row is. Workers stay at most a bounded number of rows ahead of the writer,
// which bounds the memory a slow row costs. Writing happens on the calling thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace orlimar::cli {

// Makes the text of one row, or nothing when it was stopped. Each worker has its own.
using RowMaker = std::function<std::optional<std::string>(std::uint64_t row)>;

// Called now and then on the calling thread with the rows done and the rows asked for.
using RowProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Writes each row followed by a newline. `newMaker` is called once per worker, on that worker's
// thread. Returns false when `stop` was set or a row came back empty before all rows were
// written. An exception thrown by a worker stops the others and is rethrown here.
bool WriteRowsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs, std::ostream& out,
                      const std::atomic<bool>& stop, const std::function<RowMaker()>& newMaker,
                      const RowProgress& progress);

}  // namespace orlimar::cli

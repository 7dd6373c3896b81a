#pragma once
// Rows made by worker threads, handed on in row order.
//
// Rows [first, end) are handed out to `jobs` workers one at a time; each finished row waits until
// every earlier row has been handed on, so what comes out does not depend on the number of workers
// or on how fast each row is. Workers stay at most a bounded number of rows ahead of the consumer,
// which bounds the memory a slow row costs. The consumer runs on the calling thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "runner/workers.h"

namespace orlimar {

// Makes one row, or nothing when it was stopped. Each worker has its own.
template <class Row>
using RowMakerOf = std::function<std::optional<Row>(std::uint64_t row)>;
using RowMaker = RowMakerOf<std::string>;

// Called now and then on the calling thread with the rows done and the rows asked for.
using RowProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Rows the workers may run ahead of the consumer, per worker.
inline constexpr std::uint64_t RowsAheadPerJob = 1024;

// Hands each row to `consume` in row order. `newMaker` is called once per worker, on that
// worker's thread. Returns false when `stop` was set or a row came back empty before all rows were
// handed on. An exception thrown by a worker or by `consume` stops the others and is rethrown here.
// Rows much larger than a sweep's ask for fewer rows ahead per job.
template <class Row>
bool DeliverRowsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs,
                        const std::atomic<bool>& stop,
                        const std::function<RowMakerOf<Row>()>& newMaker,
                        const std::function<void(Row&&)>& consume, const RowProgress& progress,
                        std::uint64_t aheadPerJob = RowsAheadPerJob) {
    jobs = std::max(1u, jobs);
    const std::uint64_t ahead = std::max<std::uint64_t>(1, aheadPerJob) * jobs;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, Row> finished;  // rows done but not yet handed on
    std::uint64_t delivered = first;
    std::atomic<std::uint64_t> next{first};
    std::atomic<bool> quit{false};  // stop, or a worker failed
    std::exception_ptr failure;
    bool started = false;  // every worker is running: none makes a row before

    const auto work = [&] {
        try {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return started || quit.load(); });
            }
            if (quit.load()) {
                return;
            }
            const RowMakerOf<Row> make = newMaker();
            for (;;) {
                const std::uint64_t row = next.fetch_add(1);
                if (row >= end) {
                    return;
                }
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return row < delivered + ahead || quit.load(); });
                }
                std::optional<Row> made;
                if (!quit.load()) {
                    made = make(row);
                }
                {
                    const std::lock_guard lock(mutex);
                    if (made) {
                        finished.emplace(row, std::move(*made));
                    } else {
                        quit = true;  // the row will never come: the output stays incomplete
                    }
                }
                changed.notify_all();
                if (!made) {
                    return;
                }
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                failure = std::current_exception();
                quit = true;
            }
            changed.notify_all();
        }
    };
    std::vector<WorkerThread> workers;
    const auto needed = std::min<std::uint64_t>(jobs, std::max<std::uint64_t>(end - first, 1));
    workers.reserve(needed);
    try {
        for (std::uint64_t i = 0; i < needed; ++i) {
            workers.emplace_back(work);
        }
    } catch (const std::system_error& error) {
        // No room for another thread's stack, say. The workers already started wait for the
        // rest, so no row has been made; they must be joined before the failure leaves here.
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        changed.notify_all();
        for (WorkerThread& worker : workers) {
            worker.Join();
        }
        throw WorkersUnavailable(
            "cannot start worker thread " + std::to_string(workers.size() + 1) + " of " +
            std::to_string(needed) + " (" + error.code().message() + "); ask for fewer jobs");
    }
    {
        const std::lock_guard lock(mutex);
        started = true;
    }
    changed.notify_all();

    std::vector<Row> batch;
    for (bool ending = false; delivered < end && !ending;) {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
                return finished.count(delivered) != 0 || quit.load() || stop.load();
            });
            if (stop.load()) {
                quit = true;
            }
            // Rows already finished in order are still handed on when stopping: they are
            // complete, and an interrupted sweep keeps them.
            ending = quit.load();
            for (auto it = finished.find(delivered); it != finished.end() && it->first == delivered;
                 it = finished.erase(it), ++delivered) {
                batch.push_back(std::move(it->second));
            }
        }
        changed.notify_all();
        try {
            for (Row& row : batch) {
                consume(std::move(row));
            }
        } catch (...) {
            // The workers must be joined before the failure leaves this function.
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
            quit = true;
            break;
        }
        batch.clear();
        if (progress) {
            progress(delivered - first, end - first);
        }
    }
    changed.notify_all();
    for (WorkerThread& worker : workers) {
        worker.Join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return delivered == end;
}

// Writes each row followed by a newline, and flushes `out` after each, so that an interruption
// leaves every finished row with the stream's destination.
bool WriteRowsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs, std::ostream& out,
                      const std::atomic<bool>& stop, const std::function<RowMaker()>& newMaker,
                      const RowProgress& progress);

}  // namespace orlimar

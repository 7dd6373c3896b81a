#pragma once
// Rows made by worker threads, handed on in row order.
//
// Rows [first, end) are handed out to `jobs` workers, one at a time or to a worker that makes
// several at once as it frees up; each finished row waits until every earlier row has been handed
// on, so what comes out does not depend on the number of workers or on how fast each row is.
// Workers stay at most a bounded number of rows ahead of the consumer, which bounds the memory a
// slow row costs. The consumer runs on the calling thread.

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

// The rows of one delivery as its workers see them: each claims rows, makes them in any order
// and hands each one in when it is done. Shared by the workers; every member is thread-safe.
template <class Row>
class RowClaims {
  public:
    RowClaims(std::uint64_t first, std::uint64_t end, std::uint64_t ahead)
        : next_(first), delivered_(first), end_(end), ahead_(ahead) {}

    // The next row to make, or none when every row is claimed or the delivery ends. A row is
    // claimed only within the rows the workers may run ahead of the consumer: with `wait`, until
    // it is; without, none is claimed for now. A worker that holds unfinished rows must not wait,
    // as the consumer may be waiting for one of them.
    std::optional<std::uint64_t> Claim(bool wait) {
        std::unique_lock lock(mutex_);
        const auto open = [&] { return next_ < delivered_ + ahead_; };
        if (wait) {
            changed_.wait(lock, [&] { return next_ >= end_ || open() || quit_.load(); });
        }
        if (quit_.load() || next_ >= end_ || !open()) {
            return std::nullopt;
        }
        return next_++;
    }

    // Hands in a claimed row, or none when it was stopped: then the row never comes and the
    // delivery ends incomplete. Returns false once the delivery ends: the worker stops.
    bool Finish(std::uint64_t row, std::optional<Row>&& made) {
        {
            const std::lock_guard lock(mutex_);
            if (made) {
                finished_.emplace(row, std::move(*made));
            } else {
                quit_ = true;
            }
        }
        changed_.notify_all();
        return !quit_.load();
    }

    // Whether the delivery ends: stop, a row that will not come, or a failure.
    bool Ending() const { return quit_.load(); }

  private:
    template <class R>
    friend bool DeliverClaimedRows(std::uint64_t, std::uint64_t, unsigned, const std::atomic<bool>&,
                                   const std::function<void(RowClaims<R>&)>&,
                                   const std::function<void(R&&)>&, const RowProgress&,
                                   std::uint64_t);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, Row> finished_;  // rows done but not yet handed on
    std::uint64_t next_;
    std::uint64_t delivered_;
    std::uint64_t end_;
    std::uint64_t ahead_;
    std::atomic<bool> quit_{false};  // stop, or a worker failed
    std::exception_ptr failure_;
    bool started_ = false;  // every worker is running: none makes a row before
};

// Hands each row of [first, end) to `consume` in row order, on the calling thread. `work` runs
// once on each of `jobs` worker threads and makes rows it claims from the RowClaims it is given
// until Claim gives none. Returns false when `stop` was set or a row came back empty before all
// rows were handed on. An exception thrown by a worker or by `consume` stops the others and is
// rethrown here.
template <class Row>
bool DeliverClaimedRows(std::uint64_t first, std::uint64_t end, unsigned jobs,
                        const std::atomic<bool>& stop,
                        const std::function<void(RowClaims<Row>&)>& work,
                        const std::function<void(Row&&)>& consume, const RowProgress& progress,
                        std::uint64_t aheadPerJob) {
    jobs = std::max(1u, jobs);
    RowClaims<Row> claims(first, end, std::max<std::uint64_t>(1, aheadPerJob) * jobs);
    std::mutex& mutex = claims.mutex_;
    std::condition_variable& changed = claims.changed_;
    std::atomic<bool>& quit = claims.quit_;
    std::uint64_t& delivered = claims.delivered_;

    const auto worker = [&] {
        try {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return claims.started_ || quit.load(); });
            }
            if (!quit.load()) {
                work(claims);
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex);
                claims.failure_ = std::current_exception();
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
            workers.emplace_back(worker);
        }
    } catch (const std::system_error& error) {
        // No room for another thread's stack, say. The workers already started wait for the
        // rest, so no row has been made; they must be joined before the failure leaves here.
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        changed.notify_all();
        for (WorkerThread& started : workers) {
            started.Join();
        }
        throw WorkersUnavailable(
            "cannot start worker thread " + std::to_string(workers.size() + 1) + " of " +
            std::to_string(needed) + " (" + error.code().message() + "); ask for fewer jobs");
    }
    {
        const std::lock_guard lock(mutex);
        claims.started_ = true;
    }
    changed.notify_all();

    std::map<std::uint64_t, Row>& finished = claims.finished_;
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
            claims.failure_ = std::current_exception();
            quit = true;
            break;
        }
        batch.clear();
        if (progress) {
            progress(delivered - first, end - first);
        }
    }
    changed.notify_all();
    for (WorkerThread& started : workers) {
        started.Join();
    }
    if (claims.failure_) {
        std::rethrow_exception(claims.failure_);
    }
    return delivered == end;
}

// Hands each row to `consume` in row order, each made whole by one call of a worker's maker.
// `newMaker` is called once per worker, on that worker's thread. Rows much larger than a sweep's
// ask for fewer rows ahead per job.
template <class Row>
bool DeliverRowsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs,
                        const std::atomic<bool>& stop,
                        const std::function<RowMakerOf<Row>()>& newMaker,
                        const std::function<void(Row&&)>& consume, const RowProgress& progress,
                        std::uint64_t aheadPerJob = RowsAheadPerJob) {
    const std::function<void(RowClaims<Row>&)> work = [&](RowClaims<Row>& claims) {
        const RowMakerOf<Row> make = newMaker();
        while (const std::optional<std::uint64_t> row = claims.Claim(true)) {
            if (!claims.Finish(*row, make(*row))) {
                return;
            }
        }
    };
    return DeliverClaimedRows<Row>(first, end, jobs, stop, work, consume, progress, aheadPerJob);
}

}  // namespace orlimar

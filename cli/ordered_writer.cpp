#include "ordered_writer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orlimar::cli {

namespace {

// Rows the workers may run ahead of the writer, per worker.
constexpr std::uint64_t kRowsAheadPerJob = 1024;

}  // namespace

bool WriteRowsInOrder(std::uint64_t first, std::uint64_t end, unsigned jobs, std::ostream& out,
                      const std::atomic<bool>& stop, const std::function<RowMaker()>& newMaker,
                      const RowProgress& progress) {
    jobs = std::max(1u, jobs);
    const std::uint64_t ahead = kRowsAheadPerJob * jobs;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, std::string> finished;  // rows done but not yet written
    std::uint64_t written = first;
    std::atomic<std::uint64_t> next{first};
    std::atomic<bool> quit{false};  // stop, or a worker failed
    std::exception_ptr failure;

    const auto work = [&] {
        try {
            const RowMaker make = newMaker();
            for (;;) {
                const std::uint64_t row = next.fetch_add(1);
                if (row >= end) {
                    return;
                }
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return row < written + ahead || quit.load(); });
                }
                std::optional<std::string> text;
                if (!quit.load()) {
                    text = make(row);
                }
                {
                    const std::lock_guard lock(mutex);
                    if (text) {
                        finished.emplace(row, std::move(*text));
                    } else {
                        quit = true;  // the row will never come: the output stays incomplete
                    }
                }
                changed.notify_all();
                if (!text) {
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
    std::vector<std::thread> workers;
    const auto needed = std::min<std::uint64_t>(jobs, std::max<std::uint64_t>(end - first, 1));
    for (std::uint64_t i = 0; i < needed; ++i) {
        workers.emplace_back(work);
    }

    std::vector<std::string> batch;
    while (written < end) {
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
                return finished.count(written) != 0 || quit.load() || stop.load();
            });
            if (stop.load()) {
                quit = true;
            }
            if (quit.load()) {
                break;
            }
            for (auto it = finished.find(written); it != finished.end() && it->first == written;
                 it = finished.erase(it), ++written) {
                batch.push_back(std::move(it->second));
            }
        }
        changed.notify_all();
        for (const std::string& text : batch) {
            out << text << '\n';
        }
        batch.clear();
        if (progress) {
            progress(written - first, end - first);
        }
    }
    changed.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    out.flush();
    return written == end;
}

}  // namespace orlimar::cli

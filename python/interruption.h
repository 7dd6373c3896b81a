#pragma once
// Running the model without the GIL and stopping it on Ctrl-C.

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "runner/workers.h"

namespace py = pybind11;

namespace orlimar::python {

// Runs work(stop) on a worker thread and waits for it without the GIL, checking every 100 ms
// whether Python has a signal to handle. When a handler raises (Ctrl-C: KeyboardInterrupt), `stop`
// is set, the work is allowed to wind down, and the handler's exception is raised. An exception
// thrown by the work is rethrown here.
template <class Work>
void RunInterruptibly(Work&& work) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    const auto run = [&] {
        try {
            work(static_cast<const std::atomic<bool>&>(stop));
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
    };
    std::optional<WorkerThread> worker;
    try {
        worker.emplace(run);
    } catch (const std::system_error& error) {
        throw WorkersUnavailable("cannot start the thread that runs the model (" +
                                 error.code().message() + ")");
    }
    bool interrupted = false;
    for (;;) {
        bool workDone = false;
        {
            const py::gil_scoped_release release;
            std::unique_lock lock(mutex);
            workDone =
                finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
        if (workDone) {
            break;
        }
        if (!interrupted && PyErr_CheckSignals() != 0) {
            interrupted = true;  // the handler's exception stays set until we raise it
            stop = true;
        }
    }
    worker->Join();
    if (interrupted) {
        throw py::error_already_set();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace orlimar::python

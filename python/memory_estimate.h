#pragma once
// What a result takes in memory, weighed before the work starts.
//
// A result is collected in memory, all of it, before it is returned, so one that cannot fit is
// refused before any work: MemoryError rather than ValueError, because the arguments are fine --
// the same call runs where there is more memory -- and MemoryError is also what a failing
// allocation raises, so a caller handles one exception either way. The estimate cannot see
// everything (other processes, a container's limit), so an allocation that fails later still
// raises MemoryError; no result is ever cut short.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace py = pybind11;

namespace orlimar::python {

// What a call takes: its rows, the bytes each takes while collected and returned, and the
// threads that make them, each with its stack and the rows it may hold before they are taken.
struct ResultSize {
    const char* function;  // "run", "sweep"
    std::uint64_t rows;
    std::uint64_t bytesPerRow;
    std::uint64_t threads;
    std::uint64_t bytesPerThread;
    const char* advice;  // what to ask for instead

    double Bytes() const {
        return static_cast<double>(rows) * static_cast<double>(bytesPerRow) +
               static_cast<double>(threads) * static_cast<double>(bytesPerThread);
    }

    // "2000001 rows and 1 thread"
    std::string What() const {
        return std::to_string(rows) + " rows and " + std::to_string(threads) +
               (threads == 1 ? " thread" : " threads");
    }

    // MemoryError, before any work, when the result cannot fit in the memory available. NumPy,
    // which the result needs, is loaded first, so that its own memory counts as taken.
    void CheckFits() const;

    // MemoryError for an allocation that failed while the result was collected.
    [[noreturn]] void RaiseOutOfMemory() const;
};

}  // namespace orlimar::python

// The Python module `orlimar`: runs and sweeps of the ring model as NumPy arrays.
//
// A thin layer over the runner's core: the numbers come from the same functions `orlimar-sim`
// calls, so a run here and `orlimar-sim run` with the same arguments give the same bits. Python
// objects are only touched with the GIL held; the model itself runs on a worker thread while the
// calling thread, without the GIL, waits for it and looks for Ctrl-C a few times a second.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/csv_format.h"
#include "files/design_file.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "readback/sweep_analysis.h"
#include "runner/argument_rules.h"
#include "runner/designs.h"
#include "runner/run.h"
#include "runner/scan.h"
#include "runner/sensitivity.h"
#include "runner/settings.h"
#include "runner/sweep.h"
#include "runner/workers.h"
#include "store/input_text.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

// ---- Arguments ---------------------------------------------------------------------------------

bool IsBool(const py::handle& value) {
    // Python's bool is a subclass of int, so the integer checks below would take True as 1; the
    // argument readers ask this first to refuse it. A NumPy bool is a separate type that this does
    // not match, which is why FlagArgument tests for it on its own.
    return PyBool_Check(value.ptr()) != 0;
}

// A finite real: a Python or NumPy number, never a string or a bool.
double RealArgument(const std::string& name, const py::handle& value) {
    // A str has no number slots, so "0.5" is a TypeError here and is not parsed into a number.
    if (IsBool(value) || PyNumber_Check(value.ptr()) == 0) {
        throw py::type_error(name + ": expected a real number, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    const double real = PyFloat_AsDouble(value.ptr());
    // PyFloat_AsDouble returns -1.0 on failure, and -1.0 is also a legitimate value, so the error
    // indicator decides. A complex number passes PyNumber_Check and fails here. Python's own error
    // is cleared first, so that the one raised names the argument.
    if (real == -1.0 && PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw py::type_error(name + ": expected a real number, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // Because NaN and the infinities stop here, later comparisons such as the A < B test on ranges
    // see ordinary numbers.
    if (!std::isfinite(real)) {
        throw py::value_error(name + ": must be finite, got " + std::string(py::repr(value)));
    }
    return real;
}

// True or False, also as a NumPy bool.
bool FlagArgument(const std::string& name, const py::handle& value) {
    if (!IsBool(value) && !py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        throw py::type_error(name + ": expected True or False, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // PyObject_IsTrue answers 1, 0 or -1 for an error; comparing with 1 keeps the -1 from counting
    // as true.
    return PyObject_IsTrue(value.ptr()) == 1;
}

// An integer (anything operator.index accepts except a bool) as a Python int.
py::int_ IntegerArgument(const std::string& name, const py::handle& value) {
    // PyIndex_Check asks for __index__, which a float lacks: 3.0 is refused although it is whole,
    // while a NumPy int64 is accepted.
    if (IsBool(value) || PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error(name + ": expected an integer, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // PyNumber_Index returns a new reference, so it is stolen; borrowing it would leak one int per
    // call.
    return py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
}

// Reads the value as a Python int of any size first and narrows it afterwards, so that a number
// too large for 64 bits is reported as out of range with all its digits. Both `min` and `max` are
// allowed values.
std::int64_t IntegerArgument(const std::string& name, const py::handle& value, std::int64_t min,
                             std::int64_t max) {
    const py::int_ number = IntegerArgument(name, value);
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // When the number does not fit, the call returns -1 and sets `overflow` to its sign. Without
    // the overflow test 2**70 would be read as -1, and would pass in any range that holds -1.
    if (overflow != 0 || result < min || result > max) {
        throw py::value_error(name + ": must be between " + std::to_string(min) + " and " +
                              std::to_string(max) + ", got " + std::string(py::repr(number)));
    }
    return result;
}

// Seeds use the full unsigned 64-bit range, which the signed overload above cannot hold, so they
// have a conversion of their own.
std::uint64_t SeedArgument(const std::string& name, const py::handle& value) {
    const py::int_ number = IntegerArgument(name, value);
    const std::uint64_t seed = PyLong_AsUnsignedLongLong(number.ptr());
    // A negative number or one of 2**64 and above makes the conversion fail and return 2**64 - 1,
    // which is itself a valid seed. The returned value therefore proves nothing, and the error
    // indicator is what tells.
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw py::value_error(name + ": must be between 0 and 2**64 - 1, got " +
                              std::string(py::repr(number)));
    }
    return seed;
}

// 24 finite shares (negative ones too, as the model's states hold them), or "uniform" for 1/24
// each.
Shares SharesArgument(const std::string& name, const py::handle& value) {
    // Text is dealt with before the general loop, because a str is iterable too: "uniform" would
    // otherwise be walked letter by letter and fail on its first item with a misleading message.
    if (py::isinstance<py::str>(value)) {
        if (value.cast<std::string>() != "uniform") {
            throw py::value_error(name + ": expected 24 shares or \"uniform\", got " +
                                  std::string(py::repr(value)));
        }
        return UniformShares();
    }
    // Iterating over bytes yields ints, so a bytes object of length 24 would pass as 24 shares if
    // it were not refused here.
    if (py::isinstance<py::bytes>(value) || !py::hasattr(value, "__iter__")) {
        throw py::type_error(name + ": expected 24 shares or \"uniform\", got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    Shares shares{};
    std::size_t count = 0;
    for (const py::handle item : value) {
        // Items are named by their zero-based position, so a bad fourth share is reported as
        // init[3].
        const std::string itemName = name + "[" + std::to_string(count) + "]";
        const double share = RealArgument(itemName, item);
        // Items past the 24th are checked and counted but not stored: the bound protects the
        // array, and counting on lets the message give the true length. With 25 numbers the loop
        // ends at count 25 and the error says "expected 24 shares, got 25".
        if (count < shares.size()) {
            shares[count] = share;
        }
        ++count;
    }
    if (count != shares.size()) {
        throw py::value_error(name + ": expected 24 shares, got " + std::to_string(count));
    }
    return shares;
}

// The values of one sweep axis: a number, or a non-empty sequence or 1-D array of numbers.
std::vector<double> AxisArgument(const std::string& name, const py::handle& value) {
    // A NumPy array has number slots as well, so being a number is not enough; whatever has
    // __iter__ goes on to the sequence path below.
    if (PyNumber_Check(value.ptr()) != 0 && !py::hasattr(value, "__iter__")) {
        return {RealArgument(name, value)};
    }
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
        !py::hasattr(value, "__iter__")) {
        throw py::type_error(name + ": expected a number or a sequence of numbers, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // A 0-D array has an __iter__ attribute but raises when it is iterated, so numpy.array(0.3) is
    // read as the single number it holds.
    if (py::isinstance<py::array>(value) && py::reinterpret_borrow<py::array>(value).ndim() == 0) {
        return {RealArgument(name, value)};
    }
    std::vector<double> values;
    for (const py::handle item : value) {
        // Tested before the item is converted, so the vector never grows past MaxAxisValues and a
        // very long generator is left at its first surplus item.
        if (values.size() == MaxAxisValues) {
            throw py::value_error(name + ": more than " + std::to_string(MaxAxisValues) +
                                  " values");
        }
        // The items of a 2-D array are its rows, and a row of several elements cannot become a
        // float, so RealArgument refuses it under a name such as k1[0].
        values.push_back(RealArgument(name + "[" + std::to_string(values.size()) + "]", item));
    }
    if (values.empty()) {
        throw py::value_error(name + ": needs at least one value");
    }
    return values;
}

// The five parameters' arguments in ParamTable's order; None stands for the design value.
using ParamArguments = std::array<py::handle, ParamCount>;

// Reads the five single-valued parameters of a run. The index alone joins an argument to its table
// entry: if the caller's list had two handles swapped, it would still compile and each parameter
// would take the other's value and name.
ModelParams ParamsArgument(const ParamArguments& arguments) {
    std::array<double, ParamCount> values{};
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string name(ParamTable[i].Key);
        // The table's design value is taken as it stands; a given value is checked for type and
        // finiteness under the parameter's own key.
        values[i] =
            arguments[i].is_none() ? ParamTable[i].Design : RealArgument(name, arguments[i]);
    }
    return ParamsFromValues(values);
}

// A rule's check (argument_rules.h), its UsageError raised as ValueError.
template <class Check>
auto Checked(Check&& check) {
    // Only UsageError is translated, with its text unchanged; other exceptions pass through. The
    // return type is plain auto, so the check's result comes back by value and cannot refer to
    // something the check has already destroyed.
    try {
        return check();
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
}

// An integer argument that obeys `rule`, or `fallback` for None.
std::int64_t WholeArgument(const std::string& name, const py::handle& value,
                           const WholeRule& rule) {
    // The bounds are enforced here, on the Python int, so CheckArgument below receives a number
    // already inside them and applies the rest of the rule. It takes the number both as text and
    // as a value.
    const std::int64_t number = IntegerArgument(name, value, rule.min, rule.max);
    return Checked([&] { return CheckArgument(name, std::to_string(number), number, rule); });
}

std::int64_t WholeOr(const std::string& name, const py::handle& value, std::int64_t fallback,
                     const WholeRule& rule) {
    // The fallback is returned without going through the rule, so a default constant has to obey
    // the rule by itself.
    return value.is_none() ? fallback : WholeArgument(name, value, rule);
}

// A real argument that obeys `rule`, or `fallback` for None.
double RealOr(const std::string& name, const py::handle& value, double fallback,
              const OpenIntervalRule& rule) {
    // As with whole numbers, the fallback bypasses the rule.
    if (value.is_none()) {
        return fallback;
    }
    const double real = RealArgument(name, value);
    // The rule is given the argument's text as Python prints it, next to the double that was read
    // from it.
    return Checked([&] { return CheckArgument(name, std::string(py::str(value)), real, rule); });
}

// A text argument: the index of one of the rule's choices, or `fallback` for None.
std::size_t ChoiceArgument(const std::string& name, const py::handle& value, const ChoiceRule& rule,
                           std::size_t fallback) {
    // The index returned means a position in rule.choices, and the callers attach a meaning to it:
    // Analyze takes 0 as the mean for `reduce` and as refusal for `faulted`. Reordering a rule's
    // choices changes what those calls do.
    if (value.is_none()) {
        return fallback;
    }
    if (!py::isinstance<py::str>(value)) {
        std::string joined;
        for (const std::string_view choice : rule.choices) {
            // Builds the list for the message: the first choice gets no separator and each later
            // one is preceded by " or ".
            joined += (joined.empty() ? "" : " or ") + Quoted(choice);
        }
        throw py::type_error(name + ": expected " + joined + ", got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    return Checked([&] { return CheckArgument(name, value.cast<std::string>(), rule); });
}

// ---- Running without the GIL -------------------------------------------------------------------

// Runs work(stop) on a worker thread and waits for it without the GIL, checking every 100 ms
// whether Python has a signal to handle. When a handler raises (Ctrl-C: KeyboardInterrupt), `stop`
// is set, the work is allowed to wind down, and the handler's exception is raised. An exception
// thrown by the work is rethrown here.
template <class Work>
void RunInterruptibly(Work&& work) {
    // The worker reaches these locals by reference, so once the thread has started this function
    // must not leave before joining it.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    const auto run = [&] {
        try {
            // The work gets the flag as const: it can poll it but not set it. Nothing forces the
            // work to end, so an interrupt takes effect only as fast as the work looks at the
            // flag.
            work(static_cast<const std::atomic<bool>&>(stop));
        } catch (...) {
            // An exception that escaped a thread function would terminate the process, so it is
            // parked here and carried to the calling thread.
            failure = std::current_exception();
        }
        {
            // The waiter reads `done` under the same mutex. Setting it without the lock could fall
            // between the waiter's test and its going to sleep, and the wake-up would be missed
            // until the timeout.
            const std::lock_guard lock(mutex);
            done = true;
        }
        // Notified after the lock is released, so that the woken thread does not run straight into
        // a mutex that is still held.
        finished.notify_one();
    };
    std::thread worker;
    try {
        // The thread gets a copy of the lambda, but the captures are references, so the copy works
        // on the same flag, mutex and failure as this function.
        worker = std::thread(run);
    } catch (const std::system_error& error) {
        throw std::runtime_error("cannot start the thread that runs the model (" +
                                 error.code().message() + ")");
    }
    bool interrupted = false;
    for (;;) {
        bool workDone = false;
        {
            // The order of these two declarations matters. Locals are destroyed in reverse, so the
            // mutex is unlocked before the GIL is taken back. The other way round, this thread
            // could sit waiting for the GIL while holding the mutex that the worker needs in order
            // to report it is done.
            const py::gil_scoped_release release;
            std::unique_lock lock(mutex);
            // With a predicate, wait_for returns the predicate's value, so a wait that times out
            // just as the work finishes still reports it as done, and a spurious wake-up goes back
            // to waiting.
            workDone =
                finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
        if (workDone) {
            break;
        }
        // PyErr_CheckSignals runs Python's handlers, so it has to come after the GIL is held
        // again. Python runs signal handlers on its main thread alone; on another thread this
        // finds nothing to do. After the first interrupt it is not called again, because a handler
        // must not run with an exception already set, and the loop then just waits for the work to
        // wind down.
        if (!interrupted && PyErr_CheckSignals() != 0) {
            interrupted = true;  // the handler's exception stays set until we raise it
            stop = true;
        }
    }
    // `done` is set slightly before the thread function returns, so the join is still needed. It
    // also makes the worker's write to `failure` visible here without the lock.
    worker.join();
    // The interrupt comes before any failure of the work, since the work may well fail because it
    // was told to stop. error_already_set takes over the exception that the handler left in the
    // indicator.
    if (interrupted) {
        throw py::error_already_set();
    }
    if (failure) {
        // Thrown again on the calling thread with the GIL held, which is what lets the bad_alloc
        // handlers of the callers build a Python exception.
        std::rethrow_exception(failure);
    }
}

// ---- Memory ------------------------------------------------------------------------------------
//
// A result is collected in memory, all of it, before it is returned, so one that cannot fit is
// refused before any work: MemoryError rather than ValueError, because the arguments are fine --
// the same call runs where there is more memory -- and MemoryError is also what a failing
// allocation raises, so a caller handles one exception either way. The estimate cannot see
// everything (other processes, a container's limit), so an allocation that fails later still
// raises MemoryError; no result is ever cut short.

// "400 MB", "1.23 TB": bytes in decimal units, three significant digits.
std::string AboutBytes(double bytes) {
    static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    // The limit is 999.5 and not 1000 because three digits would round 999.5 up to 1000. With
    // 999600 bytes the value becomes 999.6 kB, which is still over the limit, then 0.9996 MB,
    // printed as "1.00 MB". The second condition stops at the last unit, so the index stays inside
    // the table.
    while (bytes >= 999.5 && unit + 1 < std::size(kUnits)) {
        bytes /= 1000.0;
        ++unit;
    }
    // The thresholds sit where rounding would add a digit: 9.996 with two decimals would print as
    // 10.00, so from 9.995 on one decimal is used and it prints as 10.0. In the same way 99.95 and
    // above drop the decimals. Plain bytes are whole and get none.
    const int decimals = unit == 0 || bytes >= 99.95 ? 0 : bytes >= 9.995 ? 1 : 2;
    char text[64];
    const auto written =
        std::to_chars(std::begin(text), std::end(text), bytes, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the end pointer it returned.
    return std::string(text, written.ptr) + " " + kUnits[unit];
}

// How much memory a result may take, and what sets that bound.
struct MemoryRoom {
    // Infinity stands for no known bound: no size is greater than it, so CheckFits lets the call
    // through, and the empty `bound` is not printed.
    double bytes = std::numeric_limits<double>::infinity();
    std::string bound;  // completes "more than the 400 MB ..."
};

// The least of the physical memory and, for each of the address-space and data-size limits that
// is set, what this process has left under it.
MemoryRoom AvailableMemory() {
    MemoryRoom room;
    // sysconf returns -1 when it does not know a value, so both numbers are tested before use; if
    // either is missing, physical memory sets no bound. This is the memory installed, not the
    // memory free at the moment.
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const long physicalPages = sysconf(_SC_PHYS_PAGES);
    if (pageSize > 0 && physicalPages > 0) {
        room = {static_cast<double>(physicalPages) * static_cast<double>(pageSize),
                "of physical memory"};
    }
    // /proc/self/statm: the address space and the data and stack mappings in use, in pages. When
    // it cannot be read, the whole limit is taken as left.
    double addressSpace = 0.0;
    double data = 0.0;
    if (std::ifstream statm("/proc/self/statm"); statm && pageSize > 0) {
        double size = 0.0;
        double resident = 0.0;
        double shared = 0.0;
        double text = 0.0;
        double library = 0.0;
        // The data figure is the sixth field, so the five before it have to be read to reach it.
        // The sizes are converted from pages to bytes only when all six were read; otherwise both
        // uses stay 0 and the limits count as untouched.
        if (statm >> size >> resident >> shared >> text >> library >> data) {
            addressSpace = size * static_cast<double>(pageSize);
            data *= static_cast<double>(pageSize);
        } else {
            data = 0.0;
        }
    }
    // Lowers `room` when a resource limit leaves less than what has been found so far. A limit
    // that cannot be read or is unlimited changes nothing. The soft limit is the one compared,
    // since that is the one the kernel enforces.
    const auto limit = [&room](int resource, double used, const char* bound) {
        rlimit value{};
        if (getrlimit(resource, &value) != 0 || value.rlim_cur == RLIM_INFINITY) {
            return;
        }
        // A process can already be above a limit that was lowered after it started; the difference
        // is then held at 0 instead of going negative.
        const double left = std::max(0.0, static_cast<double>(value.rlim_cur) - used);
        // The bound's text changes together with its number, so the message names the limit that
        // decides. With 16 GB of physical memory and an address-space limit of 4 GB of which 1.5
        // GB is mapped, 2.5 GB are left and the address-space text replaces the physical one.
        if (left < room.bytes) {
            room = {left, bound};
        }
    };
    limit(RLIMIT_AS, addressSpace, "left under the address-space limit (RLIMIT_AS)");
    limit(RLIMIT_DATA, data, "left under the data-size limit (RLIMIT_DATA)");
    return room;
}

// Raises through Python's error indicator: the exception is set first, and error_already_set then
// picks it up and carries it through the C++ frames. Both steps need the GIL.
[[noreturn]] void RaiseMemoryError(const std::string& message) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
}

// The address space a thread started with the default attributes takes for its stack.
std::uint64_t ThreadStackBytes() {
    std::size_t stack = std::size_t{8} << 20;  // glibc's default, should the query fail
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        std::size_t size = 0;
        // The attributes have just been initialised, so the size read is the default that a
        // std::thread will get. A size of 0 is treated as a failed query and leaves the fallback
        // in place.
        if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > 0) {
            stack = size;
        }
        pthread_attr_destroy(&attributes);
    }
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // The clamp keeps a failed sysconf, -1, from becoming a huge unsigned number. With the 8 MiB
    // fallback and 4096-byte pages the result is 8388608 + 4096 = 8392704 bytes.
    return stack + static_cast<std::uint64_t>(std::max(pageSize, 0L));  // and its guard page
}

// What a call takes: its rows, the bytes each takes while collected and returned, and the
// threads that make them, each with its stack and the rows it may hold before they are taken.
struct ResultSize {
    // The two text pointers are not owned: the callers pass string literals, which outlive the
    // struct. The initialisers in Run, Sweep and Scan name the fields and must follow this order,
    // as C++ requires.
    const char* function;  // "run", "sweep"
    std::uint64_t rows;
    std::uint64_t bytesPerRow;
    std::uint64_t threads;
    std::uint64_t bytesPerThread;
    const char* advice;  // what to ask for instead

    double Bytes() const {
        // Worked out in double, so that a huge request gives a huge number; 64-bit integer
        // products could wrap round to something small that seems to fit. A run of 2000001 rows
        // without detail takes 200 bytes a row, 400000200 bytes, and with one thread of 8392704
        // bytes the total is 408392904, shown as "408 MB".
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
    void CheckFits() const {
        py::module_::import("numpy");
        const MemoryRoom room = AvailableMemory();
        // A size exactly equal to the room passes, and so does every size when the room is
        // infinite.
        if (Bytes() > room.bytes) {
            // The parts join into one sentence, for example "run: 2000001 rows and 1 thread take
            // about 408 MB, more than the 300 MB left under ...; ask for fewer steps or a larger
            // every".
            RaiseMemoryError(std::string(function) + ": " + What() + " take about " +
                             AboutBytes(Bytes()) + ", more than the " + AboutBytes(room.bytes) +
                             " " + room.bound + "; " + advice);
        }
    }

    // MemoryError for an allocation that failed while the result was collected.
    [[noreturn]] void RaiseOutOfMemory() const {
        // Here the estimate passed but the memory was not there after all, so the message gives
        // the same size and advice without naming a bound.
        RaiseMemoryError(std::string(function) + ": out of memory for " + What() + " (about " +
                         AboutBytes(Bytes()) + "); " + advice);
    }
};

// ---- NumPy arrays ------------------------------------------------------------------------------

// An array that owns `values` (moved, not copied): it frees them when the last view of it goes.
// Room reserved for rows that never came (a run that faulted) is given back first.
template <class T>
py::array_t<T> OwningArray(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
    // Does nothing for a vector that is full. When there is spare room, the elements usually move
    // to a smaller buffer, so for a moment both buffers exist.
    values.shrink_to_fit();
    // Moving the vector hands over its buffer without touching the elements, so the pointer given
    // to NumPy below is the one the rows were collected in.
    auto* owned = new std::vector<T>(std::move(values));
    // From here the capsule is responsible for the vector: if making the array throws, the
    // capsule's destructor frees it. The lambda captures nothing because the capsule takes a plain
    // function pointer.
    const py::capsule owner(owned, [](void* data) { delete static_cast<std::vector<T>*>(data); });
    // Passing a base object makes pybind11 wrap the data instead of copying it. The array keeps a
    // reference to the capsule, which in turn keeps the buffer alive for the array and its views.
    return py::array_t<T>(std::move(shape), owned->data(), owner);
}

// ---- run ---------------------------------------------------------------------------------------

// A run's rows, kept as the runner hands them out: the same numbers a run's CSV holds.
class RunRows : public RunRowSink {
  public:
    // The flag is fixed for the object's life, because Reserve, Row and MakeRunResult must agree
    // on whether the four detail columns are filled.
    explicit RunRows(bool detail) : detail_(detail) {}

    bool detail() const { return detail_; }
    std::vector<std::int64_t> steps;
    std::vector<double> populations;
    std::vector<double> attraction;
    std::vector<double> repulsion;
    std::vector<double> potential;
    std::vector<std::int32_t> colors;

    // Each array's elements of one row, which is all a row takes: the arrays returned are these.
    static std::uint64_t BytesPerRow(bool detail) {
        // Without detail a row has one double per cell, 8 + 24 * 8 = 200 bytes with its step; with
        // detail it has four doubles and an int32, 8 + 24 * 36 = 872 bytes. A new column has to be
        // added here as well as in Reserve, Row and MakeRunResult, or the estimate falls short.
        const std::uint64_t cells =
            sizeof(double) * (detail ? 4 : 1) + (detail ? sizeof(std::int32_t) : 0);
        return sizeof(std::int64_t) + CellCount * cells;
    }

    // All the room the rows will take, taken at once: a run that cannot have it fails before its
    // first step, and no array is reallocated (and briefly held twice) on the way.
    void Reserve(std::uint64_t rows) {
        const auto count = static_cast<std::size_t>(rows);
        steps.reserve(count);
        populations.reserve(count * CellCount);
        // Without detail these vectors stay empty and take no room, which matches what BytesPerRow
        // counts.
        if (detail_) {
            attraction.reserve(count * CellCount);
            repulsion.reserve(count * CellCount);
            potential.reserve(count * CellCount);
            colors.reserve(count * CellCount);
        }
    }

    // Called while the model runs on the worker thread, without the GIL, so it may touch C++
    // vectors but no Python object.
    bool Row(const RunRow& row) override {
        steps.push_back(row.step);
        // The cells of a row are appended after those of the row before, so cell c of row r is at
        // r * 24 + c. That is the row-major layout which the rows x 24 shape in MakeRunResult
        // relies on.
        populations.insert(populations.end(), row.populations.begin(), row.populations.end());
        if (detail_) {
            attraction.insert(attraction.end(), row.attraction.begin(), row.attraction.end());
            repulsion.insert(repulsion.end(), row.repulsion.begin(), row.repulsion.end());
            potential.insert(potential.end(), row.potential.begin(), row.potential.end());
            colors.insert(colors.end(), row.colors.begin(), row.colors.end());
        }
        // Rows are accepted unconditionally; a run is interrupted through the stop flag, not
        // through this result.
        return true;
    }

  private:
    bool detail_;
};

// What run() returns; also carried by FloatingPointFault as the rows before the fault.
struct RunResult {
    // The fields are Python objects so that each can be None as well as a number or an array.
    // Copying the struct shares the arrays, and copying or destroying it changes reference counts,
    // which needs the GIL.
    py::object seed;
    py::object settled;
    py::object period;
    py::object steps;
    py::object populations;
    py::object attraction;
    py::object repulsion;
    py::object potential;
    py::object colors;
};

// Consumes the rows: the vectors are moved into the arrays. A run that faulted may have fewer rows
// than were reserved, so the shapes come from the rows that arrived and not from the estimate.
RunResult MakeRunResult(RunRows&& rows, const std::optional<std::uint64_t>& seed,
                        const std::optional<Settlement>& settled) {
    // Taken before `steps` is moved from below; afterwards its size would no longer be the number
    // of rows.
    const auto count = static_cast<py::ssize_t>(rows.steps.size());
    const std::vector<py::ssize_t> cellShape{count, CellCount};
    RunResult result;
    result.seed = seed ? py::object(py::int_(*seed)) : py::object(py::none());
    result.settled = settled ? py::object(py::int_(settled->step)) : py::object(py::none());
    result.period = settled ? py::object(py::int_(settled->period)) : py::object(py::none());
    result.steps = OwningArray(std::move(rows.steps), {count});
    result.populations = OwningArray(std::move(rows.populations), cellShape);
    // The detail vectors hold nothing when detail is off, so giving them the shape of the rows
    // would describe memory that is not there; the fields are None instead.
    if (rows.detail()) {
        result.attraction = OwningArray(std::move(rows.attraction), cellShape);
        result.repulsion = OwningArray(std::move(rows.repulsion), cellShape);
        result.potential = OwningArray(std::move(rows.potential), cellShape);
        result.colors = OwningArray(std::move(rows.colors), cellShape);
    } else {
        result.attraction = result.repulsion = result.potential = result.colors = py::none();
    }
    return result;
}

// Builds the exception object by hand, since it carries attributes besides its message. Everything
// here uses Python, so it is called after the worker has ended.
[[noreturn]] void RaiseFault(const StepFault& fault, RunResult&& rowsBefore) {
    // The type is looked up by name in the loaded module, so the attribute name must match the one
    // the module definition sets.
    const py::object type = py::module_::import("orlimar").attr("FloatingPointFault");
    const py::object error = type(py::str(fault.message));
    error.attr("step") = fault.step;
    // The cast works because RunResult is registered with pybind11 when the module is loaded; the
    // move passes on the references to the arrays without copying any rows.
    error.attr("result") = py::cast(std::move(rowsBefore));
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// Checks the arguments, weighs the result, reserves the rows, runs the model on a worker and wraps
// the rows as arrays. The argument errors all come before the memory check, and the memory check
// before the first step.
RunResult Run(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& every,
              const py::handle& detailFlag) {
    const bool detail = FlagArgument("detail", detailFlag);
    RunSettings settings;
    settings.params = ParamsArgument({k1, k2, alpha, beta, growth});
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.every = WholeOr("every", every, DefaultEvery, EveryRule);
    settings.detail = detail;
    // Tested before either is read, so a call that gives both fails on the conflict even when one
    // of the values is itself bad.
    if (!seed.is_none() && !init.is_none()) {
        throw py::value_error("seed: cannot be given together with init");
    }
    std::optional<std::uint64_t> seedUsed;
    if (!init.is_none()) {
        settings.start.shares = SharesArgument("init", init);
    } else {
        // The seed drawn from the clock is kept as well as used, so that result.seed can repeat
        // the run. With `init` the optional stays empty and result.seed is None.
        seedUsed = seed.is_none() ? ClockSeed() : SeedArgument("seed", seed);
        settings.start.seed = *seedUsed;
    }

    const ResultSize size{.function = "run",
                          .rows = RunRowCount(settings),
                          .bytesPerRow = RunRows::BytesPerRow(detail),
                          .threads = 1,  // the one that runs the model
                          .bytesPerThread = ThreadStackBytes(),
                          .advice = "ask for fewer steps or a larger every"};
    // Must come before Reserve: reserving first would try to take the very memory this check is
    // there to refuse.
    size.CheckFits();
    RunRows rows(detail);
    RunOutcome outcome;
    RunResult result;
    try {
        // Reserved on this thread: the worker's first allocation may set up a malloc arena of its
        // own, briefly taking more address space than the rows.
        rows.Reserve(size.rows);
        // `outcome` is written by the worker and read after RunInterruptibly has joined it, so it
        // needs no lock. An interrupt throws out of this call, and the rows collected so far are
        // dropped.
        RunInterruptibly(
            [&](const std::atomic<bool>& stop) { outcome = RunSimulation(settings, rows, stop); });
        // Inside the try as well, because making the arrays allocates too. The bad_alloc caught
        // below can therefore come from the reservation, from the model on the worker, or from
        // here.
        result = MakeRunResult(std::move(rows), seedUsed, outcome.settled);
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
    // Looked at after the result is built, so that the exception can carry the rows before the
    // fault.
    if (outcome.steps.fault) {
        RaiseFault(*outcome.steps.fault, std::move(result));
    }
    return result;
}

// ---- sweep -------------------------------------------------------------------------------------

// The columns of a sweep as they are collected, in the CSV's order.
struct SweepColumns {
    // This flag and the next must be set before Reserve, which uses them to decide which columns
    // get room.
    bool seeded = true;
    bool designPoints = false;
    std::vector<std::uint64_t> points;
    // One vector per parameter, in the order of the record's params; MakeSweepColumns names them
    // by that position.
    std::array<std::vector<double>, 5> params;
    std::vector<std::uint64_t> seeds;
    // Each row's status as an index into the few distinct texts (ok and the fault messages).
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> statusTexts;
    std::vector<std::int64_t> steps;
    std::vector<double> sums;
    std::vector<double> maxima;
    std::vector<std::int64_t> peaks;
    std::vector<std::int64_t> clusters;
    std::vector<std::optional<std::int64_t>> settled;
    std::vector<std::optional<std::int64_t>> periods;
    std::array<std::vector<double>, CellCount> shares;

    // What a row takes at the most: its elements in every column as collected, and one more
    // 8-byte element while a column is turned into the array returned (MakeSweepColumns gives each
    // collected column back once its array is made).
    static std::uint64_t BytesPerRow(bool designPoints) {
        // On a 64-bit system an optional int64 takes 16 bytes, so a grid row is 40 + 8 + 4 + 8 +
        // 16 + 16 + 32 + 192 = 316 bytes, plus the last 8 for the conversion: 324, or 332 with a
        // point column. A new column has to be counted here too.
        return (designPoints ? sizeof(std::uint64_t) : 0) + 5 * sizeof(double) +
               sizeof(std::uint64_t) + sizeof(std::uint32_t) + sizeof(std::int64_t) +
               2 * sizeof(double) + 2 * sizeof(std::int64_t) +
               2 * sizeof(std::optional<std::int64_t>) + CellCount * sizeof(double) +
               sizeof(std::int64_t);
    }

    // All the room the rows will take, taken at once, as for a run.
    void Reserve(std::uint64_t rows) {
        const auto count = static_cast<std::size_t>(rows);
        if (designPoints) {
            points.reserve(count);
        }
        for (auto& values : params) {
            values.reserve(count);
        }
        // Without seeds nothing is collected for that column; its NaNs are made at the end, in the
        // 8 bytes a row that BytesPerRow counts for the seed.
        if (seeded) {
            seeds.reserve(count);
        }
        statuses.reserve(count);
        steps.reserve(count);
        sums.reserve(count);
        maxima.reserve(count);
        peaks.reserve(count);
        clusters.reserve(count);
        settled.reserve(count);
        periods.reserve(count);
        for (auto& values : shares) {
            values.reserve(count);
        }
    }

    // Appends one finished run to every column, called while the sweep runs without the GIL, so it
    // uses no Python objects. It takes no lock and relies on records arriving one at a time.
    void Add(SweepRecord&& record) {
        // The arrays are all given the length of `steps`, so the records of a design sweep must
        // each have a point; a row without one would leave this column short.
        if (record.point) {
            points.push_back(*record.point);
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            params[i].push_back(record.params[i]);
        }
        if (record.seed) {
            seeds.push_back(*record.seed);
        }
        // A linear search is enough because there are few distinct texts, compared with many rows.
        // The statuses ok, ok, a fault, ok are stored as 0, 0, 1, 0 with two texts.
        const auto text = std::find(statusTexts.begin(), statusTexts.end(), record.status);
        // Computed before the push_back below, which may move the texts and invalidate the
        // iterator. For a new text the search ends at end(), so the difference is the old size,
        // which is exactly the index the text is about to get.
        statuses.push_back(static_cast<std::uint32_t>(text - statusTexts.begin()));
        if (text == statusTexts.end()) {
            statusTexts.push_back(std::move(record.status));
        }
        steps.push_back(record.steps);
        sums.push_back(record.summary.sum);
        maxima.push_back(record.summary.max);
        peaks.push_back(record.summary.peaks);
        clusters.push_back(record.summary.clusters);
        // A run that did not settle gets an empty optional here and in `periods`, which
        // OptionalIntegerColumn later turns into NaN.
        settled.push_back(record.settled ? std::optional(record.settled->step) : std::nullopt);
        periods.push_back(record.settled ? std::optional(record.settled->period) : std::nullopt);
        for (std::size_t i = 0; i < shares.size(); ++i) {
            shares[i].push_back(record.last[i]);
        }
    }
};

// Frees a collected column whose array has been made from a copy.
template <class T>
void GiveBack(std::vector<T>& values) {
    // Swapping with an empty temporary releases the buffer at once; clear() would set the size to
    // 0 but keep the memory.
    std::vector<T>().swap(values);
}

// The seed column as reading the CSV would type it: integers, or NaN when the runs started from
// given shares (the CSV leaves the cell empty).
py::array SeedColumn(std::vector<std::uint64_t>&& seeds, py::ssize_t rows, bool seeded) {
    if (!seeded) {
        // There are no seeds to take a length from in this case, which is why the number of rows
        // is passed in separately.
        return OwningArray(std::vector<double>(static_cast<std::size_t>(rows), std::nan("")),
                           {rows});
    }
    // NumPy has separate signed and unsigned types, and the column takes int64 when every seed
    // fits. A single seed of 2**63 or more makes the whole column uint64.
    const bool fitsSigned = std::all_of(seeds.begin(), seeds.end(), [](std::uint64_t seed) {
        return seed <= static_cast<std::uint64_t>(INT64_MAX);
    });
    if (fitsSigned) {
        std::vector<std::int64_t> signedSeeds(seeds.begin(), seeds.end());
        // The unsigned copy is freed before the array is made, so two copies of a column exist
        // only during the conversion; the extra 8 bytes in BytesPerRow allow for that.
        GiveBack(seeds);
        return OwningArray(std::move(signedSeeds), {rows});
    }
    return OwningArray(std::move(seeds), {rows});
}

// A column the CSV leaves empty where there is no value, typed as reading the CSV would type it:
// integers when every row has one, otherwise floats with NaN for the empty cells.
py::array OptionalIntegerColumn(std::vector<std::optional<std::int64_t>>&& values) {
    const auto rows = static_cast<py::ssize_t>(values.size());
    // The predicate returns the optional itself, which counts as true when it holds a value. An
    // empty column passes and comes out as int64.
    if (std::all_of(values.begin(), values.end(), [](const auto& value) { return value; })) {
        std::vector<std::int64_t> integers;
        integers.reserve(values.size());
        for (const auto& value : values) {
            integers.push_back(*value);
        }
        GiveBack(values);
        return OwningArray(std::move(integers), {rows});
    }
    std::vector<double> reals;
    reals.reserve(values.size());
    for (const auto& value : values) {
        // NaN exists only in floating point, so one missing value turns the whole column into
        // doubles: 120, none, 80 becomes 120.0, nan, 80.0. Whole numbers up to 2**53 keep their
        // exact value.
        reals.push_back(value ? static_cast<double>(*value) : std::nan(""));
    }
    GiveBack(values);
    return OwningArray(std::move(reals), {rows});
}

// Statuses as an object array of str; the few distinct texts are shared, not repeated.
py::array StatusColumn(std::vector<std::uint32_t>&& statuses,
                       const std::vector<std::string>& texts) {
    // One Python str is made for each distinct text, and the rows below point to these. A million
    // rows of "ok" cost a million pointers but a single string.
    std::vector<py::str> distinct(texts.begin(), texts.end());
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(statuses.size())};
    py::array column(py::dtype("object"), shape);
    auto** items = static_cast<PyObject**>(column.mutable_data());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        PyObject* previous = items[i];  // None or null in a new object array
        // The array owns one reference per element and drops it when it is freed. Without the
        // added reference the shared string would be released too many times.
        items[i] = distinct[statuses[i]].inc_ref().ptr();
        // The slots were filled without NumPy's own assignment, so the old content has to be
        // released by hand; the X form accepts null.
        Py_XDECREF(previous);
    }
    GiveBack(statuses);
    return column;
}

// Turns the collected columns into the dict returned, consuming them one by one. A dict keeps its
// insertion order, so the order of the statements below is the order of the columns in pandas.
py::dict MakeSweepColumns(SweepColumns&& columns) {
    const auto rows = static_cast<py::ssize_t>(columns.steps.size());
    const auto names = SweepColumnNames(columns.designPoints);
    py::dict result;
    // Walks through the names in step with the columns, so each assignment must use exactly one
    // name. A column added or moved here needs the same change in SweepColumnNames; if the names
    // run out, at() throws.
    std::size_t name = 0;
    if (columns.designPoints) {
        // Points are counted unsigned but returned as int64, as a whole-number column is read from
        // a CSV, so this column is copied where most others are moved.
        std::vector<std::int64_t> points(columns.points.begin(), columns.points.end());
        GiveBack(columns.points);
        result[py::str(names.at(name++))] = OwningArray(std::move(points), {rows});
    }
    for (auto& values : columns.params) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    result[py::str(names.at(name++))] = SeedColumn(std::move(columns.seeds), rows, columns.seeded);
    result[py::str(names.at(name++))] =
        StatusColumn(std::move(columns.statuses), columns.statusTexts);
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.steps), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.sums), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.maxima), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.peaks), {rows});
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.clusters), {rows});
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.settled));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.periods));
    for (auto& values : columns.shares) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    return result;
}

// The seeds of sweep() when none are given: 1 to 20.
constexpr SeedRange kDefaultSeeds{1, 20};

// Seeds: one integer, or a range with step 1.
SeedRange SeedsArgument(const py::handle& value) {
    if (py::isinstance(value, py::module_::import("builtins").attr("range"))) {
        const py::object range = py::reinterpret_borrow<py::object>(value);
        // SeedRange holds only a first and a last seed, so a range with gaps cannot be expressed:
        // range(1, 21, 2) is refused. A range is false in Python when it is empty, which refuses
        // range(5, 5) and keeps the indexing below from failing.
        if (!py::int_(1).equal(range.attr("step")) || PyObject_IsTrue(range.ptr()) != 1) {
            throw py::value_error("seeds: expected a non-empty range with step 1, got " +
                                  std::string(py::repr(value)));
        }
        // Both ends are included: range(1, 21) gives {1, 20}. With step 1 the values only rise, so
        // checking the two ends is enough to find a negative or too large seed anywhere in the
        // range.
        return {SeedArgument("seeds", range[py::int_(0)]),
                SeedArgument("seeds", range[py::int_(-1)])};
    }
    if (IsBool(value) || PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error("seeds: expected an integer or a range, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // A single integer is a range of one seed.
    const std::uint64_t seed = SeedArgument("seeds", value);
    return {seed, seed};
}

// A design: a mapping of parameter names to equal-length columns, or a 2-D array whose five
// columns are k1, k2, alpha, beta and growth, one row per point. Assembled and checked as a design
// file is.
Design DesignArgument(const py::handle& value) {
    // The two vectors run in parallel: parameters[i] is the index of the parameter whose values
    // are in columns[i].
    std::vector<std::size_t> parameters;
    std::vector<std::vector<double>> columns;
    // Recognised by its methods and not by its type, so a dict and a pandas DataFrame are both
    // read by column name. This has to come before the array path, which a DataFrame could also be
    // converted for, by position and without regard to its names.
    if (py::hasattr(value, "keys") && py::hasattr(value, "items")) {
        for (const py::handle item : value.attr("items")()) {
            const auto pair = py::reinterpret_borrow<py::tuple>(item);
            const std::string key = py::str(pair[0]);
            // Is given the parameters found so far along with the new key. A UsageError from here,
            // or from DesignFromColumns below, becomes a ValueError in Sweep, which calls this
            // inside its try.
            parameters.push_back(DesignColumn("design", key, parameters));
            columns.push_back(AxisArgument("design['" + key + "']", pair[1]));
        }
    } else {
        // Converts nested lists and integer arrays to doubles as well. `ensure` gives an empty
        // object instead of throwing when the value cannot be converted, so the error raised can
        // name the argument.
        const auto array =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
        if (!array) {
            PyErr_Clear();
            throw py::type_error("design: expected a 2-D array or a mapping of columns, got " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        }
        // The points are rows, so 100 points need the shape (100, 5); a transposed (5, 100) array
        // is refused.
        if (array.ndim() != 2 || array.shape(1) != static_cast<py::ssize_t>(ParamCount)) {
            throw py::value_error("design: a 2-D array needs 5 columns (" + ParamKeys() +
                                  "), got shape " + std::string(py::str(array.attr("shape"))));
        }
        columns.resize(ParamCount);
        for (std::size_t column = 0; column < ParamCount; ++column) {
            parameters.push_back(column);
        }
        // The view does no bounds checks of its own; the test of the dimensions above is what
        // makes the indexing valid.
        const auto view = array.unchecked<2>();
        for (py::ssize_t row = 0; row < view.shape(0); ++row) {
            for (std::size_t column = 0; column < ParamCount; ++column) {
                const double real = view(row, static_cast<py::ssize_t>(column));
                // The array path does not go through RealArgument, so NaN and infinity have to be
                // caught here. The position reported is zero-based, row first.
                if (!std::isfinite(real)) {
                    throw py::value_error("design[" + std::to_string(row) + ", " +
                                          std::to_string(column) + "]: must be finite");
                }
                columns[column].push_back(real);
            }
        }
    }
    return DesignFromColumns("design", std::move(parameters), columns);
}

// Reads the axes or the design, counts the rows, weighs them, and collects the records on the
// worker before turning them into columns. A fault in a run is recorded in its status, so unlike
// Run this raises no FloatingPointFault.
py::dict Sweep(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
               const py::handle& beta, const py::handle& growth, const py::handle& seeds,
               const py::handle& init, const py::handle& steps, const py::handle& jobs,
               const py::handle& design) {
    // Kept next to the settings, because once the design values are filled in, settings.axes no
    // longer shows which parameters the caller gave.
    const ParamArguments axes{k1, k2, alpha, beta, growth};
    SweepSettings settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        // A parameter left out becomes an axis with one value, so the grid has at least one value
        // on each axis.
        settings.axes[i] = axes[i].is_none()
                               ? std::vector<double>{ParamTable[i].Design}
                               : AxisArgument(std::string(ParamTable[i].Key), axes[i]);
    }
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    if (!init.is_none()) {
        if (!seeds.is_none()) {
            throw py::value_error("seeds: cannot be given together with init");
        }
        settings.init = SharesArgument("init", init);
    } else {
        settings.seeds = seeds.is_none() ? kDefaultSeeds : SeedsArgument(seeds);
    }
    // The cast to unsigned relies on JobsRule, which has limited the number by then; the default
    // does not pass through the rule.
    settings.jobs = jobs.is_none() ? DefaultJobs()
                                   : static_cast<unsigned>(WholeArgument("jobs", jobs, JobsRule));
    std::uint64_t rows = 0;
    try {
        if (!design.is_none()) {
            settings.design = DesignArgument(design);
            // Tells the check which parameters were given, by asking the original arguments for
            // None; testing the axes for a single value would not tell a given value from a
            // default. The second function supplies the names as Python callers know them.
            CheckDesignAgainstAxes(
                settings, [&](std::size_t param) { return !axes[param].is_none(); },
                [](std::size_t param) { return std::string(ParamTable[param].Key); });
        }
        // Counted inside the try, so that a UsageError from laying out the grid also reaches
        // Python as ValueError.
        rows = SweepGrid(settings).Rows();
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }

    SweepColumns columns;
    columns.seeded = !settings.init;
    columns.designPoints = settings.design.has_value();
    // One thread waits for the workers; each worker may hold RowsAheadPerJob finished records
    // that are not yet columns, each in a node of the queue (its links, rounded up).
    const std::uint64_t workers = std::min<std::uint64_t>(settings.jobs, rows);
    constexpr std::uint64_t kQueueNodeBytes = 64;
    const ResultSize size{
        .function = "sweep",
        .rows = rows,
        .bytesPerRow = SweepColumns::BytesPerRow(columns.designPoints),
        .threads = 1 + workers,
        .bytesPerThread =
            ThreadStackBytes() + RowsAheadPerJob * (sizeof(SweepRecord) + kQueueNodeBytes),
        .advice =
            "narrow the grid or the seeds, ask for fewer jobs, or let "
            "orlimar-sim sweep write the rows to a file"};
    // Comes before Reserve, so that a grid too large is refused with advice and not by a failed
    // allocation.
    size.CheckFits();
    try {
        columns.Reserve(rows);  // on this thread, as for a run
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            // The sink moves each record into the columns, so its strings are not copied. It runs
            // without the GIL, which Add allows for.
            RunSweepRecords(settings, stop, {},
                            [&](SweepRecord&& record) { columns.Add(std::move(record)); });
        });
        // Back on the calling thread with the GIL held, so Python objects can be made again. This
        // is inside the try because the conversions allocate.
        return MakeSweepColumns(std::move(columns));
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
}

// ---- analyze -----------------------------------------------------------------------------------

// One column of a sweep given as a mapping of columns (orlimar.sweep's result, a DataFrame), as a
// NumPy array of `dtype`.
py::array SweepColumnArgument(const py::handle& sweep, const std::string& name, const char* dtype) {
    // Looked up first so that a missing column gets a message naming the columns needed; a plain
    // lookup would end in a bare KeyError.
    if (!sweep.attr("__contains__")(py::str(name)).cast<bool>()) {
        throw py::value_error("sweep: has no column '" + name +
                              "' (a design sweep has point, k1 ... growth, status and the value)");
    }
    try {
        // asarray returns the caller's own array when it already has this type and converts it
        // otherwise, so the result may share memory with the caller and is only read.
        return py::module_::import("numpy").attr("asarray")(sweep[py::str(name)],
                                                            py::arg("dtype") = dtype);
    } catch (const py::error_already_set&) {
        // The Python error was taken out of the indicator when it was thrown, so it can be
        // replaced by this one without clearing anything.
        throw py::type_error("sweep['" + name + "']: not a column of " + dtype + " values");
    }
}

// The points of a sweep given as columns, gathered as the reader gathers a file's rows.
SweepPointValues PointsFromColumns(const py::handle& sweep, const std::string& value,
                                   Reduction reduction) {
    // Text statuses are fetched as objects, so their strings stay as they are whatever type the
    // mapping stores them in.
    const py::array points = SweepColumnArgument(sweep, "point", "int64");
    const py::array status = SweepColumnArgument(sweep, "status", "object");
    const py::array values = SweepColumnArgument(sweep, value, "float64");
    std::array<py::array, ParamCount> params;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        params[i] = SweepColumnArgument(sweep, std::string(ParamTable[i].Key), "float64");
    }
    const auto rows = points.size();
    std::vector<const py::array*> columns{&points, &status, &values};
    for (const py::array& column : params) {
        columns.push_back(&column);
    }
    for (const py::array* column : columns) {
        // The row loops below index without bounds checks, so every column must have as many
        // elements as `points`. The size alone is not enough: a 2 x 3 array also has 6 elements,
        // hence the test of the dimensions.
        if (column->ndim() != 1 || column->size() != rows) {
            throw py::value_error("sweep: the columns must be 1-D and of one length");
        }
    }
    // The view holds pointers and not a reference to its array. The temporary array_t is the same
    // array as `points`, because SweepColumnArgument has already made it int64, so `points` keeps
    // the memory alive. The type named here and the dtype requested above must stay the same; this
    // goes for the float64 columns too.
    const auto pointView = py::array_t<std::int64_t>(points).unchecked<1>();
    const auto valueView = py::array_t<double>(values).unchecked<1>();
    // The parameters are stored by column but handed to the reducer row by row, so they are first
    // copied into plain vectors.
    std::array<std::vector<double>, ParamCount> paramValues;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const auto view = py::array_t<double>(params[i]).unchecked<1>();
        for (py::ssize_t row = 0; row < rows; ++row) {
            paramValues[i].push_back(view(row));
        }
    }
    try {
        SweepPointReducer reducer("sweep", value, reduction);
        for (py::ssize_t row = 0; row < rows; ++row) {
            const std::string where = "sweep row " + std::to_string(row);
            // Tested while the number is still signed: the cast below would turn -1 into 2**64 -
            // 1, a plausible-looking point.
            if (pointView(row) < 1) {
                throw UsageError(where + ": point " + std::to_string(pointView(row)) +
                                 " is not a design point (a whole number from 1)");
            }
            std::array<double, ParamCount> rowParams{};
            for (std::size_t i = 0; i < ParamCount; ++i) {
                rowParams[i] = paramValues[i][static_cast<std::size_t>(row)];
            }
            // Each status is compared by its text, so any value whose str is not exactly "ok",
            // None included, marks the row as faulted.
            const bool ok = py::str(status[py::int_(row)]).cast<std::string>() == "ok";
            // Faulted rows are passed on too, marked by `ok`; whether they are refused or dropped
            // is settled later, in Analyze.
            reducer.Add(where, static_cast<std::uint64_t>(pointView(row)), rowParams, ok,
                        valueView(row));
        }
        return reducer.Finish();
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
}

// A column of Python str, with None where `present` says there is no text.
py::array TextColumn(const std::vector<std::string>& texts, const std::vector<bool>& present) {
    py::list items(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The two branches have different types, so both are converted to py::object to give the
        // conditional one type.
        items[i] = present[i] ? py::object(py::str(texts[i])) : py::object(py::none());
    }
    // With the dtype left open NumPy would choose a fixed-width text type for a list of strings;
    // "object" keeps each str, and None where there is no text.
    return py::module_::import("numpy").attr("array")(items, py::arg("dtype") = "object");
}

// Checks the options, reads the points from a file or from columns, works out how the design was
// made, and computes the indices on a worker. Both sources end in the same SweepPointValues, so
// everything after the reading is shared.
py::dict Analyze(const py::handle& sweep, const py::handle& value, const py::handle& reduce,
                 const py::handle& resamples, const py::handle& conf, const py::handle& seed,
                 const py::handle& faulted, const py::handle& method, const py::handle& levels,
                 const py::handle& ranges) {
    std::string valueName = "clusters";
    if (!value.is_none()) {
        if (!py::isinstance<py::str>(value)) {
            throw py::type_error("value: expected a column name, got " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        }
        valueName = value.cast<std::string>();
    }
    // Depends on the mean being the first choice in PointReductionRule; None also gives index 0.
    const Reduction reduceBy = ChoiceArgument("reduce", reduce, PointReductionRule, 0) == 0
                                   ? Reduction::Mean
                                   : Reduction::Median;
    // Refusing is the first choice and the default, so faulted runs are dropped only when the
    // caller asks for it.
    const bool refuseFaulted = ChoiceArgument("faulted", faulted, FaultedRule, 0) == 0;
    SensitivityOptions options;
    options.resamples = static_cast<std::uint64_t>(
        WholeOr("resamples", resamples, DefaultResamples, ResamplesRule));
    options.confidence = RealOr("conf", conf, DefaultConfidence, ConfidenceRule);
    options.seed = seed.is_none() ? ClockSeed() : SeedArgument("seed", seed);
    options.value = valueName;
    SensitivityRequest request;
    request.python = true;
    // Left unset when not given, so that ResolveSensitivityDesign can tell a missing method from a
    // chosen one. The cast needs the choices in SensitivityMethodRule to be in the order of the
    // enumerators of SensitivityMethod.
    if (!method.is_none()) {
        request.method = static_cast<SensitivityMethod>(
            ChoiceArgument("method", method, SensitivityMethodRule, 0));
    }
    if (!levels.is_none()) {
        request.levels = static_cast<int>(WholeArgument("levels", levels, MorrisLevelsRule));
    }
    if (!ranges.is_none()) {
        if (!py::hasattr(ranges, "items")) {
            throw py::type_error("ranges: expected a mapping of parameter names to (A, B), got " +
                                 std::string(py::str(py::type::of(ranges).attr("__name__"))));
        }
        for (const py::handle item : ranges.attr("items")()) {
            const auto pair = py::reinterpret_borrow<py::tuple>(item);
            const std::string key = py::str(pair[0]);
            const std::size_t param = ParamIndex(key);
            // ParamIndex answers ParamCount for an unknown name, which is one past the last valid
            // index and must not reach request.ranges.
            if (param == ParamCount) {
                throw py::value_error("ranges: '" + key + "' is not a parameter (" +
                                      ParamKeys(" or ") + ")");
            }
            const std::vector<double> bounds = AxisArgument("ranges['" + key + "']", pair[1]);
            // Equal bounds are refused along with reversed ones: (0.1, 0.4) passes, (0.4, 0.1) and
            // (0.2, 0.2) do not. The size is tested first, so that bounds[1] exists when it is
            // read.
            if (bounds.size() != 2 || !(bounds[0] < bounds[1])) {
                throw py::value_error("ranges['" + key + "']: expected (A, B) with A < B");
            }
            request.ranges[param] = std::pair{bounds[0], bounds[1]};
        }
    }

    // Stays empty for a mapping of columns, which has no sidecar; the design must then be settled
    // from the request and the points.
    std::optional<SweepDesignRecord> record;
    SweepPointValues points;
    // os.PathLike accepts any object with __fspath__, so a pathlib.Path works like a str.
    const bool isPath = py::isinstance<py::str>(sweep) ||
                        py::isinstance(sweep, py::module_::import("os").attr("PathLike"));
    try {
        // Paths are tried first because a str also has __getitem__ and __contains__ and would
        // otherwise be taken for a mapping of columns.
        if (isPath) {
            const std::string path = py::str(py::module_::import("os").attr("fspath")(sweep));
            options.source = path;
            // Read before the CSV is opened, so a problem with the record is reported before the
            // rows are gone through.
            record = ReadSweepDesignRecord(path);
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                throw UsageError(path + ": cannot be read");
            }
            points = ReadSweepPoints(in, path, valueName, reduceBy);
        } else if (py::hasattr(sweep, "__getitem__") && py::hasattr(sweep, "__contains__")) {
            // Used in messages where a file's name would stand, since columns have no name of
            // their own.
            options.source = "sweep";
            points = PointsFromColumns(sweep, valueName, reduceBy);
        } else {
            throw py::type_error(
                "sweep: expected a file name or a mapping of columns (orlimar.sweep's result), "
                "got " +
                std::string(py::str(py::type::of(sweep).attr("__name__"))));
        }
        const SensitivityDesign design =
            ResolveSensitivityDesign(record, request, points, options.source);
        // Done before the worker starts, so a sweep with faults fails without waiting for the
        // bootstrap.
        if (refuseFaulted) {
            RefuseFaulted(points, options.source, "faulted='drop'");
        }
        std::optional<SensitivityResult> result;
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            // The optional is filled on the worker. If the analysis threw or was interrupted,
            // RunInterruptibly throws, so the code after it can rely on a value being there.
            result = AnalyseSensitivity(design, points.points, options, stop);
        });
        const std::size_t count = result->estimates.size();
        std::vector<std::int64_t> n;
        std::vector<std::string> index;
        std::vector<std::string> parameter;
        std::vector<std::string> parameter2;
        std::vector<bool> hasParameter2;
        std::vector<double> estimate;
        std::vector<double> half;
        for (const SensitivityEstimate& e : result->estimates) {
            n.push_back(static_cast<std::int64_t>(e.n));
            index.emplace_back(SensitivityIndexName(e.index));
            parameter.emplace_back(ParamTable[e.parameter].Key);
            // The text put in for a missing second parameter does not reach the caller:
            // hasParameter2 is false for that row, and TextColumn gives None.
            parameter2.emplace_back(e.parameter2 ? ParamTable[*e.parameter2].Key : "");
            hasParameter2.push_back(e.parameter2.has_value());
            estimate.push_back(e.estimate);
            // An estimate without a half-width gets NaN, which keeps the column float64.
            half.push_back(e.conf ? *e.conf : std::nan(""));
        }
        const auto rows = static_cast<py::ssize_t>(count);
        py::dict table;
        table["n"] = OwningArray(std::move(n), {rows});
        table["index"] = TextColumn(index, std::vector<bool>(count, true));
        table["parameter"] = TextColumn(parameter, std::vector<bool>(count, true));
        table["parameter2"] = TextColumn(parameter2, hasParameter2);
        table["estimate"] = OwningArray(std::move(estimate), {rows});
        table["conf"] = OwningArray(std::move(half), {rows});
        return table;
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
}

// ---- scan --------------------------------------------------------------------------------------

// A summary column as reading the CSV would type it: whole numbers while every cell is one, reals
// once a cell is not. Taken from the cells the CSV writes, so that every summary column the sweep
// has comes through with its own name.
class SummaryColumn {
  public:
    // Only the integers get room in advance. A column that turns to reals allocates then, at the
    // size it has reached.
    void Reserve(std::size_t rows) { integers_.reserve(rows); }

    void Add(std::string_view cell) {
        std::int64_t integer = 0;
        const char* end = cell.data() + cell.size();
        // A non-empty reals_ is what marks the column as switched; from then on integers are not
        // tried again, so at most one of the two vectors holds values.
        if (reals_.empty()) {
            const auto [ptr, error] = std::from_chars(cell.data(), end, integer);
            // The whole cell must be used up: "2.5" parses as 2 and stops at the point, so it is
            // not an integer. A number too large for 64 bits reports an error and also goes on to
            // the reals.
            if (error == std::errc() && ptr == end) {
                integers_.push_back(integer);
                return;
            }
            // Carries the earlier values over, so no row is lost: the cells 3, 4, 2.5 are held as
            // integers 3 and 4, then become 3.0, 4.0 and 2.5. If the first cell is already a real
            // nothing is copied, and the push_back at the end of this call marks the switch.
            reals_.assign(integers_.begin(), integers_.end());
            GiveBack(integers_);
        }
        double real = 0.0;
        std::from_chars(cell.data(), end, real);
        reals_.push_back(real);
    }

    // Moves the values out, so it is to be called once, after the last Add. A column with no rows
    // comes out as int64.
    py::array Finish() {
        if (reals_.empty()) {
            const auto rows = static_cast<py::ssize_t>(integers_.size());
            return OwningArray(std::move(integers_), {rows});
        }
        const auto rows = static_cast<py::ssize_t>(reals_.size());
        return OwningArray(std::move(reals_), {rows});
    }

  private:
    std::vector<std::int64_t> integers_;
    std::vector<double> reals_;
};

// The columns of a scan as they are collected, in the CSV's order.
struct ScanColumns {
    std::array<std::vector<double>, ParamCount> params;
    std::vector<std::optional<std::uint64_t>> seeds;
    std::vector<std::uint32_t> statuses;
    std::vector<std::string> statusTexts;
    std::vector<std::optional<std::int64_t>> settled;
    std::vector<std::optional<std::int64_t>> periods;
    std::vector<std::int64_t> phases;
    // Sized from the names the CSV uses, so a summary column added there gets a place here without
    // a change to this struct.
    std::vector<SummaryColumn> summary = std::vector<SummaryColumn>(SummaryColumnNames().size());
    std::array<std::vector<double>, CellCount> shares;

    // What a row takes, as for a sweep.
    static std::uint64_t BytesPerRow() {
        // With four summary columns and 16-byte optionals a row is 40 + 48 + 4 + 8 + 32 + 192 =
        // 324 bytes, plus 8 for the conversion: 332.
        return ParamCount * sizeof(double) + 3 * sizeof(std::optional<std::int64_t>) +
               sizeof(std::uint32_t) + sizeof(std::int64_t) +
               SummaryColumnNames().size() * sizeof(double) + CellCount * sizeof(double) +
               sizeof(std::int64_t);
    }

    void Reserve(std::uint64_t rows) {
        const auto count = static_cast<std::size_t>(rows);
        for (auto& values : params) {
            values.reserve(count);
        }
        seeds.reserve(count);
        statuses.reserve(count);
        settled.reserve(count);
        periods.reserve(count);
        phases.reserve(count);
        for (auto& column : summary) {
            column.Reserve(count);
        }
        for (auto& values : shares) {
            values.reserve(count);
        }
    }

    // One value of the scanned parameter can give several rows, one per state; its parameters,
    // seed, status and settlement are repeated on each of them.
    void Add(const ScanPoint& point) {
        const auto text = std::find(statusTexts.begin(), statusTexts.end(), point.status);
        // Taken before the text is added, when the distance to the end is the index a new text
        // will get. It is looked up once and then used for every row of the point.
        const auto status = static_cast<std::uint32_t>(text - statusTexts.begin());
        if (text == statusTexts.end()) {
            statusTexts.push_back(point.status);
        }
        for (std::size_t row = 0; row < point.states.size(); ++row) {
            for (std::size_t i = 0; i < params.size(); ++i) {
                params[i].push_back(point.params[i]);
            }
            seeds.push_back(point.seed);
            statuses.push_back(status);
            settled.push_back(point.settled ? std::optional(point.settled->step) : std::nullopt);
            periods.push_back(point.settled ? std::optional(point.settled->period) : std::nullopt);
            // The rows are numbered on from firstPhase: ten states starting at 991 get the phases
            // 991 to 1000.
            phases.push_back(point.firstPhase + static_cast<std::int64_t>(row));
            const Shares& state = point.states[row];
            std::string cells;
            // The summary goes through the text the CSV would hold and back, so that the numbers
            // and their types match it. `parts` are views into `cells`, which therefore has to
            // outlive them, and at() throws if there are fewer cells than columns.
            AppendSummary(cells, Summarise(state));
            const std::vector<std::string_view> parts = Split(cells, ',');
            for (std::size_t i = 0; i < summary.size(); ++i) {
                summary[i].Add(parts.at(i));
            }
            for (std::size_t i = 0; i < shares.size(); ++i) {
                shares[i].push_back(state[i]);
            }
        }
    }
};

// The seed column as reading the CSV would type it: integers when every row has one (as a sweep's),
// otherwise reals with NaN where a run did not start from the seed.
py::array ScanSeedColumn(std::vector<std::optional<std::uint64_t>>&& seeds) {
    const auto rows = static_cast<py::ssize_t>(seeds.size());
    if (std::all_of(seeds.begin(), seeds.end(), [](const auto& seed) { return seed; })) {
        std::vector<std::uint64_t> all;
        all.reserve(seeds.size());
        for (const auto& seed : seeds) {
            all.push_back(*seed);
        }
        GiveBack(seeds);
        // With no gaps, the choice between int64 and uint64 is left to SeedColumn, so a scan and a
        // sweep type their seeds alike.
        return SeedColumn(std::move(all), rows, true);
    }
    std::vector<double> reals;
    reals.reserve(seeds.size());
    for (const auto& seed : seeds) {
        // As reals, seeds keep their exact value up to 2**53 only; larger ones are rounded to the
        // nearest double.
        reals.push_back(seed ? static_cast<double>(*seed) : std::nan(""));
    }
    GiveBack(seeds);
    return OwningArray(std::move(reals), {rows});
}

// Works like MakeSweepColumns: one name for each column, in the order of ScanColumnNames, with the
// vectors consumed on the way.
py::dict MakeScanColumns(ScanColumns&& columns) {
    // Taken from `phases`, which gets one element per row, before it is moved from below.
    const auto rows = static_cast<py::ssize_t>(columns.phases.size());
    const std::vector<std::string> names = ScanColumnNames();
    py::dict result;
    std::size_t name = 0;
    for (auto& values : columns.params) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    result[py::str(names.at(name++))] = ScanSeedColumn(std::move(columns.seeds));
    result[py::str(names.at(name++))] =
        StatusColumn(std::move(columns.statuses), columns.statusTexts);
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.settled));
    result[py::str(names.at(name++))] = OptionalIntegerColumn(std::move(columns.periods));
    result[py::str(names.at(name++))] = OwningArray(std::move(columns.phases), {rows});
    for (SummaryColumn& column : columns.summary) {
        result[py::str(names.at(name++))] = column.Finish();
    }
    for (auto& values : columns.shares) {
        result[py::str(names.at(name++))] = OwningArray(std::move(values), {rows});
    }
    return result;
}

// The seed of scan() when none is given.
constexpr std::uint64_t kDefaultScanSeed = 1;

// Finds the one parameter given as a sequence, fixes the others, weighs the result as if every run
// gave its full tail, and collects the points on a worker.
py::dict Scan(const py::handle& k1, const py::handle& k2, const py::handle& alpha,
              const py::handle& beta, const py::handle& growth, const py::handle& seed,
              const py::handle& init, const py::handle& steps, const py::handle& tail,
              const py::handle& continuationFlag, const py::handle& downFlag,
              const py::handle& jobs) {
    const ParamArguments arguments{k1, k2, alpha, beta, growth};
    ScanSettings settings;
    std::optional<std::size_t> scanned;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string name(ParamTable[i].Key);
        const py::handle value = arguments[i];
        // A sequence of one value still counts as the scanned parameter, while a 0-D array counts
        // as a number. A str is left out here so that RealArgument refuses it as a wrong type.
        const bool many = !value.is_none() && !py::isinstance<py::str>(value) &&
                          py::hasattr(value, "__iter__") &&
                          !(py::isinstance<py::array>(value) &&
                            py::reinterpret_borrow<py::array>(value).ndim() == 0);
        if (!many) {
            // The table holds a pointer to the member, so the loop can set each field of the
            // parameters without naming it.
            settings.params.*ParamTable[i].Member =
                value.is_none() ? ParamTable[i].Design : RealArgument(name, value);
            continue;
        }
        // `scanned` still holds the first sequence found, so the message names both, for example
        // "k1 and alpha: a scan follows one parameter".
        if (scanned) {
            throw py::value_error(std::string(ParamTable[*scanned].Key) + " and " + name +
                                  ": a scan follows one parameter; give the others single values");
        }
        scanned = i;
        settings.values = AxisArgument(name, value);
    }
    if (!scanned) {
        throw py::value_error(
            "scan: give the parameter to scan a sequence of values, for example k1=numpy.arange("
            "0.05, 1, 0.01)");
    }
    settings.param = *scanned;
    settings.steps = WholeOr("steps", steps, DefaultSteps, StepsRule);
    settings.tail = WholeOr("tail", tail, DefaultScanTail, ScanTailRule);
    if (!init.is_none()) {
        if (!seed.is_none()) {
            throw py::value_error("seed: cannot be given together with init");
        }
        settings.start.shares = SharesArgument("init", init);
    } else {
        // Unlike run(), which takes a seed from the clock, a scan without one uses a fixed seed,
        // so repeated calls start from the same setup.
        settings.start.seed = seed.is_none() ? kDefaultScanSeed : SeedArgument("seed", seed);
    }
    settings.continuation = FlagArgument("continuation", continuationFlag);
    settings.down = FlagArgument("down", downFlag);
    // The direction matters only when each value starts from the one before it; otherwise the
    // option would have no effect, so it is refused instead of ignored.
    if (settings.down && !settings.continuation) {
        throw py::value_error("down: walks a continued scan backwards; needs continuation=True");
    }
    settings.jobs = jobs.is_none() ? DefaultJobs()
                                   : static_cast<unsigned>(WholeArgument("jobs", jobs, JobsRule));

    // The rows are known only once the runs are: weighed as if no run settled, each giving its
    // tail. A run that settles gives one row per state of its cycle instead.
    const std::uint64_t points = settings.Points();
    const auto tailRows = static_cast<std::uint64_t>(settings.tail);
    // Asks the settings for the number of workers instead of using jobs directly, and counts no
    // more of them than there are values.
    const std::uint64_t workers = std::min<std::uint64_t>(settings.Workers(), points);
    constexpr std::uint64_t kQueueNodeBytes = 64;
    // Scanning 95 values with tail=100 is weighed as 95 * 100 = 9500 rows, about 3.15 MB at 332
    // bytes each. Each worker also counts for the finished points it may hold, each with up to a
    // full tail of states.
    const ResultSize size{
        .function = "scan",
        .rows = points * tailRows,  // at most 10^6 values times 10^4
        .bytesPerRow = ScanColumns::BytesPerRow(),
        .threads = 1 + workers,
        .bytesPerThread = ThreadStackBytes() +
                          ScanPointsAheadPerJob *
                              (sizeof(ScanPoint) + tailRows * sizeof(Shares) + kQueueNodeBytes),
        .advice =
            "scan fewer values, ask for a shorter tail, or let orlimar-sim scan write the rows "
            "to a file"};
    size.CheckFits();
    try {
        // Declared inside the try, so that unwinding frees the columns before the handler
        // allocates its message.
        ScanColumns columns;
        // Runs that settle usually need less; OwningArray gives the unused room back when the
        // arrays are made.
        columns.Reserve(size.rows);  // as weighed: room for a tail from every value
        RunInterruptibly([&](const std::atomic<bool>& stop) {
            RunScanPoints(settings, {}, stop, {}, [&](ScanPoint&& point) { columns.Add(point); });
        });
        return MakeScanColumns(std::move(columns));
    } catch (const std::bad_alloc&) {
        size.RaiseOutOfMemory();
    }
}

// "k1=0.2, k2=1.0, alpha=0.3, beta=0.05, growth=2.0": the parameters' defaults for a signature.
std::string ParamDefaults() {
    // Uses each parameter's own text, so the signature shows the default as the table writes it
    // and not as a double would be formatted.
    std::string text;
    for (const ParamInfo& param : ParamTable) {
        text += text.empty() ? "" : ", ";
        text += std::string(param.Key) + "=" + std::string(param.DesignText);
    }
    return text;
}

// The signature line of run(); None in the call stands for the default shown.
std::string RunSignature() {
    // Written by hand because the registered defaults are None: a signature made by pybind11 would
    // show that and not the values that None stands for.
    return "run(" + ParamDefaults() +
           ", *, seed=None, init=None, steps=" + std::to_string(DefaultSteps) +
           ", every=" + std::to_string(DefaultEvery) + ", detail=False) -> RunResult";
}

std::string SweepSignature() {
    // The last seed is included in SeedRange but excluded by Python's range, hence the + 1: {1,
    // 20} is shown as range(1, 21).
    return "sweep(" + ParamDefaults() + ", *, seeds=range(" + std::to_string(kDefaultSeeds.first) +
           ", " + std::to_string(kDefaultSeeds.last + 1) +
           "), init=None, steps=" + std::to_string(DefaultSteps) +
           ", jobs=None, design=None) -> dict[str, numpy.ndarray]";
}

std::string AnalyzeSignature() {
    // ShortestRoundTrip avoids the six fixed decimals of std::to_string, which would show 0.95 as
    // 0.950000. The quoted defaults are plain text here and have to be kept in step with the first
    // choices of their rules.
    return "analyze(sweep, *, value='clusters', reduce='mean', resamples=" +
           std::to_string(DefaultResamples) + ", conf=" + ShortestRoundTrip(DefaultConfidence) +
           ", seed=None, faulted='refuse', method=None, levels=None, ranges=None) "
           "-> dict[str, numpy.ndarray]";
}

// The literal starts with two line breaks, which separate the text from the signature line put in
// front of it when the module is defined; the other docstrings do the same.
constexpr const char* kAnalyzeDoc =
    R"(

Sensitivity indices of a design sweep, as `orlimar-sim analyze` computes them: Sobol indices (S1,
ST and S2) from the runs of a saltelli design, or Morris elementary effects (mu, mu_star, sigma)
from those of a morris design, with bootstrap confidence half-widths.

`sweep` is a sweep CSV's file name (its sidecar says how the design was made) or a mapping of
columns with point, k1 ... growth, status and the value column: orlimar.sweep(design=...)'s
result, or a DataFrame. `value` names the column to analyse; the rows of one point (its seeds) are
reduced by their `reduce` ("mean" or "median"). A design without a record -- columns, or a design
made elsewhere -- needs `method` ("sobol" or "morris"); morris also `ranges` ({"k1": (A, B), ...}:
the parameters and their ranges) and `levels` (default 4).

A faulted run (status not "ok") or a value that is not finite raises ValueError unless `faulted`
is "drop", which leaves out every Saltelli base point or Morris trajectory holding one. `resamples`
bootstrap resamples of the base points or trajectories give half-widths at level `conf`; `seed`
repeats them (None: a seed from the clock).

Returns a dict of NumPy columns, the table `orlimar-sim analyze --out` writes: n (the base points
or trajectories used: the indices also from the first N/8, N/4 and N/2, the full N last), index
("S1", "ST", "S2", "mu", "mu_star", "sigma"), parameter, parameter2 (S2's second parameter, else
None), estimate, conf (NaN for mu and sigma). Raises ValueError or TypeError naming a bad argument
or the bad part of the sweep, KeyboardInterrupt on Ctrl-C.)";

std::string ScanSignature() {
    // The seed shown is kDefaultScanSeed, the constant Scan falls back on, so changing it changes
    // the help text with it.
    return "scan(" + ParamDefaults() + ", *, seed=" + std::to_string(kDefaultScanSeed) +
           ", init=None, steps=" + std::to_string(DefaultSteps) +
           ", tail=" + std::to_string(DefaultScanTail) +
           ", continuation=False, down=False, jobs=None) -> dict[str, numpy.ndarray]";
}

constexpr const char* kRunDoc =
    R"(

One run of the model, the same numbers as `orlimar-sim run` with the same arguments.

The populations start from a random setup drawn with `seed` (an integer from 0 to 2**64 - 1; None
takes one from the clock, found afterwards in `result.seed`), or from `init`: 24 shares (any
sequence or array) or "uniform" (1/24 each). Rows are taken at step 0, at every multiple of `every`
and after the last step. With `detail`, each row also holds the cells' attraction, repulsion,
potential and colour.

Returns a RunResult: `steps` (int64, one per row), `populations` (float64, rows x 24) and with
`detail` `attraction`, `repulsion`, `potential` (float64) and `colors` (int32), each rows x 24;
`settled` and `period` say where the populations began to repeat, or are None.

Raises FloatingPointFault when a step faults (its `step` and the rows before it in `result`),
ValueError or TypeError naming a bad argument, MemoryError when the rows cannot fit in memory (as
a rule before the first step), KeyboardInterrupt on Ctrl-C. The model runs without the GIL.)";

// The column list in this text is written out by hand; the names returned come from
// SweepColumnNames, so a change there needs one here.
constexpr const char* kSweepDoc =
    R"(

The model over a grid of parameters and seeds, one row per run, as `orlimar-sim sweep` computes it.

Each parameter takes a number or a sequence or 1-D array of numbers; the grid is every combination,
k1 outermost, then k2, alpha, beta, growth, and the seed innermost. `seeds` is an integer or a range
with step 1. `init` (24 shares or "uniform") starts every run from those shares instead of a seeded
setup; `seeds` must then be left at its default. `jobs` worker threads run the grid (None: one per
core); the rows come out in grid order whatever their number.

`design` runs the points of a sampling design instead of a grid, once per seed: a mapping of
parameter names to equal-length columns, or a 2-D array whose five columns are k1, k2, alpha, beta
and growth. The parameters it sets must be left at their defaults, the others take one value each,
and the result starts with a `point` column (the design row, from 1), as `orlimar-sim sweep
--design` writes it.

Returns a dict of NumPy columns with the names and order of the sweep's CSV, so that
pandas.DataFrame(result) is the table the CSV holds: k1, k2, alpha, beta, growth, seed, status
("ok" or the fault's message), steps (steps completed), sum, max, peaks (cells larger than both
neighbours), clusters (the peaks holding at least 1e-3 of the largest share), settled, period
(where the run began to repeat itself; NaN when it did not), p0 ... p23 (the shares after the
last completed step). A run that faults is a row, not an exception.

Raises ValueError or TypeError naming a bad argument, MemoryError when the rows cannot fit in
memory (as a rule before the first run), KeyboardInterrupt on Ctrl-C (the sweep stops within a
fraction of a second). The model runs without the GIL.)";

constexpr const char* kScanDoc =
    R"(

The model along one parameter, each value's attractor taken exactly, as `orlimar-sim scan`
computes it.

Exactly one parameter takes a sequence or 1-D array of values: the one scanned; the others take a
number each. Every value is run for `steps` steps from the setup drawn with `seed` (or from `init`:
24 shares or "uniform"). A run that settles gives the states of its cycle, one row per phase (phase
p is the state after step settled - period + 1 + p); one that does not gives its last `tail` states
(phase is then the step); one that faults gives one row with the fault's message as status.

With `continuation`, each value starts from the previous value's final state instead (the value
after a fault starts afresh), walking the values in the order given, or from last to first with
`down`; such a scan runs on one thread. Otherwise `jobs` worker threads run the values (None: one
per core); the rows come out in the same order whatever their number.

Returns a dict of NumPy columns with the names and order of the scan's CSV, so that
pandas.DataFrame(result) is the table the CSV holds: k1, k2, alpha, beta, growth, seed (NaN for a
run that did not start from it), status, settled, period (NaN when the run did not settle), phase,
sum, max, peaks, clusters, p0 ... p23.

Raises ValueError or TypeError naming a bad argument, MemoryError when the rows cannot fit in
memory (weighed before the first run as if every value gave `tail` rows), KeyboardInterrupt on
Ctrl-C. The model runs without the GIL.)";

}  // namespace
}  // namespace orlimar::python

// Runs once, when Python first imports the module. The exception type and the RunResult class are
// set up here because RaiseFault and the return of Run depend on both; the four functions are
// registered last.
PYBIND11_MODULE(orlimar, module) {
    using namespace orlimar::python;
    module.doc() =
        "Orlimar's Model: population clusters on a ring of 24 cells.\n\n"
        "run() gives one run's rows as NumPy arrays, sweep() a grid of runs and scan() the "
        "attractors along one parameter as NumPy columns; the numbers are bit for bit those of "
        "orlimar-sim.";

    // The new type derives from ArithmeticError, so callers can catch it as that too. The call
    // returns a new reference, or null with a Python error set, which is passed on below.
    const py::object fault = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "orlimar.FloatingPointFault",
        "A step of the model faulted. str(error) is the model's message, `step` the step that "
        "faulted (0: the setup), `result` a RunResult with the rows before it.",
        PyExc_ArithmeticError, nullptr));
    if (!fault) {
        throw py::error_already_set();
    }
    // RaiseFault finds the type through this attribute, so the name here and the one there belong
    // together.
    module.attr("FloatingPointFault") = fault;

    // The setting lasts as long as this object lives, so it must be declared before the functions
    // are defined and stay in scope until the last of them. Without it pybind11 would put its own
    // signature above the handwritten one.
    py::options options;
    options.disable_function_signatures();

    // No constructor is registered, so Python code receives these objects but cannot create them.
    // The fields are read-only as attributes; the arrays behind them can still be written to.
    py::class_<RunResult>(module, "RunResult", "The rows of one run; each array owns its memory.")
        .def_readonly("seed", &RunResult::seed,
                      "The seed of the random setup, or None when the run started from init.")
        .def_readonly("settled", &RunResult::settled,
                      "The first step whose populations repeat an earlier step's bit for bit, or "
                      "None when the run did not settle.")
        .def_readonly("period", &RunResult::period,
                      "The length of the cycle the run settled into, or None.")
        .def_readonly("steps", &RunResult::steps, "The step of each row (int64).")
        .def_readonly("populations", &RunResult::populations,
                      "Each cell's population after that step (float64, rows x 24).")
        .def_readonly("attraction", &RunResult::attraction,
                      "Each cell's attraction (float64, rows x 24); None without detail.")
        .def_readonly("repulsion", &RunResult::repulsion,
                      "Each cell's repulsion (float64, rows x 24); None without detail.")
        .def_readonly("potential", &RunResult::potential,
                      "Each cell's potential (float64, rows x 24); None without detail.")
        .def_readonly("colors", &RunResult::colors,
                      "Each cell's colour value (int32, rows x 24); None without detail.")
        .def("__repr__", [](const RunResult& result) {
            // Gives, for example, "<orlimar.RunResult: 101 rows, seed 7>", or "seed None" for a
            // run started from init.
            return "<orlimar.RunResult: " + std::to_string(py::len(result.steps)) + " rows, seed " +
                   std::string(py::repr(result.seed)) + ">";
        });

    // Every default is None, so that a value given is told from one left out; the docstrings'
    // signatures show what None stands for.
    static const std::string runDoc = RunSignature() + kRunDoc;
    static const std::string sweepDoc = SweepSignature() + kSweepDoc;
    static const std::string analyzeDoc = AnalyzeSignature() + kAnalyzeDoc;
    static const std::string scanDoc = ScanSignature() + kScanDoc;
    // The parameters may be given by position; everything after kw_only must be named. `detail`
    // has False as its default, because FlagArgument does not accept None.
    module.def("run", &Run, runDoc.c_str(), py::arg("k1") = py::none(), py::arg("k2") = py::none(),
               py::arg("alpha") = py::none(), py::arg("beta") = py::none(),
               py::arg("growth") = py::none(), py::kw_only(), py::arg("seed") = py::none(),
               py::arg("init") = py::none(), py::arg("steps") = py::none(),
               py::arg("every") = py::none(), py::arg("detail") = false);
    // `seeds` being None is what lets Sweep tell "not given" from given seeds when `init` is there
    // too.
    module.def("sweep", &Sweep, sweepDoc.c_str(), py::arg("k1") = py::none(),
               py::arg("k2") = py::none(), py::arg("alpha") = py::none(),
               py::arg("beta") = py::none(), py::arg("growth") = py::none(), py::kw_only(),
               py::arg("seeds") = py::none(), py::arg("init") = py::none(),
               py::arg("steps") = py::none(), py::arg("jobs") = py::none(),
               py::arg("design") = py::none());
    // `sweep` is the one argument without a default, so leaving it out is a TypeError raised
    // before Analyze is entered.
    module.def("analyze", &Analyze, analyzeDoc.c_str(), py::arg("sweep"), py::kw_only(),
               py::arg("value") = py::none(), py::arg("reduce") = py::none(),
               py::arg("resamples") = py::none(), py::arg("conf") = py::none(),
               py::arg("seed") = py::none(), py::arg("faulted") = py::none(),
               py::arg("method") = py::none(), py::arg("levels") = py::none(),
               py::arg("ranges") = py::none());
    // The two flags default to False for the same reason as `detail`. The order of the names must
    // match the order of Scan's parameters: they are all handles, so a mix-up would compile.
    module.def(
        "scan", &Scan, scanDoc.c_str(), py::arg("k1") = py::none(), py::arg("k2") = py::none(),
        py::arg("alpha") = py::none(), py::arg("beta") = py::none(), py::arg("growth") = py::none(),
        py::kw_only(), py::arg("seed") = py::none(), py::arg("init") = py::none(),
        py::arg("steps") = py::none(), py::arg("tail") = py::none(),
        py::arg("continuation") = false, py::arg("down") = false, py::arg("jobs") = py::none());
}

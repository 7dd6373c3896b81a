/*
 * Exposes the check of a results file to Python as a function and a read-only result class. The
 * Python arguments are turned into a request first, then the check runs under a stop flag and
 * leaves its result in a local variable. Back in the calling function the verdict decides the
 * outcome: an exception for an unreadable file or an interruption, an object for a match or a
 * mismatch.
 */
#include "python/verify.h"

#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <string>

#include "commands/verify.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/python_host.h"
#include "runner/argument_rules.h"

namespace py = pybind11;

namespace orlimar::python {
namespace {

constexpr const char* kVerifyDoc =
    R"(verify(path, *, rows=None, jobs=None) -> VerifyResult

Re-runs rows of a CSV that orlimar-sim run, sweep, scan or basins wrote (or orlimar-sim merge put
together) from the settings its sidecar, PATH.json, recorded, and checks them bit for bit, as
`orlimar-sim verify` does: the same checks, verdicts and messages.

`rows` rows are chosen at random (None: every row); a scan's or a census's point holding a chosen
row is re-run whole, a continued scan as a chain from its first value, and a refined scan's
boundaries are bisected again. The file must also have the SHA-256 its sidecar recorded. `jobs`
worker threads re-run a sweep, a scan or a census (None: one per core).

Returns a VerifyResult: `ok` is True when everything matches; `message` is the command's line
("PATH: 3 of 40 rows re-run, all match", "PATH: row 5 does not match: p23 is ... in the file,
... re-run"); a mismatch that names a line gives its `file`, `line` and `column`.

Raises ValueError with the command's message when the file, its sidecar or a scan's boundaries
file cannot be read (missing, not a regular file, not a sidecar), TypeError or ValueError naming a
bad argument, KeyboardInterrupt on Ctrl-C. The model runs without the GIL.)";

// The file name as the file system has it: a str or an os.PathLike (bytes too).
std::string PathArgument(const py::handle& path) {
    // os.fspath does the type check: anything but a str, bytes or os.PathLike raises TypeError
    // there, which passes through to the caller as it is.
    const py::object name = py::module_::import("os").attr("fspath")(path);
    // A bytes path keeps its bytes unchanged; a str reaches the request as UTF-8.
    if (py::isinstance<py::bytes>(name)) {
        return std::string(py::bytes(name));
    }
    return std::string(py::str(name));
}

// All three arguments are converted before the run begins, so a bad one raises before any row is
// re-run. With `rows` None, request.rows keeps its default.
VerifyResult Verify(const py::handle& path, const py::handle& rows, const py::handle& jobs) {
    VerifyRequest request;
    request.file = PathArgument(path);
    if (!rows.is_none()) {
        request.rows = static_cast<std::uint64_t>(WholeArgument("rows", rows, VerifyRowsRule));
    }
    request.jobs = JobsArgument(jobs);
    // Filled inside the callback and read after it. If RunInterruptibly throws, the switch below
    // is not reached, so the dereference there relies on the callback having run to its end.
    std::optional<VerifyResult> result;
    RunInterruptibly([&](const std::atomic<bool>& stop) {
        PythonHost host(stop);
        result = RunVerify(request, host);
    });
    // A mismatch is an answer, not an error: it is returned like a match, and the caller tells
    // them apart by `ok`.
    switch (result->verdict) {
        case VerifyVerdict::Unreadable:
            throw py::value_error(result->message);
        case VerifyVerdict::Stopped:
            // error_already_set takes over the Python error that is current when it is built, so
            // KeyboardInterrupt must be set before the throw.
            PyErr_SetNone(PyExc_KeyboardInterrupt);
            throw py::error_already_set();
        case VerifyVerdict::Match:
        case VerifyVerdict::Mismatch:
            break;
    }
    return *result;
}

// The C++ result marks a missing file or column by an empty text; Python gets None instead,
// through the optional conversion of pybind11/stl.h.
std::optional<std::string> UnlessEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

void DefineVerify(py::module_& module) {
    py::class_<VerifyResult>(module, "VerifyResult", "The verdict of orlimar.verify.")
        .def_property_readonly(
            "ok", [](const VerifyResult& r) { return r.verdict == VerifyVerdict::Match; },
            "True when every row re-run matches and the file has its recorded SHA-256.")
        .def_readonly("message", &VerifyResult::message,
                      "The verdict on one line, as orlimar-sim verify prints it (without "
                      "'orlimar-sim: ').")
        .def_property_readonly(
            "file", [](const VerifyResult& r) { return UnlessEmpty(r.file); },
            "The file whose line does not match (the CSV, or a scan's boundaries file), or None.")
        .def_readonly("line", &VerifyResult::line,
                      "That line: 0 the header, 1 the first row; None when the mismatch is of the "
                      "file as a whole (its rows, its SHA-256) or there is none.")
        .def_property_readonly(
            "column", [](const VerifyResult& r) { return UnlessEmpty(r.column); },
            "The first column of that line that differs, or None (a line missing, a row that "
            "does not fit).")
        .def_readonly("rows", &VerifyResult::fileRows, "The CSV's rows after its header.")
        .def_property_readonly(
            "rerun",
            [](const VerifyResult& r) {
                // The count is passed on for a match alone, so a mismatch cannot be read as so
                // many rows verified.
                return r.verdict == VerifyVerdict::Match ? std::optional(r.rerun) : std::nullopt;
            },
            "The rows re-run and compared when everything matches, else None.")
        .def("__repr__",
             [](const VerifyResult& r) { return "<orlimar.VerifyResult: " + r.message + ">"; });
    // kw_only comes after `path`, so `rows` and `jobs` are accepted by keyword only.
    module.def("verify", &Verify, kVerifyDoc, py::arg("path"), py::kw_only(),
               py::arg("rows") = py::none(), py::arg("jobs") = py::none());
}

}  // namespace orlimar::python

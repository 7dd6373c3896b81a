#pragma once
// The module's arguments read from Python objects: reals, flags, integers, seeds, shares, sweep
// axes and the five parameters, each named in its message as the caller named it. A wrong type
// raises TypeError, a wrong value ValueError; the rules an argument shares with orlimar-sim's
// options (runner/argument_rules.h) are checked by the same CheckArgument the command line calls.

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_params.h"
#include "runner/argument_rules.h"
#include "runner/run.h"
#include "runner/settings.h"
#include "store/input_text.h"

namespace py = pybind11;

namespace orlimar::python {

// A Python bool, which would otherwise pass as the integer 1 or 0.
bool IsBool(const py::handle& value);

// A finite real: a Python or NumPy number, never a string or a bool.
double RealArgument(const std::string& name, const py::handle& value);

// True or False, also as a NumPy bool.
bool FlagArgument(const std::string& name, const py::handle& value);

// An integer (anything operator.index accepts except a bool) as a Python int.
py::int_ IntegerArgument(const std::string& name, const py::handle& value);

// A seed: an integer from 0 to 2**64 - 1.
std::uint64_t SeedArgument(const std::string& name, const py::handle& value);

// 24 finite shares (negative ones too, as the model's states hold them), or "uniform" for 1/24
// each.
Shares SharesArgument(const std::string& name, const py::handle& value);

// A run's perturbations: None, or a sequence of (step, cell, value); their ranges are the run's
// rule (CheckRunRequest).
std::vector<Perturbation> PerturbationsArgument(const std::string& name, const py::handle& value);

// The values of one sweep axis: a number, or a non-empty sequence or 1-D array of numbers.
std::vector<double> AxisArgument(const std::string& name, const py::handle& value);

// The five parameters' arguments in ParamTable's order; None stands for the design value.
using ParamArguments = std::array<py::handle, ParamCount>;

ModelParams ParamsArgument(const ParamArguments& arguments);

// A rule's check (argument_rules.h), its UsageError raised as ValueError.
template <class Check>
auto Checked(Check&& check) {
    try {
        return check();
    } catch (const UsageError& error) {
        throw py::value_error(error.what());
    }
}

// An integer whose rule is checked later, as given (GivenWhole, settings.h).
GivenWhole GivenWholeArgument(const std::string& name, const py::handle& value);

// An integer argument that obeys `rule`, or `fallback` for None.
std::int64_t WholeArgument(const std::string& name, const py::handle& value, const WholeRule& rule);
std::int64_t WholeOr(const std::string& name, const py::handle& value, std::int64_t fallback,
                     const WholeRule& rule);

// Worker threads: an integer JobsRule allows, or DefaultJobs() (workers.h) for None.
unsigned JobsArgument(const py::handle& value);

// A real argument that obeys `rule`, or `fallback` for None.
double RealOr(const std::string& name, const py::handle& value, double fallback,
              const OpenIntervalRule& rule);

// A text argument: the index of one of the rule's choices, or `fallback` for None.
std::size_t ChoiceArgument(const std::string& name, const py::handle& value, const ChoiceRule& rule,
                           std::size_t fallback);

// For the signature line that starts each function's docstring: "k1=0.2, k2=1.0, alpha=0.3,
// beta=0.05, growth=2.0", the parameters' defaults; period_tol's default.
std::string ParamDefaults();
std::string PeriodTolText();

}  // namespace orlimar::python

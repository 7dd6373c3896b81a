/*
 * Converts Python arguments to C++ values and raises TypeError or ValueError with the argument's
 * name in the message. Two basic readers, RealArgument for finite reals and IntegerArgument for
 * integers, sit under the readers for seeds, shares, perturbations, axes and parameters. Numbers
 * and words with a limited range are then passed to a rule through CheckArgument, wrapped in
 * Checked. The readers with a fallback return it for None without checking it.
 */
#include "python/arguments.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <limits>

#include "model/number_text.h"
#include "runner/workers.h"

namespace py = pybind11;

namespace orlimar::python {

// Python's bool is a subclass of int, so True would pass as the number 1. The numeric readers ask
// this first to refuse it.
bool IsBool(const py::handle& value) {
    return PyBool_Check(value.ptr()) != 0;
}

double RealArgument(const std::string& name, const py::handle& value) {
    if (IsBool(value) || PyNumber_Check(value.ptr()) == 0) {
        throw py::type_error(name + ": expected a real number, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    const double real = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a valid value and the error mark of PyFloat_AsDouble, so only a pending
    // exception tells them apart. A complex number, for instance, passes the check above and fails
    // here.
    if (real == -1.0 && PyErr_Occurred() != nullptr) {
        // The pending exception is cleared before another is thrown, so that only the message with
        // the argument's name reaches the caller.
        PyErr_Clear();
        throw py::type_error(name + ": expected a real number, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    if (!std::isfinite(real)) {
        throw py::value_error(name + ": must be finite, got " + std::string(py::repr(value)));
    }
    return real;
}

bool FlagArgument(const std::string& name, const py::handle& value) {
    // NumPy's bool is not a subclass of Python's, so it is tested separately. The integers 0 and 1
    // are not accepted as flags.
    if (!IsBool(value) && !py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        throw py::type_error(name + ": expected True or False, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    return PyObject_IsTrue(value.ptr()) == 1;
}

py::int_ IntegerArgument(const std::string& name, const py::handle& value) {
    // The index protocol admits NumPy integers as well as int, and refuses floats, even whole ones
    // such as 2.0.
    if (IsBool(value) || PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error(name + ": expected an integer, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // PyNumber_Index returns a new reference, which the py::int_ takes over. Borrowing it here
    // would leak one reference per call.
    return py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
}

std::uint64_t SeedArgument(const std::string& name, const py::handle& value) {
    const py::int_ number = IntegerArgument(name, value);
    const std::uint64_t seed = PyLong_AsUnsignedLongLong(number.ptr());
    // A negative number and one above 2^64 - 1 both set an exception. The returned value cannot be
    // used as the test, since its error mark equals the valid seed 2^64 - 1.
    if (PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        throw py::value_error(name + ": must be between 0 and 2**64 - 1, got " +
                              std::string(py::repr(number)));
    }
    return seed;
}

Shares SharesArgument(const std::string& name, const py::handle& value) {
    // Strings are handled first because they are iterable too, and would otherwise be read as
    // shares letter by letter.
    if (py::isinstance<py::str>(value)) {
        if (value.cast<std::string>() != "uniform") {
            throw py::value_error(name + ": expected 24 shares or \"uniform\", got " +
                                  std::string(py::repr(value)));
        }
        return UniformShares();
    }
    // Iterating bytes yields integers, so 24 bytes would pass as 24 shares if they were not
    // refused here.
    if (py::isinstance<py::bytes>(value) || !py::hasattr(value, "__iter__")) {
        throw py::type_error(name + ": expected 24 shares or \"uniform\", got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    Shares shares{};
    std::size_t count = 0;
    for (const py::handle item : value) {
        if (count == shares.size()) {
            // An iterator may never end: one share too many is enough to refuse.
            throw py::value_error(name + ": expected 24 shares, got more");
        }
        shares[count] = RealArgument(name + "[" + std::to_string(count) + "]", item);
        ++count;
    }
    if (count != shares.size()) {
        throw py::value_error(name + ": expected 24 shares, got " + std::to_string(count));
    }
    return shares;
}

namespace {

// A whole number from 0 to `max`.
std::int64_t CountArgument(const std::string& name, const py::handle& value, std::int64_t max) {
    const py::int_ number = IntegerArgument(name, value);
    const long long whole = PyLong_AsLongLong(number.ptr());
    // A number too large for long long sets an exception and returns -1, so it gets the same
    // message as one outside the range. The clear that follows does nothing when no exception is
    // pending.
    if (PyErr_Occurred() != nullptr || whole < 0 || whole > max) {
        PyErr_Clear();
        throw py::value_error(name + ": must be between 0 and " + std::to_string(max) + ", got " +
                              std::string(py::repr(number)));
    }
    return whole;
}

}  // namespace

std::vector<Perturbation> PerturbationsArgument(const std::string& name, const py::handle& value) {
    std::vector<Perturbation> changes;
    if (value.is_none()) {
        return changes;
    }
    // Always throws, so the code after each call can rely on the checked shape.
    const auto refuse = [&name](const std::string& where, const py::handle& what) {
        throw py::type_error(where + ": expected (step, cell, value), got " +
                             std::string(py::str(py::type::of(what).attr("__name__"))));
    };
    // A str is a sequence as well and has to be ruled out by name. An iterator or generator is not
    // a sequence and is refused.
    if (py::isinstance<py::str>(value) || !py::isinstance<py::sequence>(value)) {
        refuse(name, value);
    }
    for (const py::handle item : value) {
        // Each accepted item is appended, so the current size is the index of the item being read,
        // as in name[0] for the first.
        const std::string where = name + "[" + std::to_string(changes.size()) + "]";
        if (py::isinstance<py::str>(item) || !py::isinstance<py::sequence>(item) ||
            py::len(item) != 3) {
            refuse(where, item);
        }
        const py::sequence change = py::reinterpret_borrow<py::sequence>(item);
        // Braced initialisers are evaluated from left to right, so with several bad entries the
        // step is reported before the cell, and the cell before the value. The limit on the cell
        // makes the cast to int lossless. It is not a check that such a cell exists.
        changes.push_back(
            Perturbation{CountArgument(where + ".step", change[0], MaxSteps),
                         static_cast<int>(CountArgument(where + ".cell", change[1], INT32_MAX)),
                         RealArgument(where + ".value", change[2])});
    }
    return changes;
}

std::vector<double> AxisArgument(const std::string& name, const py::handle& value) {
    // A plain number becomes an axis of one value. NumPy arrays also pass PyNumber_Check, and the
    // test for __iter__ sends them on to the code below.
    if (PyNumber_Check(value.ptr()) != 0 && !py::hasattr(value, "__iter__")) {
        return {RealArgument(name, value)};
    }
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
        !py::hasattr(value, "__iter__")) {
        throw py::type_error(name + ": expected a number or a sequence of numbers, got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    // A 0-d array has __iter__, but iterating it raises, so it is read as a single number.
    if (py::isinstance<py::array>(value) && py::reinterpret_borrow<py::array>(value).ndim() == 0) {
        return {RealArgument(name, value)};
    }
    std::vector<double> values;
    for (const py::handle item : value) {
        // Tested before the next value is added, so exactly MaxAxisValues values are accepted and
        // an endless iterator is stopped at the one after.
        if (values.size() == MaxAxisValues) {
            throw py::value_error(name + ": more than " + std::to_string(MaxAxisValues) +
                                  " values");
        }
        values.push_back(RealArgument(name + "[" + std::to_string(values.size()) + "]", item));
    }
    if (values.empty()) {
        throw py::value_error(name + ": needs at least one value");
    }
    return values;
}

ModelParams ParamsArgument(const ParamArguments& arguments) {
    std::array<double, ParamCount> values{};
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const std::string name(ParamTable[i].Key);
        // The arguments come in the order of ParamTable. A parameter left as None takes its design
        // value from the table.
        values[i] =
            arguments[i].is_none() ? ParamTable[i].Design : RealArgument(name, arguments[i]);
    }
    return ParamsFromValues(values);
}

GivenWhole GivenWholeArgument(const std::string& name, const py::handle& value) {
    const py::int_ number = IntegerArgument(name, value);
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    // This call reports overflow through the flag, -1 or 1, and not as an exception. The value is
    // then clamped to the nearest end of the 64-bit range and the number's own digits are kept
    // beside it. 10**30, for example, becomes the largest int64 with its full text, so that the
    // rule can still refuse it.
    if (overflow != 0) {
        return {overflow < 0 ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max(),
                std::string(py::repr(number)), false};
    }
    return result;
}

std::int64_t WholeArgument(const std::string& name, const py::handle& value,
                           const WholeRule& rule) {
    // The rule, not the range of the type, says what is wrong, in the words the command line uses.
    return Checked([&] { return CheckArgument(name, GivenWholeArgument(name, value), rule); });
}

std::int64_t WholeOr(const std::string& name, const py::handle& value, std::int64_t fallback,
                     const WholeRule& rule) {
    return value.is_none() ? fallback : WholeArgument(name, value, rule);
}

unsigned JobsArgument(const py::handle& value) {
    return value.is_none() ? DefaultJobs()
                           : static_cast<unsigned>(WholeArgument("jobs", value, JobsRule));
}

double RealOr(const std::string& name, const py::handle& value, double fallback,
              const OpenIntervalRule& rule) {
    if (value.is_none()) {
        return fallback;
    }
    // Finiteness is settled here, before the rule looks at the interval, so NaN and infinities get
    // RealArgument's message.
    const double real = RealArgument(name, value);
    return Checked([&] { return CheckArgument(name, std::string(py::str(value)), real, rule); });
}

// Returns the position of the word in rule.choices, which callers compare with fixed numbers or
// use as an index, so the order of the choices matters to them.
std::size_t ChoiceArgument(const std::string& name, const py::handle& value, const ChoiceRule& rule,
                           std::size_t fallback) {
    if (value.is_none()) {
        return fallback;
    }
    // A value that is not a string raises TypeError listing the choices. A string that is not
    // among them is left to the rule.
    if (!py::isinstance<py::str>(value)) {
        std::string joined;
        for (const std::string_view choice : rule.choices) {
            joined += (joined.empty() ? "" : " or ") + Quoted(choice);
        }
        throw py::type_error(name + ": expected " + joined + ", got " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    return Checked([&] { return CheckArgument(name, value.cast<std::string>(), rule); });
}

std::string ParamDefaults() {
    std::string text;
    for (const ParamInfo& param : ParamTable) {
        // Adds no separator before the first parameter, so the text reads name=value, name=value.
        // The value is the table's own spelling, not a formatted number.
        text += text.empty() ? "" : ", ";
        text += std::string(param.Key) + "=" + std::string(param.DesignText);
    }
    return text;
}

std::string PeriodTolText() {
    return ShortestRoundTrip(DefaultPeriodTolerance);
}

}  // namespace orlimar::python

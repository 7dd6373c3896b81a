/*
 * Makes the points of a sampling design from Python arguments and returns them as NumPy columns.
 * MakeDesignColumns fills a DesignRequest in steps (method, ranges, distributions, counts, seed),
 * and RunDesign then makes the design from it. Wrong types are refused while the request is being
 * filled; rules that involve several arguments are left to the design code, whose UsageError
 * reaches Python as ValueError through Checked. The finished table is then split by parameter.
 */
#include "python/design.h"

#include <cstdint>
#include <string>
#include <vector>

#include "commands/design.h"
#include "model/uniform_source.h"
#include "python/arguments.h"
#include "python/numpy_columns.h"
#include "runner/argument_rules.h"
#include "runner/designs.h"

namespace orlimar::python {
namespace {

// Each name here must also be one DesignMethodNamed knows: its result is dereferenced below
// without a test. The message for a missing method repeats the list by hand.
constexpr std::string_view kDesignMethods[] = {"lhs", "sobol", "random", "morris", "saltelli"};
constexpr ChoiceRule kDesignMethodRule{kDesignMethods};

// An integer whose rule MakeDesign checks with the others, or none for None.
std::optional<GivenWhole> WholeOrNone(const std::string& name, const py::handle& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    return GivenWholeArgument(name, value);
}

// The points of a design as columns, one per varied parameter.
py::dict MakeDesignColumns(const py::handle& method, const ParamArguments& ranges,
                           const py::handle& n, const py::handle& seed, const py::handle& levels,
                           const py::handle& skip, const py::handle& order,
                           const py::handle& dist) {
    if (method.is_none()) {
        throw py::type_error("design: give a method (lhs, sobol, random, morris or saltelli)");
    }
    DesignRequest request;
    request.python = true;
    // ChoiceArgument gives an index into kDesignMethods, which leads back to the name and from
    // there to the method. Its fallback 0 is never used, since None was refused above.
    request.method =
        *DesignMethodNamed(kDesignMethods[ChoiceArgument("method", method, kDesignMethodRule, 0)]);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        // A parameter left at None keeps its range unset rather than taking the design value.
        if (ranges[i].is_none()) {
            continue;
        }
        const std::string name(ParamTable[i].Key);
        const std::vector<double> bounds = AxisArgument(name, ranges[i]);
        // AxisArgument also accepts a single number or a longer sequence, so the count is checked
        // here: 0.3 gives one value and is refused, (0.1, 0.5) gives two and goes on. That A lies
        // below B is left to SamplingRangeRule.
        if (bounds.size() != 2) {
            throw py::value_error(name + ": expected (A, B) with A < B");
        }
        request.ranges[i] = Checked([&] {
            return CheckArgument(name, std::string(py::str(ranges[i])), {bounds[0], bounds[1]},
                                 SamplingRangeRule);
        });
    }
    if (!dist.is_none()) {
        if (!py::isinstance<py::dict>(dist)) {
            throw py::type_error("design: dist must be a dict of parameter names to text");
        }
        // The type was tested just above, so the handle is only borrowed as a dict; nothing is
        // converted or copied.
        for (const auto& [name, text] : py::reinterpret_borrow<py::dict>(dist)) {
            // Tested for each entry before the casts below, so that a wrong type is reported in
            // this function's own words and not as a failed cast.
            if (!py::isinstance<py::str>(name) || !py::isinstance<py::str>(text)) {
                throw py::type_error("design: dist must be a dict of parameter names to text");
            }
            Checked([&] {
                SetDistribution(request, name.cast<std::string>(), text.cast<std::string>());
                return 0;
            });
        }
    }
    // The signature shows `n` without a default, yet the binding gives it None, so leaving it out
    // is caught here. After this test the optional made from `n` cannot be empty when it is
    // dereferenced.
    if (n.is_none()) {
        throw py::type_error("design: n is required (points, trajectories or base points)");
    }
    request.n = *WholeOrNone("n", n);
    // These three stay empty when None, which keeps "not given" apart from any number the caller
    // might pass.
    request.levels = WholeOrNone("levels", levels);
    request.skip = WholeOrNone("skip", skip);
    // By the docstring's count, 2 varied parameters and n = 100 make 100 x (2 x 2 + 2) = 600
    // saltelli rows, or 100 x (2 + 2) = 400 with order 1.
    request.order = WholeOrNone("order", order);
    if (!seed.is_none()) {
        request.seed = SeedArgument("seed", seed);
    }
    // Drawn here, not by the command: its note names the command line's option.
    if (!request.seed && DesignNeedsSeed(request.method)) {
        // Filled only for methods that need a seed. For the others an empty seed has a meaning of
        // its own, the plain unscrambled sequence, and must stay empty.
        request.seed = ClockSeed();
    }
    QuietHost host;
    const Design design = Checked([&] { return RunDesign({request, "", {}}, host).design; });
    py::dict columns;
    const std::size_t points = design.Points();
    // `column` counts the varied parameters, while design.parameters[column] is the place in
    // ParamTable. With only k1 and growth varied the places are 0 and 4, so using `column` itself
    // for the key would label growth as k2.
    for (std::size_t column = 0; column < design.parameters.size(); ++column) {
        std::vector<double> values(points);
        for (std::size_t point = 0; point < points; ++point) {
            values[point] = design.At(point, column);
        }
        columns[py::str(std::string(ParamTable[design.parameters[column]].Key))] =
            OwningArray(std::move(values), {static_cast<py::ssize_t>(points)});
    }
    return columns;
}

// The defaults of skip and order are literals in this text, as the binding itself passes None;
// only that of levels follows its constant.
std::string DesignSignature() {
    return "design(method, *, k1=None, k2=None, alpha=None, beta=None, growth=None, n, seed=None, "
           "levels=" +
           std::to_string(DefaultMorrisLevels) +
           ", skip=0, order=2, dist=None) -> dict[str, numpy.ndarray]";
}

constexpr const char* kDesignDoc =
    R"(

The points of a design, as `orlimar-sim design` makes them, bit for bit: `method` is "lhs",
"sobol", "random", "morris" or "saltelli"; each parameter to vary gets its range (A, B); `n` is the
points (lhs, sobol, random), trajectories (morris) or base points (saltelli). `seed` draws lhs,
random and morris points (None: a seed from the clock; give one to repeat the design) and
scrambles sobol and saltelli ones (None: the plain sequence). `levels` (morris, even), `skip`
(sobol, saltelli) and `order` (saltelli: 1 leaves out the BA rows that only second-order indices
need, k + 2 rows per base point instead of 2k + 2) as for the command. `dist` varies parameters by
distributions instead of ranges, as --dist does: {"growth": "normal:2:0.1"}, with
"normal:MEAN:SD", "truncnorm:LO:HI:MEAN:SD", "lognormal:MEAN:SD" (of the logarithm) or
"triangular:LO:MODE:HI".

Returns a dict of NumPy columns, one per varied parameter in the order k1, k2, alpha, beta, growth:
what orlimar.sweep(design=...) takes. Raises ValueError or TypeError naming a bad argument, with
the command's rules and messages.)";

}  // namespace

void DefineDesign(py::module_& module) {
    static const std::string doc = DesignSignature() + kDesignDoc;
    module.def(
        "design",
        [](const py::handle& method, const py::handle& k1, const py::handle& k2,
           const py::handle& alpha, const py::handle& beta, const py::handle& growth,
           const py::handle& n, const py::handle& seed, const py::handle& levels,
           const py::handle& skip, const py::handle& order, const py::handle& dist) {
            // The braces build the ParamArguments by position, so the five must stay in
            // ParamTable's order; a swap would compile and vary the wrong parameter.
            return MakeDesignColumns(method, {k1, k2, alpha, beta, growth}, n, seed, levels, skip,
                                     order, dist);
        },
        doc.c_str(), py::arg("method"), py::kw_only(), py::arg("k1") = py::none(),
        py::arg("k2") = py::none(), py::arg("alpha") = py::none(), py::arg("beta") = py::none(),
        py::arg("growth") = py::none(), py::arg("n") = py::none(), py::arg("seed") = py::none(),
        py::arg("levels") = py::none(), py::arg("skip") = py::none(), py::arg("order") = py::none(),
        py::arg("dist") = py::none());
}

}  // namespace orlimar::python

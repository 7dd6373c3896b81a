#include "python/design.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/uniform_source.h"
#include "python/numpy_columns.h"
#include "runner/argument_rules.h"
#include "runner/designs.h"

namespace orlimar::python {
namespace {

constexpr std::string_view kDesignMethods[] = {"lhs", "sobol", "random", "morris", "saltelli"};
constexpr ChoiceRule kDesignMethodRule{kDesignMethods};

// An integer whose rule MakeDesign checks with the others, or none for None.
std::optional<std::int64_t> WholeOrNone(const std::string& name, const py::handle& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    return IntegerArgument(name, value, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max());
}

}  // namespace

py::dict MakeDesignColumns(const py::handle& method, const ParamArguments& ranges,
                           const py::handle& n, const py::handle& seed, const py::handle& levels,
                           const py::handle& skip, const py::handle& order) {
    if (method.is_none()) {
        throw py::type_error("design: give a method (lhs, sobol, random, morris or saltelli)");
    }
    DesignRequest request;
    request.python = true;
    request.method =
        *DesignMethodNamed(kDesignMethods[ChoiceArgument("method", method, kDesignMethodRule, 0)]);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (ranges[i].is_none()) {
            continue;
        }
        const std::string name(ParamTable[i].Key);
        const std::vector<double> bounds = AxisArgument(name, ranges[i]);
        if (bounds.size() != 2) {
            throw py::value_error(name + ": expected (A, B) with A < B");
        }
        request.ranges[i] = Checked([&] {
            return CheckArgument(name, std::string(py::str(ranges[i])), {bounds[0], bounds[1]},
                                 SamplingRangeRule);
        });
    }
    if (n.is_none()) {
        throw py::type_error("design: n is required (points, trajectories or base points)");
    }
    request.n = *WholeOrNone("n", n);
    request.levels = WholeOrNone("levels", levels);
    request.skip = WholeOrNone("skip", skip);
    request.order = WholeOrNone("order", order);
    if (!seed.is_none()) {
        request.seed = SeedArgument("seed", seed);
    }
    Checked([&] { CheckDesignRequest(request); });
    if (!request.seed && DesignNeedsSeed(request.method)) {
        request.seed = ClockSeed();
    }
    const Design design = Checked([&] { return MakeDesign(request); });
    py::dict columns;
    const std::size_t points = design.Points();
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

}  // namespace orlimar::python

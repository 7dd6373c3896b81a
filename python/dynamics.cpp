/*
 * Gives Python the derivative of one model step and the mode analysis of a parameter grid.
 * Jacobian handles a single state directly in the calling thread, while Modes runs a command
 * function under RunInterruptibly and unpacks its rows afterwards. Both flatten their tables row
 * by row into one vector and let OwningArray give it the two-dimensional shape, so the number of
 * values pushed must match that shape exactly.
 */
#include "python/dynamics.h"

#include <pybind11/complex.h>
#include <pybind11/numpy.h>

#include <complex>
#include <string>
#include <vector>

#include "commands/modes.h"
#include "model/jacobian.h"
#include "python/arguments.h"
#include "python/interruption.h"
#include "python/numpy_columns.h"
#include "python/python_host.h"

namespace orlimar::python {
namespace {

py::array Jacobian(const py::handle& state, const ParamArguments& params) {
    // The state is read before the parameters, so when both are wrong the error is about the
    // state.
    const Shares shares = SharesArgument("state", state);
    const StepMatrix matrix = StepDerivative(ParamsArgument(params)).Jacobian(shares);
    std::vector<double> values;
    values.reserve(CellCount * CellCount);
    for (const auto& row : matrix) {
        // Appending whole rows puts entry [i, k] at i * 24 + k, for example [2, 3] at 51, which is
        // the layout the 24 x 24 shape below expects.
        values.insert(values.end(), row.begin(), row.end());
    }
    return OwningArray(std::move(values), {CellCount, CellCount});
}

py::dict Modes(const ParamArguments& axes, const py::handle& jobs) {
    // Starts from the default axes and replaces only those that were given, so None needs no value
    // of its own here.
    ModesRequest request = DefaultModesRequest();
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (!axes[i].is_none()) {
            request.axes[i] = AxisArgument(std::string(ParamTable[i].Key), axes[i]);
        }
    }
    request.jobs = JobsArgument(jobs);
    request.out = "";
    // Declared outside the lambda, which fills it by reference, because the rows are read after
    // the run has ended.
    ModesResult result;
    RunInterruptibly([&](const std::atomic<bool>& stop) {
        PythonHost host(stop);
        // Checked stands inside the run, around the command itself. The py::value_error it throws
        // is an ordinary C++ exception, which pybind11 turns into the Python error when it leaves
        // the bound function.
        result = Checked([&] { return RunModes(request, host); });
    });
    const std::vector<ModeAnalysis>& rows = result.rows;
    const auto count = static_cast<py::ssize_t>(rows.size());
    py::dict columns;
    for (const ParamInfo& param : ParamTable) {
        std::vector<double> values;
        for (const ModeAnalysis& row : rows) {
            values.push_back(row.params.*param.Member);
        }
        columns[py::str(std::string(param.Key))] = OwningArray(std::move(values), {count});
    }
    std::vector<std::string> found;
    std::vector<double> sums;
    std::vector<double> residuals;
    std::vector<std::optional<std::int64_t>> predicted;
    std::vector<double> leading;
    std::vector<double> growth;
    std::vector<std::complex<double>> eigenvalues;
    std::vector<std::int64_t> eigenvalueModes;
    std::vector<double> states;
    const double none = std::numeric_limits<double>::quiet_NaN();
    for (const ModeAnalysis& row : rows) {
        // Decides for the whole row whether the figures of the homogeneous state count. Without
        // one they become NaN, or an empty optional for the clusters, so that leftover numbers are
        // not taken for results.
        const bool has = row.homogeneous.Found();
        found.emplace_back(HomogeneousName(row.homogeneous));
        double sum = 0.0;
        for (double share : row.homogeneous.population) {
            sum = sum + share;
            // Pushed even when there is no state: skipping a row here would shift all later ones
            // and leave fewer than count * 24 values.
            states.push_back(has ? share : none);
        }
        sums.push_back(has ? sum : none);
        residuals.push_back(has ? row.homogeneous.residual : none);
        predicted.push_back(has ? std::optional<std::int64_t>(row.predictedClusters)
                                : std::nullopt);
        leading.push_back(has ? row.Leading() : none);
        // Copied without looking at `has`, unlike the figures above: whatever marks a missing
        // factor must already be in the row.
        growth.insert(growth.end(), row.growth.begin(), row.growth.end());
        for (std::size_t n = 0; n < CellCount; ++n) {
            // A row may hold fewer than 24 eigenvalues, and the rest is padded to keep the rows
            // equally long. A row with none gets 24 NaN values and 24 modes of -1.
            const bool value = n < row.eigenvalues.size();
            // The padding has NaN as its real part and 0 as its imaginary part, so test it with
            // isnan and not by its parts.
            eigenvalues.push_back(value ? row.eigenvalues[n].value : std::complex<double>(none));
            // The modes are integers, which have no NaN, hence -1 for none.
            eigenvalueModes.push_back(value ? row.eigenvalues[n].mode : -1);
        }
    }
    columns["homogeneous"] = TextColumn(found, std::vector<bool>(found.size(), true));
    // `count` was taken from the rows before the loops, so moving the vectors away does not affect
    // the shapes.
    columns["sum"] = OwningArray(std::move(sums), {count});
    columns["residual"] = OwningArray(std::move(residuals), {count});
    // The optionals are kept up to this point so that the column can stay integer when each row
    // has a value.
    columns["predicted_clusters"] = OptionalIntegerColumn(std::move(predicted));
    columns["leading"] = OwningArray(std::move(leading), {count});
    columns["growth"] = OwningArray(std::move(growth), {count, ModeCount});
    columns["eigenvalues"] = OwningArray(std::move(eigenvalues), {count, CellCount});
    columns["eigenvalue_modes"] = OwningArray(std::move(eigenvalueModes), {count, CellCount});
    columns["state"] = OwningArray(std::move(states), {count, CellCount});
    return columns;
}

constexpr const char* kJacobianDoc = R"(

The step's exact 24 x 24 Jacobian at `state` (24 shares, or "uniform"): entry [i, k] is
dp'_i/dp_k, from the step's own correctly rounded weights and values, the same bits on every
machine.)";

constexpr const char* kModesDoc = R"(

The homogeneous state of each parameter set of a grid (each parameter a number or a sequence; None:
its design value), as `orlimar-sim modes` computes it: a dict of NumPy columns, one row per point
in grid order (k1 outermost). k1 ... growth; homogeneous ("found" or "none"); sum of the state's
shares; residual of one step from it; predicted_clusters (integers, or floats with NaN where there
is no homogeneous state); leading (the largest modulus); growth (rows x 13: each Fourier mode's
growth factor per step, NaN for none); eigenvalues (rows x 24, complex, largest modulus first);
eigenvalue_modes (rows x 24, the mode of each, -1 for none); state (rows x 24, the shares).)";

}  // namespace

// The two functions differ in how they are called: jacobian takes its parameters by name only,
// after `state`, while modes takes them by position too and only `jobs` must be named. The
// signature texts are written by hand and have to follow the py::arg lists.
void DefineDynamics(py::module_& module) {
    static const std::string jacobianDoc =
        "jacobian(state, *, " + ParamDefaults() + ") -> numpy.ndarray" + kJacobianDoc;
    module.def(
        "jacobian",
        [](const py::handle& state, const py::handle& k1, const py::handle& k2,
           const py::handle& alpha, const py::handle& beta, const py::handle& growth) {
            return Jacobian(state, {k1, k2, alpha, beta, growth});
        },
        jacobianDoc.c_str(), py::arg("state"), py::kw_only(), py::arg("k1") = py::none(),
        py::arg("k2") = py::none(), py::arg("alpha") = py::none(), py::arg("beta") = py::none(),
        py::arg("growth") = py::none());
    static const std::string modesDoc =
        "modes(k1=None, k2=None, alpha=None, beta=None, growth=None, *, jobs=None) -> dict[str, "
        "numpy.ndarray]" +
        std::string(kModesDoc);
    module.def(
        "modes",
        [](const py::handle& k1, const py::handle& k2, const py::handle& alpha,
           const py::handle& beta, const py::handle& growth, const py::handle& jobs) {
            return Modes({k1, k2, alpha, beta, growth}, jobs);
        },
        modesDoc.c_str(), py::arg("k1") = py::none(), py::arg("k2") = py::none(),
        py::arg("alpha") = py::none(), py::arg("beta") = py::none(), py::arg("growth") = py::none(),
        py::kw_only(), py::arg("jobs") = py::none());
}

}  // namespace orlimar::python

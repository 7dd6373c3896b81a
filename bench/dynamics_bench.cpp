// The step's derivative against the step, and the modes of a grid.
//
// The Jacobian-vector product is measured from the state alone (the step's potentials at the
// state and the product: what the Lyapunov exponent pays per step besides the step's own
// bookkeeping) and given the state's point (the product alone), beside the program's step
// (RingModel::SimStep, the vector kernel chosen for this processor) and the literal step, on the
// same state. The modes are those of a 20 x 20 grid over k1 and alpha, on one worker.
#include <benchmark/benchmark.h>

#include <atomic>
#include <random>

#include "commands/modes.h"
#include "model/jacobian.h"
#include "model/ring_model.h"

namespace {

orlimar::RingModel Start() {
    orlimar::RingModel model;
    orlimar::SeededSource source(1);
    model.DrawRandomPopulation(source);
    model.SetParams(orlimar::DesignParams());
    return model;
}

orlimar::PopulationArray Tangent() {
    std::mt19937_64 random(2);
    std::normal_distribution<double> normal;
    orlimar::PopulationArray v;
    for (double& x : v) {
        x = normal(random);
    }
    return v;
}

void BM_Step(benchmark::State& state) {
    const orlimar::RingModel start = Start();
    orlimar::RingModel model = start;
    for (auto _ : state) {
        model.SetPopulations(start.Populations());
        model.SimStep();
        benchmark::DoNotOptimize(model.Colors().data());
    }
}
BENCHMARK(BM_Step);

void BM_StepLiteral(benchmark::State& state) {
    const orlimar::RingModel start = Start();
    orlimar::RingModel model = start;
    for (auto _ : state) {
        model.SetPopulations(start.Populations());
        model.SimStepLiteral();
        benchmark::DoNotOptimize(model.Colors().data());
    }
}
BENCHMARK(BM_StepLiteral);

// The same setting of the populations as the steps above pay, for a like comparison.
void BM_ProductFromState(benchmark::State& state) {
    const orlimar::RingModel start = Start();
    orlimar::RingModel model = start;
    const orlimar::StepDerivative derivative(orlimar::DesignParams());
    const orlimar::PopulationArray v = Tangent();
    for (auto _ : state) {
        model.SetPopulations(start.Populations());
        const orlimar::PopulationArray product = derivative.Apply(model.Populations(), v);
        benchmark::DoNotOptimize(product.data());
    }
}
BENCHMARK(BM_ProductFromState);

void BM_ProductAtPoint(benchmark::State& state) {
    const orlimar::StepDerivative derivative(orlimar::DesignParams());
    const orlimar::StepDerivative::Point point = derivative.At(Start().Populations());
    const orlimar::PopulationArray v = Tangent();
    for (auto _ : state) {
        const orlimar::PopulationArray product = derivative.Apply(point, v);
        benchmark::DoNotOptimize(product.data());
    }
}
BENCHMARK(BM_ProductAtPoint);

void BM_Jacobian(benchmark::State& state) {
    const orlimar::StepDerivative derivative(orlimar::DesignParams());
    const orlimar::StepDerivative::Point point = derivative.At(Start().Populations());
    for (auto _ : state) {
        const orlimar::StepMatrix jacobian = derivative.Jacobian(point);
        benchmark::DoNotOptimize(jacobian.data());
    }
}
BENCHMARK(BM_Jacobian);

void BM_ModesGrid20x20(benchmark::State& state) {
    std::array<std::vector<double>, orlimar::ParamCount> axes = orlimar::DefaultModesRequest().axes;
    axes[0].clear();
    axes[2].clear();
    for (int i = 0; i < 20; ++i) {
        axes[0].push_back(0.02 * (i + 1));
        axes[2].push_back(0.1 + 0.02 * i);
    }
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        const auto rows = orlimar::AnalyseModesGrid(axes, 1, stop);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel("one worker");
}
BENCHMARK(BM_ModesGrid20x20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

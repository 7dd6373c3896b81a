// The literal step against the fast step, on the same trajectory of states.
//
// Both benchmarks start from the same seeded setup with the design parameters and restart from it
// every kRestart steps, so they see the same states (and stay clear of the subnormal range that
// long runs reach).
#include <benchmark/benchmark.h>

#include "ring_model.h"

namespace {

constexpr int kRestart = 4096;

orlimar::RingModel StartState() {
    orlimar::RingModel model;
    orlimar::SeededSource source(1);
    model.SetupPopulation(source);
    model.SetParams(orlimar::DesignParams());
    return model;
}

template <void (orlimar::RingModel::*Step)()>
void RunSteps(benchmark::State& state) {
    const orlimar::RingModel start = StartState();
    orlimar::RingModel model = start;
    int done = 0;
    for (auto _ : state) {
        (model.*Step)();
        benchmark::DoNotOptimize(model.Cells.data());
        if (++done == kRestart) {
            state.PauseTiming();
            model = start;
            done = 0;
            state.ResumeTiming();
        }
    }
}

void BM_SimStepLiteral(benchmark::State& state) {
    RunSteps<&orlimar::RingModel::SimStepLiteral>(state);
}
void BM_SimStep(benchmark::State& state) {
    RunSteps<&orlimar::RingModel::SimStep>(state);
}

BENCHMARK(BM_SimStepLiteral);
BENCHMARK(BM_SimStep);

}  // namespace

BENCHMARK_MAIN();

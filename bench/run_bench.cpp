// A real run in process, next to the model's steps alone along the same states.
//
// `orlimar-sim run --init uniform --steps 500000` spends its first 153,000 steps in ordinary
// states and the rest in the long tail, where the losing cells decay through subnormal
// populations. BM_RunUniform is that run as the runner makes it (settle watch, row schedule,
// rows handed to a sink that drops them); BM_StepsUniform steps the model alone along the same
// states. Both report the time per step (`per_step`); compare them with BM_SimStep in
// model_bench, the step on ordinary states.
#include <benchmark/benchmark.h>

#include <atomic>

#include "model/ring_model.h"
#include "runner/run.h"

namespace {

constexpr std::int64_t kSteps = 500000;

class DroppingSink : public orlimar::RunRowSink {
  public:
    bool Row(const orlimar::RunRow& row) override {
        benchmark::DoNotOptimize(row.populations);
        return true;
    }
};

void ReportPerStep(benchmark::State& state) {
    state.counters["per_step"] = benchmark::Counter(
        kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RunUniform(benchmark::State& state) {
    orlimar::RunSettings settings;
    settings.start.shares = orlimar::UniformShares();
    settings.steps = kSteps;
    DroppingSink sink;
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        const orlimar::RunOutcome outcome = orlimar::RunSimulation(settings, sink, stop);
        if (outcome.steps.stepsDone != kSteps || outcome.settled) {
            state.SkipWithError("the run did not step all its steps");
            break;
        }
    }
    ReportPerStep(state);
}

void BM_StepsUniform(benchmark::State& state) {
    orlimar::RingModel start;
    start.SetupFromShares(orlimar::UniformShares());
    start.SetParams(orlimar::DesignParams());
    for (auto _ : state) {
        orlimar::RingModel model = start;
        for (std::int64_t step = 0; step < kSteps; ++step) {
            model.SimStep();
        }
        benchmark::DoNotOptimize(model.Colors().data());
    }
    ReportPerStep(state);
}

BENCHMARK(BM_RunUniform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepsUniform)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

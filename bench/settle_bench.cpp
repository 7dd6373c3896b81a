// What watching for a settled run adds to every step: the detector fed the populations after each
// step of a run that does not settle (compare with BM_SimStep of model_bench).
//
// The states are those of the design parameters from a seeded setup, recorded once; the detector
// starts afresh every kRestart states, as a new run would.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/ring_model.h"
#include "model/settle_detector.h"

namespace {

constexpr int kRestart = 4096;

std::vector<orlimar::PopulationArray> Trajectory() {
    orlimar::RingModel model;
    orlimar::SeededSource source(1);
    model.DrawRandomPopulation(source);
    model.SetParams(orlimar::DesignParams());
    std::vector<orlimar::PopulationArray> states{model.Populations()};
    for (int step = 0; step < kRestart; ++step) {
        model.SimStep();
        states.push_back(model.Populations());
    }
    return states;
}

void BM_SettleObserve(benchmark::State& state) {
    const std::vector<orlimar::PopulationArray> states = Trajectory();
    orlimar::SettleDetector detector(states[0]);
    std::size_t next = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.Observe(states[next]));
        if (++next == states.size()) {
            state.PauseTiming();
            detector = orlimar::SettleDetector(states[0]);
            next = 1;
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_SettleObserve);

}  // namespace

BENCHMARK_MAIN();

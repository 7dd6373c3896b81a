// The literal step against the fast step, on the same trajectory of states.
//
// The first benchmarks start from the same seeded setup with the design parameters and restart
// from it every kRestart steps, so they see the same states (and stay clear of the subnormal range
// that long runs reach). The tail benchmarks start from the uniform shares after 300,000 steps,
// where a third of the populations are subnormal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "model/ring_batch.h"
#include "model/ring_model.h"
#include "model/step_kernel.h"
#include "model/vector_lanes.h"

namespace {

constexpr int kRestart = 4096;

orlimar::RingModel StartState() {
    orlimar::RingModel model;
    orlimar::SeededSource source(1);
    model.DrawRandomPopulation(source);
    model.SetParams(orlimar::DesignParams());
    return model;
}

orlimar::RingModel TailState() {
    orlimar::RingModel model;
    std::array<double, orlimar::CellCount> shares;
    shares.fill(1.0 / 24.0);
    model.SetupFromShares(shares);
    model.SetParams({0.2, 1.0, 0.3, 0.05, 2.0});
    for (int step = 0; step < 300000; ++step) {
        model.SimStep();
    }
    return model;
}

template <void (orlimar::RingModel::*Step)(), orlimar::RingModel (*Start)() = StartState>
void RunSteps(benchmark::State& state) {
    const orlimar::RingModel start = Start();
    orlimar::RingModel model = start;
    int done = 0;
    for (auto _ : state) {
        (model.*Step)();
        benchmark::DoNotOptimize(model.Colors().data());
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

void BM_SimStepLiteralTail(benchmark::State& state) {
    RunSteps<&orlimar::RingModel::SimStepLiteral, TailState>(state);
}
void BM_SimStepTail(benchmark::State& state) {
    RunSteps<&orlimar::RingModel::SimStep, TailState>(state);
}

// A kernel alone on one state (the tail state: both kernels, whichever SimStep would choose on
// this processor). In the long tail the largest population stays the same from step to step, and
// the result keeps its colour factor; on ordinary states it changes every step, so there the
// factor is forgotten before each step.
template <orlimar::StepOutcome (*Kernel)(const orlimar::StepWeights&,
                                         const double (&)[orlimar::CellCount],
                                         const orlimar::StepFactors&, orlimar::StepResult&),
          orlimar::RingModel (*Start)() = TailState>
void RunKernel(benchmark::State& state) {
    const bool sameLargest = Start == TailState;
    const orlimar::RingModel model = Start();
    orlimar::StepWeights weights;
    orlimar::FillStepWeights(weights, model.Params().Alpha, model.Params().Beta,
                             model.Cells().data());
    const orlimar::StepFactors factors{model.Params().K1, model.Params().K2, model.Params().Growth};
    double population[orlimar::CellCount];
    for (int i = 0; i < orlimar::CellCount; ++i) {
        population[i] = model.Cells()[static_cast<std::size_t>(i)].Population;
    }
    orlimar::StepResult result;
    for (auto _ : state) {
        if (!sameLargest) {
            result.colourLargest = std::numeric_limits<double>::quiet_NaN();
        }
        benchmark::DoNotOptimize(Kernel(weights, population, factors, result));
        benchmark::ClobberMemory();
    }
}

// The ordinary kernel on the seeded start state: BM_SimStep without the copies in and out.
void BM_OrdinaryKernel(benchmark::State& state) {
    RunKernel<orlimar::ComputeOrdinaryStep, StartState>(state);
}
void BM_OrdinaryKernelTail(benchmark::State& state) {
    RunKernel<orlimar::ComputeOrdinaryStep>(state);
}
void BM_TailKernelTail(benchmark::State& state) {
    RunKernel<orlimar::ComputeTailStep>(state);
}

// The arithmetic floor of a step: the 48 sums of 24 products each, in the kernels' order and
// vector layout (the cells in blocks of the processor's vector width), on the start state's
// weights and populations, and nothing else. What a step costs beyond this is the serial chain
// after the sums, the copies in and out of the cells and the colours.
template <int W>
[[gnu::always_inline]] inline void Sums(const orlimar::StepWeights& w,
                                        const double (&population)[orlimar::CellCount],
                                        double (&sums)[2 * orlimar::CellCount]) {
    using Lanes = typename orlimar::VectorOf<W>::Values;
    constexpr int kBlocks = orlimar::CellCount / W;
    Lanes sa[kBlocks] = {};
    Lanes sb[kBlocks] = {};
    for (int j = 0; j < orlimar::CellCount; ++j) {
        const Lanes p = Lanes{} + population[j];
        for (int b = 0; b < kBlocks; ++b) {
            Lanes a;
            Lanes c;
            std::memcpy(&a, &w.alpha[j][b * W], sizeof a);
            std::memcpy(&c, &w.beta[j][b * W], sizeof c);
            sa[b] = a * p + sa[b];
            sb[b] = c * p + sb[b];
        }
    }
    std::memcpy(&sums[0], sa, sizeof sa);
    std::memcpy(&sums[orlimar::CellCount], sb, sizeof sb);
}

using SumsFunction = void (*)(const orlimar::StepWeights&, const double (&)[orlimar::CellCount],
                              double (&)[2 * orlimar::CellCount]);

ORLIMAR_BUILD_512 void Sums512(const orlimar::StepWeights& w,
                               const double (&population)[orlimar::CellCount],
                               double (&sums)[2 * orlimar::CellCount]) {
    Sums<8>(w, population, sums);
}
ORLIMAR_BUILD_256 void Sums256(const orlimar::StepWeights& w,
                               const double (&population)[orlimar::CellCount],
                               double (&sums)[2 * orlimar::CellCount]) {
    Sums<4>(w, population, sums);
}
void Sums128(const orlimar::StepWeights& w, const double (&population)[orlimar::CellCount],
             double (&sums)[2 * orlimar::CellCount]) {
    Sums<2>(w, population, sums);
}

void BM_SumsAlone(benchmark::State& state) {
    const orlimar::RingModel model = StartState();
    orlimar::StepWeights weights;
    orlimar::FillStepWeights(weights, model.Params().Alpha, model.Params().Beta,
                             model.Cells().data());
    const orlimar::PopulationArray populations = model.Populations();
    double population[orlimar::CellCount];
    std::copy(populations.begin(), populations.end(), population);
    double sums[2 * orlimar::CellCount];
    const SumsFunction sumsAlone = orlimar::ForThisProcessor(Sums512, Sums256, Sums128);
    for (auto _ : state) {
        sumsAlone(weights, population, sums);
        benchmark::DoNotOptimize(sums);
        benchmark::ClobberMemory();
    }
}

// Eight runs side by side: seeds 1 .. 8 with the design parameters, each restarted every kRestart
// steps as in BM_SimStep. Reported per step of one run as the counter per_run_step (ns), to set
// beside BM_SimStep.
void BM_BatchStep(benchmark::State& state) {
    orlimar::RingBatch batch;
    std::array<orlimar::PopulationArray, orlimar::RingBatch::LaneCount> starts;
    for (int lane = 0; lane < orlimar::RingBatch::LaneCount; ++lane) {
        orlimar::RingModel model;
        orlimar::SeededSource source(static_cast<std::uint64_t>(lane) + 1);
        model.DrawRandomPopulation(source);
        starts[static_cast<std::size_t>(lane)] = model.Populations();
    }
    const auto load = [&] {
        for (int lane = 0; lane < orlimar::RingBatch::LaneCount; ++lane) {
            batch.Load(lane, orlimar::DesignParams(), starts[static_cast<std::size_t>(lane)]);
        }
    };
    load();
    int done = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(batch.Step());
        if (++done == kRestart) {
            state.PauseTiming();
            load();
            done = 0;
            state.ResumeTiming();
        }
    }
    state.counters["per_run_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * orlimar::RingBatch::LaneCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The processor's clock while it computes, to turn times into cycles: a chain of dependent 64-bit
// integer multiplies, 3 cycles each on current x86 cores. Reported as the counter GHz.
void BM_Clock(benchmark::State& state) {
    constexpr int kChain = 1 << 16;
    volatile std::uint64_t factor = 0x9E3779B97F4A7C15u;
    std::uint64_t x = 1;
    for (auto _ : state) {
        const std::uint64_t k = factor;
        for (int i = 0; i < kChain; ++i) {
            x *= k;
        }
        benchmark::DoNotOptimize(x);
    }
    state.counters["GHz"] =
        benchmark::Counter(3.0 * kChain / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Clock);
BENCHMARK(BM_SumsAlone);
BENCHMARK(BM_SimStepLiteral);
BENCHMARK(BM_SimStep);
BENCHMARK(BM_SimStepLiteralTail);
BENCHMARK(BM_SimStepTail);
BENCHMARK(BM_OrdinaryKernel);
BENCHMARK(BM_OrdinaryKernelTail);
BENCHMARK(BM_TailKernelTail);
BENCHMARK(BM_BatchStep);

}  // namespace

// `model_bench --vector-width` prints the doubles a vector of this processor's kernels holds
// (8, 4 or 2), so that the scripts choose the goals for the kernels that really run.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--vector-width") == 0) {
        std::printf("%d\n", orlimar::VectorWidthOfThisProcessor());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

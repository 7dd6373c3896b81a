// What the correctly rounded maths cost: the exponential three ways (the C library's, which
// rounds some arguments wrongly; the correctly rounded one with its fast path; MPFR alone) over
// the arguments of one parameter set and over random ones, the weight tables of a parameter set,
// for scale a run of 5000 steps (a typical sweep's run), set-up and weights included, and the
// literal step with either exponential: the C library's is the bench-only reference that the
// correctly rounded step and the fast steps are measured against.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "model/correct_maths.h"
#include "model/fp_fault.h"
#include "model/ring_model.h"
#include "model/step_kernel.h"

namespace {

orlimar::RingModel RingWithDistances() {
    orlimar::RingModel ring;
    for (int i = 0; i < orlimar::CellCount; ++i) {
        ring.CalcDistances(i);
    }
    return ring;
}

// -alpha * d and -beta * d for the 43 distinct distances: the 86 exponentials of a parameter set.
std::vector<double> Arguments(double alpha, double beta) {
    const orlimar::RingModel ring = RingWithDistances();
    std::set<double> distances;
    for (const orlimar::Cell& cell : ring.Cells()) {
        distances.insert(std::begin(cell.Dist), std::end(cell.Dist));
    }
    std::vector<double> arguments;
    for (double scale : {alpha, beta}) {
        for (double d : distances) {
            arguments.push_back(-1.0 * scale * d);
        }
    }
    return arguments;
}

// Arguments drawn evenly from (-700, 700), where every result is a normal double.
std::vector<double> RandomArguments() {
    std::mt19937_64 source(40);
    std::uniform_real_distribution<double> uniform(-700.0, 700.0);
    std::vector<double> arguments(4096);
    for (double& x : arguments) {
        x = uniform(source);
    }
    return arguments;
}

template <double (*Exp)(double),
          std::vector<double> (*Made)() = [] { return Arguments(0.3, 0.05); }>
void ExpOf(benchmark::State& state) {
    const std::vector<double> arguments = Made();
    for (auto _ : state) {
        for (double x : arguments) {
            benchmark::DoNotOptimize(Exp(x));
        }
    }
    state.counters["per_exp_ns"] = benchmark::Counter(
        static_cast<double>(arguments.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double LibraryExp(double x) {
    return std::exp(x);
}

void BM_ExpLibrary(benchmark::State& state) {
    ExpOf<LibraryExp>(state);
}
void BM_ExpCorrect(benchmark::State& state) {
    ExpOf<orlimar::cr::Exp>(state);
}
void BM_ExpMpfr(benchmark::State& state) {
    ExpOf<orlimar::cr::ExpFromMpfr>(state);
}
void BM_ExpLibraryRandom(benchmark::State& state) {
    ExpOf<LibraryExp, RandomArguments>(state);
}
void BM_ExpCorrectRandom(benchmark::State& state) {
    ExpOf<orlimar::cr::Exp, RandomArguments>(state);
}

// Both weight tables of one parameter set, as every run of a design sweep makes them; a new alpha
// each time, as a design's points have.
void BM_FillStepWeights(benchmark::State& state) {
    const orlimar::RingModel ring = RingWithDistances();
    auto weights = std::make_unique<orlimar::StepWeights>();
    double alpha = 0.3;
    for (auto _ : state) {
        alpha = alpha == 0.3 ? 0.30000000000000004 : 0.3;
        orlimar::FillStepWeights(*weights, alpha, 0.05, ring.Cells().data());
        benchmark::DoNotOptimize(weights->alpha[0][0]);
    }
}

// A whole run of 5000 steps from a seeded setup.
void BM_Run5000Steps(benchmark::State& state) {
    std::uint64_t seed = 1;
    for (auto _ : state) {
        orlimar::RingModel model;
        orlimar::SeededSource source(seed++);
        model.DrawRandomPopulation(source);
        model.SetParams(orlimar::DesignParams());
        for (int step = 0; step < 5000; ++step) {
            model.SimStep();
        }
        benchmark::DoNotOptimize(model.Colors().data());
    }
}

// The literal step, every exponential evaluated in place, from a seeded setup with the design
// parameters, started again every 4096 steps so that it never reaches the subnormal tail: with the
// correctly rounded exponential (the model's) and with the C library's, which faults on overflow
// as the model's does.
double LibraryStoredExp(double x) {
    return orlimar::fp::Stored(std::exp(x));
}

template <double (*Exp)(double)>
void LiteralStepWith(benchmark::State& state) {
    orlimar::RingModel start;
    orlimar::SeededSource source(1);
    start.DrawRandomPopulation(source);
    start.SetParams(orlimar::DesignParams());
    orlimar::RingModel model = start;
    int steps = 0;
    for (auto _ : state) {
        model.SimStepLiteralWith(Exp);
        benchmark::DoNotOptimize(model.Colors().data());
        if (++steps % 4096 == 0) {
            state.PauseTiming();
            model = start;
            state.ResumeTiming();
        }
    }
}

void BM_LiteralStepCorrect(benchmark::State& state) {
    LiteralStepWith<orlimar::fp::Exp>(state);
}
void BM_LiteralStepLibrary(benchmark::State& state) {
    LiteralStepWith<LibraryStoredExp>(state);
}

}  // namespace

BENCHMARK(BM_ExpLibrary);
BENCHMARK(BM_ExpCorrect);
BENCHMARK(BM_ExpMpfr);
BENCHMARK(BM_ExpLibraryRandom);
BENCHMARK(BM_ExpCorrectRandom);
BENCHMARK(BM_LiteralStepLibrary);
BENCHMARK(BM_LiteralStepCorrect);
BENCHMARK(BM_FillStepWeights);
BENCHMARK(BM_Run5000Steps)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

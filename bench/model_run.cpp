// The model alone along one long run, as the window's fastest speed steps it: a seeded setup with
// the design parameters, then every step in order, with no restarts (long runs reach tiny
// populations, which cost the step more). Prints the CPU time the steps took.
//
// Usage: model_run STEPS
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "model/ring_model.h"

int main(int argc, char** argv) {
    const long steps = argc > 1 ? std::atol(argv[1]) : 0;
    if (steps <= 0) {
        std::fprintf(stderr, "usage: model_run STEPS (a positive number)\n");
        return 2;
    }
    orlimar::RingModel model;
    orlimar::SeededSource source(1);
    model.DrawRandomPopulation(source);
    model.SetParams(orlimar::DesignParams());
    const std::clock_t start = std::clock();
    for (long i = 0; i < steps; ++i) {
        model.SimStep();
    }
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("steps %ld cpu_ms %.0f population0 %g\n", steps, cpuMs,
                model.Cells()[0].Population);
    return 0;
}

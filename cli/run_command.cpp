#include "run_command.h"

#include "csv_format.h"

namespace orlimar::cli {

RunOutcome RunSimulation(const RunSettings& settings, std::ostream& csv,
                         const std::atomic<bool>& stop) {
    RingModel model;
    model.CreateCells();
    RunOutcome outcome;
    csv << RunHeader(settings.detail) << '\n';
    outcome.steps.fault = PrepareModel(model, settings.params, settings.start);
    if (outcome.steps.fault) {
        return outcome;
    }
    csv << RunRow(0, model, settings.detail) << '\n';
    outcome.steps = RunSteps(model, settings.steps, settings.literal, stop, [&](std::int64_t step) {
        if (step % settings.every == 0 || step == settings.steps) {
            csv << RunRow(step, model, settings.detail) << '\n';
        }
        if (settings.snapshots && IsPlotStep(step)) {
            outcome.snapshots.push_back(Populations(model));
        }
    });
    csv.flush();
    return outcome;
}

}  // namespace orlimar::cli

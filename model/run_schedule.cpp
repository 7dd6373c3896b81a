/*
 * Counts the ticks of a run, tells on which of them a curve is due, and stops further curves once
 * the chart is full.
 */
#include "model/run_schedule.h"

#include "model/counters.h"

namespace orlimar {

void RunSchedule::Restart() {
    ResetSteps();
    ClearPlot();
    EnablePlotting();
}

void RunSchedule::EnablePlotting() {
    // One short of the interval, so that the tick after a setup plots the first curve.
    PlotPhase = PlotInterval - 1;
    PlotEnabled = true;
}

bool RunSchedule::Tick(RingModel& model) {
    model.SimStep();
    return CountStep();
}

bool RunSchedule::CountStep() {
    PlotPhase = WrappingIncrement(PlotPhase);
    StepCount = WrappingIncrement(StepCount);
    // With plotting off the phase is not reset and runs on past 1000, so EnablePlotting has to set
    // it anew.
    if (PlotPhase == PlotInterval && PlotEnabled) {
        PlotPhase = 0;
        return true;
    }
    return false;
}

std::int64_t RunSchedule::CurvesDueAfter(std::int64_t steps) {
    // Steps 1 to 1000 give 1; step 1001 gives 1000 / 1000 + 1 = 2.
    return steps <= 0 ? 0 : (steps - 1) / PlotInterval + 1;
}

void RunSchedule::CountPlottedElement() {
    PlottedItems = WrappingIncrement(PlottedItems);
}

void RunSchedule::FinishCurve() {
    if (PlottedItems > PlotLimit) {
        PlotEnabled = false;
    }
}

}  // namespace orlimar

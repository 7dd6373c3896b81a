#pragma once
// The rhythm of a run as the desktop program drives it: one model step per tick, a population
// curve on the chart every 1000 ticks starting with the first, and no more curves once the chart
// holds more than 970 elements (39 curves of 25 elements each).
//
// The window runs it tick by tick, the runner uses the same counting to know after which steps the
// window would have plotted, and the chart exporter replays those curves through it. The counters
// are 32-bit and wrap around (see counters.h).

#include <cstdint>

#include "model/ring_model.h"

namespace orlimar {

// The chart's fixed scales: cell number on x, log10(100 x population) on y.
struct ChartScale {
    double Low;
    double High;
};

class RunSchedule {
  public:
    static constexpr std::int32_t PlotInterval = 1000;  // ticks from one curve to the next
    static constexpr std::int32_t PlotLimit = 970;      // plotting stops beyond this many elements
    static constexpr ChartScale ChartX{0.0, 25.0};
    static constexpr ChartScale ChartY{-30.0, 5.0};

    // The state right after a setup: no steps, the first curve due after the next tick, an empty
    // chart. The window's setup sets the parts one at a time (see MainWindow::startNewSetup); the
    // others call this.
    void Restart();
    void ResetSteps() { StepCount = 0; }
    void ClearPlot() { PlottedItems = 0; }
    void EnablePlotting();

    // One tick: a step of `model`, then the counters. Returns true when a curve is due now (the
    // phase is then already back at 0). A fault in the step propagates before anything is counted.
    bool Tick(RingModel& model);

    // The counting half of Tick, for callers that step the model themselves.
    bool CountStep();

    // How many curves a run has made due after `steps` steps from a restart, while plotting goes
    // on: one after step 1, then one every PlotInterval steps.
    static std::int64_t CurvesDueAfter(std::int64_t steps);

    // The plotting rule's bookkeeping: every element added to the chart is counted, and a curve
    // that was completed disables plotting once the count passes PlotLimit.
    void CountPlottedElement();
    void FinishCurve();

    std::int32_t StepCount = 0;     // steps since the last setup
    std::int32_t PlotPhase = 0;     // ticks since the last curve
    std::int32_t PlottedItems = 0;  // chart elements since the chart was last cleared
    bool PlotEnabled = false;       // whether a further curve may be drawn
};

}  // namespace orlimar

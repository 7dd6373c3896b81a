#pragma once
// The main window: parameter fields, buttons, step counter, ring view and population chart, and the
// run they control. The window owns the ring model, the ring image and the chart.
//
// The run is driven by the tick timer (1 ms, keeping its period): by default one model step per
// delivered tick. The speed control under the ring slows the timer down (one step every 2 to
// 1000 ms) or runs a batch of 10 to 100,000 steps per tick. Every step of a batch goes through the
// whole tick (step, counters, a curve when one is due), so a run reaches the same state at any
// speed; a long batch is cut into slices of a few milliseconds, the rest continuing on the next
// tick, so that clicks and keys are handled in between. The ring image is painted once per slice
// and what the screen shows (the ring and the step label) is refreshed by a separate coarse timer
// at display rate. refreshScreen() does the same on demand.
//
// Keys, wherever the focus is except in a parameter field: Space start / stop, N or Ctrl+N new
// Setup, + and - one speed notch, and while stopped the right arrow one step.
//
// Failures end the handler they occur in and are reported through the ErrorReporter. While a report
// is open no tick runs, and a fault in the model's step also pauses the run (start / stop resumes
// it); otherwise a failing step would open the next box a millisecond after the last one closed.
// All handlers are public so that they can be exercised without an event loop.
//
// The controls keep their object names ("B_setup", "E_K1", "Timer1", ...) whatever the members
// holding them are called: tests and accessibility tools find them by these names.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "chart.h"
#include "error_reporter.h"
#include "population_csv.h"
#include "ring_model.h"
#include "run_schedule.h"
#include "uniform_source.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QKeyEvent;
class QPushButton;
class QSlider;
class QTimer;

namespace orlimar {

class ChartView;
class RingView;
class TickTimer;

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG).
char32_t SystemDecimalSeparator();

// Asks the user where to save a file; an empty result means cancelled.
using SaveFileChooser = std::function<QString(const QString& caption, const QString& filter)>;

struct MainWindowOptions {
    char32_t DecimalSeparator = SystemDecimalSeparator();
    ErrorReporter Reporter;          // default: a modal message box over the window
    SaveFileChooser ChooseSaveFile;  // default: the platform's file dialog
};

class MainWindow : public QWidget {
  public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Event handlers: the tick timer's tick, "new Setup" and "start / stop".
    void runTick();
    void startNewSetup();
    void toggleRun();

    // The speed control's notch, an index into RunSpeeds; out-of-range values are clamped.
    void setSpeed(int notch);
    int speed() const { return speed_; }
    // While stopped, one step with everything a tick does; otherwise nothing.
    void stepOnce();

    // Shows the latest step count and ring image now instead of at the next display refresh.
    void refreshScreen();

    bool isRunning() const;
    // Model steps completed since the window was created, across setups; for measuring the rate.
    std::uint64_t deliveredSteps() const { return deliveredSteps_; }

    RingModel& model() { return model_; }
    const ChartModel& chart() const;
    const QImage& ringImage() const;
    const std::vector<PopulationCurve>& plottedCurves() const { return curves_; }

    // The context menus' actions without the file dialog. Each reports a failure and returns false.
    bool saveChartAsPng(const QString& path);
    bool saveChartAsSvg(const QString& path);
    bool saveDataAsCsv(const QString& path);
    bool saveRingAsPng(const QString& path);

    // The run's counters as the handlers leave them; the rules that move them are the schedule's.
    RunSchedule& schedule() { return schedule_; }
    std::int32_t stepCount() const { return schedule_.StepCount; }
    std::int32_t plotPhase() const { return schedule_.PlotPhase; }
    bool isPlotEnabled() const { return schedule_.PlotEnabled; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void buildControls();
    void buildSpeedControl();
    bool handleShortcut(const QKeyEvent& event);
    void runBatch();
    void recordSteps(int steps);
    void buildContextMenus();
    void startUp();
    void shutDown();
    void createRingView();
    void setUpRingAndChart();
    void readParameters();
    void clearChart();
    void plotCurve();
    void setRunning(bool running);
    void scheduleScreenRefresh();
    void setStepText(const QString& text);
    void addSaveAction(QMenu* menu, const QString& text, const QString& filter,
                       bool (MainWindow::*save)(const QString&));

    // Runs action; a failure is reported and false returned.
    bool runGuarded(const std::function<void()>& action);
    void report(const QString& message);
    // True for an empty error; otherwise reports it.
    bool reportSaveError(const QString& error);

    char32_t decimalSeparator_;
    ErrorReporter reporter_;
    SaveFileChooser chooseSaveFile_;

    RingModel model_;
    RunSchedule schedule_;
    ClockReseededSource source_;
    std::vector<PopulationCurve> curves_;
    std::uint64_t deliveredSteps_ = 0;
    std::int32_t stepsToShow_ = 0;
    bool stepsChanged_ = false;
    bool reporting_ = false;
    int speed_ = 0;      // set by buildSpeedControl
    int batchLeft_ = 0;  // steps of the current batch still to run

    QLabel* stepLabel_ = nullptr;
    QFrame* ringPanel_ = nullptr;
    QWidget* ringPanelInside_ = nullptr;  // clips the 404 x 404 image to the panel's inside
    RingView* ringView_ = nullptr;
    QPushButton* setupButton_ = nullptr;
    QPushButton* startStopButton_ = nullptr;
    QLineEdit* k1Field_ = nullptr;
    QLineEdit* k2Field_ = nullptr;
    QLineEdit* growthField_ = nullptr;
    QLineEdit* alphaField_ = nullptr;
    QLineEdit* betaField_ = nullptr;
    ChartView* chartView_ = nullptr;
    QSlider* speedSlider_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    TickTimer* tickTimer_ = nullptr;
    QTimer* screenTimer_ = nullptr;
    QMenu* chartMenu_ = nullptr;
    QMenu* ringMenu_ = nullptr;
    std::array<QLineEdit*, ParamCount> parameterFields_{};  // in ParamTable's order
};

}  // namespace orlimar

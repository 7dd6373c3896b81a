#pragma once
// The main window: parameter fields, buttons, step counter, ring view and population chart, and the
// run they control. The window owns the ring model, the ring image and the chart.
//
// The run is driven by Timer1 (1 ms, keeping its period): by default one model step per delivered
// tick. The speed control under the ring slows the timer down (one step every 2 to 1000 ms) or
// runs a batch of 10 to 100,000 steps per tick. Every step of a batch goes through the whole tick
// (step, counters, a curve when one is due), so a run reaches the same state at any speed; a long
// batch is cut into slices of a few milliseconds, the rest continuing on the next tick, so that
// clicks and keys are handled in between. The ring image is painted once per slice and what the
// screen shows (the ring and lbl_Steps) is refreshed by a separate coarse timer at display rate.
// RefreshScreen does the same on demand.
//
// Keys, wherever the focus is except in a parameter field: Space start / stop, N or Ctrl+N new
// Setup, + and - one speed notch, and while stopped the right arrow one step.
//
// Failures end the handler they occur in and are reported through the ErrorReporter. While a report
// is open no tick runs, and a fault in the model's step also pauses the run (start / stop resumes
// it); otherwise a failing step would open the next box a millisecond after the last one closed.
// All handlers are public so that they can be exercised without an event loop.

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

struct FormOptions {
    char32_t DecimalSeparator = SystemDecimalSeparator();
    ErrorReporter Reporter;          // default: a modal message box over the window
    SaveFileChooser ChooseSaveFile;  // default: the platform's file dialog
};

class TForm1 : public QWidget {
  public:
    explicit TForm1(FormOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Event handlers.
    void Timer1Timer();
    void B_setupClick();
    void B_stopClick();

    // The speed control's notch, an index into RunSpeeds; out-of-range values are clamped.
    void SetSpeed(int notch);
    int Speed() const { return speed_; }
    // While stopped, one step with everything a tick does; otherwise nothing.
    void StepOnce();

    // Shows the latest step count and ring image now instead of at the next display refresh.
    void RefreshScreen();

    bool Running() const;
    // Model steps completed since the window was created, across setups; for measuring the rate.
    std::uint64_t DeliveredSteps() const { return deliveredSteps_; }

    RingModel& Model() { return model_; }
    const ChartModel& Chart() const;
    const QImage& RingImage() const;
    const std::vector<PopulationCurve>& PlottedCurves() const { return curves_; }

    // The context menus' actions without the file dialog. Each reports a failure and returns false.
    bool SaveChartAsPng(const QString& path);
    bool SaveChartAsSvg(const QString& path);
    bool SaveDataAsCsv(const QString& path);
    bool SaveRingAsPng(const QString& path);

    // The run's counters as the handlers leave them; the rules that move them are the schedule's.
    RunSchedule& Schedule() { return schedule_; }
    std::int32_t StepCount() const { return schedule_.StepCount; }
    std::int32_t PlotPhase() const { return schedule_.PlotPhase; }
    bool PlotEnabled() const { return schedule_.PlotEnabled; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildControls();
    void BuildSpeedControl();
    bool KeyCommand(const QKeyEvent& event);
    void RunBatch();
    void StepsDone(int steps);
    void BuildContextMenus();
    void FormCreate();
    void FormDestroy();
    void CreateImage();
    void SetupSequence();
    void ReadParams();
    void ClearChart();
    void PlotCurve();
    void SetRunning(bool running);
    void ScheduleScreenRefresh();
    void ShowStepsText(const QString& text);
    void AddSaveAction(QMenu* menu, const QString& text, const QString& filter,
                       bool (TForm1::*save)(const QString&));

    // Runs action; a failure is reported and false returned.
    bool Guarded(const std::function<void()>& action);
    void Report(const QString& message);
    bool Saved(const QString& error);

    char32_t separator_;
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
    int speed_ = 0;      // set by BuildSpeedControl
    int batchLeft_ = 0;  // steps of the current batch still to run

    QLabel* lbl_Steps = nullptr;
    QFrame* ZeichenPanel = nullptr;
    QWidget* panelClient_ = nullptr;  // clips the 404 x 404 image to the panel's inside
    RingView* DrawImage = nullptr;
    QPushButton* B_setup = nullptr;
    QPushButton* B_stop = nullptr;
    QLineEdit* E_K1 = nullptr;
    QLineEdit* E_K2 = nullptr;
    QLineEdit* E_growth = nullptr;
    QLineEdit* E_alpha = nullptr;
    QLineEdit* E_beta = nullptr;
    ChartView* RChart1 = nullptr;
    QSlider* speedSlider_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    TickTimer* Timer1 = nullptr;
    QTimer* screenTimer_ = nullptr;
    QMenu* chartMenu_ = nullptr;
    QMenu* ringMenu_ = nullptr;
    std::array<QLineEdit*, ParamCount> fields_{};  // in ParamTable's order
};

}  // namespace orlimar

#pragma once
// The main window: parameter fields, buttons, step counter, ring view and population chart, and the
// run they control. The window wires its controls to the run and shows what the run does; the
// parts without widgets live beside it: the run driver (ui/run_driver.h: the model, its schedule,
// the speed and the batches of steps a tick runs), the replay of a results row (ui/replay_check.h)
// and the designed layout (ui/window_layout.h).
//
// The run is driven by the tick timer (1 ms, keeping its period), one tick a driver's tick. The
// speed control under the ring slows the timer down (one step every 2 to 1000 ms) or runs a batch
// of 10 to 100,000 steps per tick. The ring image is painted once per slice of a batch and what the
// screen shows (the ring and the step label) is refreshed by a separate coarse timer at display
// rate. refreshScreen() does the same on demand.
//
// Every setup has a seed, shown in the seed field beside the parameters: "new Setup" takes one
// from the clock, Enter in the field sets up the seed typed there.
//
// Results: File > Open results (Ctrl+O), a file dropped on the window, or the program's command
// line open a CSV that orlimar-sim wrote (readback/results_file.h). A run, or a chosen row of a
// sweep, is set up stopped at step 0: the fields take its parameters, the seed field its seed. The
// run then stops at the row's step and the line under the chart says whether the populations equal
// the row's, bit for bit; screen readers read that line as the description of "Replay". A sweep
// opens its regime map beside the designed area and its rows under it (results_view.h), a scan its
// rows; choosing a map point lists its rows, choosing a row sets up its run. The title names the
// file and the row. File > Save animation writes the current run as a GIF (render/run_movie.h),
// made again from its setup on a worker thread.
//
// A disc of the ring can be selected (a click, or Left / Right with the ring focused) and its
// population changed by hand (the cell editor under the window: type a value, or change it in the
// steps it shows with Up / Down on the ring, the wheel, a drag or its buttons), stopped or running.
// Each change is an event of the run (RunDriver::Perturb): File > Save run writes the run as
// orlimar-sim run --perturb writes it, and the line under the chart says where the run goes from
// there (ui/perturbation_outcome.h). A run opened from such a file replays its changes.
//
// Keys, wherever the focus is except in a text field: Space start / stop, N or Ctrl+N new Setup,
// + and - one speed notch, and while stopped the right arrow one step.
//
// Failures end the handler they occur in and are reported through the ErrorReporter. While a report
// is open no tick runs, and a fault in the model's step also pauses the run (start / stop resumes
// it); otherwise a failing step would open the next box a millisecond after the last one closed.
// A file that cannot be opened or saved is reported and changes nothing. All handlers are public
// so that they can be exercised without an event loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "model/ring_model.h"
#include "model/run_schedule.h"
#include "readback/results_file.h"
#include "render/chart.h"
#include "runner/basins.h"
#include "ui/background_work.h"
#include "ui/designed_form.h"
#include "ui/error_reporter.h"
#include "ui/population_csv.h"
#include "ui/replay_check.h"
#include "ui/run_driver.h"
#include "ui/sweep_dialog.h"

class QAction;
class QMenu;
class QMenuBar;
class QKeyEvent;
class QTimer;

namespace orlimar {

struct BasinsRequest;
class CellEditor;
class CensusPanel;
class RingView;
class SweepMapPanel;
class SweepRowsPanel;
class TickTimer;

// Asks the user where to save a file, or which file to open; an empty result means cancelled.
using SaveFileChooser = std::function<QString(const QString& caption, const QString& filter)>;
using OpenFileChooser = SaveFileChooser;

struct MainWindowOptions {
    char32_t DecimalSeparator = SystemDecimalSeparator();
    ErrorReporter Reporter;          // default: a modal message box over the window
    SaveFileChooser ChooseSaveFile;  // default: the platform's file dialog
    OpenFileChooser ChooseOpenFile;  // default: the platform's file dialog
};

class MainWindow : public QWidget {
  public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Event handlers: the tick timer's tick, "new Setup" and "start / stop".
    void runTick();
    void startNewSetup();
    void toggleRun();

    // A setup as "new Setup" makes it, with the given seed instead of the clock's: Enter in the
    // seed field.
    void setUpSeed(std::uint64_t seed);
    // Where the current setup's populations came from: its seed, or the shares it was given.
    const StartFrom& start() const { return driver_.Start(); }

    // Opens a CSV that orlimar-sim wrote: a run is set up, and so is row `row` of a sweep, stopped
    // at step 0; a sweep opens its map and rows. Reports what is wrong and changes nothing then.
    bool openResults(const QString& path, std::optional<std::uint64_t> row = std::nullopt);
    // Sets up the run of row `row` of the open file, stopped at step 0.
    bool setUpRow(std::uint64_t row);
    // Closes the open file and its map and rows.
    void closeResults();
    // The line under the chart about the replayed row.
    QString replayText() const;

    // The current run from its setup to the step the counter shows (at step 0: to the replayed
    // row's step, or DefaultSteps) as an animated GIF, a frame every 1000 steps (or more, keeping
    // to about a thousand frames) at DefaultMovieFps. Reports a failure and returns false.
    bool saveAnimation(const QString& path);

    // Selects a disc (none: the editor hides).
    void selectCell(std::optional<int> cell);
    std::optional<int> selectedCell() const;
    // Cell `cell`'s population becomes `value` now, an event of the run; a replayed row's check
    // ends with it. Reports a failure and returns false.
    bool perturbCell(int cell, double value);
    // The selected cell's population changed by `steps` of the editor's step (not below 0), or
    // set to the typed text (the parameter fields' number format).
    bool stepSelectedCell(int steps);
    bool setSelectedCell(const QString& typed);
    const std::vector<Perturbation>& perturbations() const { return driver_.Perturbations(); }
    CellEditor* cellEditor() const { return cellEditor_; }
    RingView* ringView() const { return ringView_; }

    // The current run as `orlimar-sim run --perturb ... --out path` writes it, to the step the
    // counter shows (at step 0: to the replayed row's step, or DefaultSteps), with its sidecar.
    // Reports a failure and returns false.
    bool saveRun(const QString& path);

    // "Sweep…": the form's sweep (ui/sweep_dialog.h), the parameters not swept from the fields, run
    // by the sweep command on worker threads into `path` (its sidecar beside it), its map filling
    // in beside the ring as the rows are written, then opened as any sweep. A bad value is
    // reported and starts nothing; Cancel leaves the command's partial file to resume, the line
    // under the chart says where, and the map is again the open file's.
    bool sweep(const SweepForm& form, const QString& path);

    // "Basins…": a census of the fields' parameters, `starts` seeds from 1 run `steps` steps each
    // on worker threads (commands/basins.h), shown under the window as the attractors' fractions;
    // choosing one sets up its first seed and runs it. A bad value is reported and starts nothing
    // (the dialog says it in its own line instead and stays open).
    bool census(const QString& starts, const QString& steps);
    CensusPanel* censusPanel() const { return censusPanel_; }

    SweepMapPanel* mapPanel() const { return mapPanel_; }
    SweepRowsPanel* rowsPanel() const { return rowsPanel_; }

    // The speed control's notch, an index into RunSpeeds; out-of-range values are clamped.
    void setSpeed(int notch);
    int speed() const { return driver_.Speed(); }
    // While stopped, one step with everything a tick does; otherwise nothing.
    void stepOnce();

    // Shows the latest step count and ring image now instead of at the next display refresh.
    void refreshScreen();

    bool isRunning() const;
    // Model steps completed since the window was created, across setups; for measuring the rate.
    std::uint64_t deliveredSteps() const { return driver_.DeliveredSteps(); }

    RingModel& model() { return driver_.Model(); }
    const ChartModel& chart() const;
    const QImage& ringImage() const;
    const std::vector<PopulationCurve>& plottedCurves() const { return curves_; }

    // The context menus' actions without the file dialog. Each reports a failure and returns false.
    bool saveChartAsPng(const QString& path);
    bool saveChartAsSvg(const QString& path);
    bool saveDataAsCsv(const QString& path);
    bool saveRingAsPng(const QString& path);

    // The run's counters as the handlers leave them; the rules that move them are the schedule's.
    RunSchedule& schedule() { return driver_.Schedule(); }
    std::int32_t stepCount() const { return driver_.Schedule().StepCount; }
    std::int32_t plotPhase() const { return driver_.Schedule().PlotPhase; }
    bool isPlotEnabled() const { return driver_.Schedule().PlotEnabled; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void buildControls();
    void showSpeed();
    void buildMenu();
    void buildResultsPanels();
    // False when the setup failed (reported).
    bool setUpFrom(const StartFrom& start);
    void setUpTypedSeed();
    void showSeed(const StartFrom& start);
    void setUpReplay(const RowReplay& replay);
    void clearReplay();
    void checkReplay();
    void setReplayText(const QString& text);
    // The map for a sweep, the rows for a sweep or a scan, as results_ is.
    void showResults();
    // The same after the map showed something else (a sweep that did not finish).
    void showOpenResults();
    void updateTitle();
    // Runs `work` on a worker thread (background_work.h); false when cancelled.
    bool runWork(const QString& text, const BackgroundWork::Work& work);
    bool handleShortcut(const QKeyEvent& event);
    void sweepFromDialog();
    void censusFromDialog();
    bool runCensus(BasinsRequest request);
    // The parameters as the fields say; throws what the first bad field's conversion throws.
    ModelParams fieldParams() const;
    RunDriver::Hooks driverHooks();
    void recordSteps();
    void stepFailed(const std::string& message);
    void buildContextMenus();
    void startUp();
    void shutDown();
    void createRingView();
    void setUpRingAndChart(const StartFrom& start);
    void readParameters();
    void clearChart();
    void plotCurve();
    void setRunning(bool running);
    void scheduleScreenRefresh();
    void setStepText(const QString& text);
    // An action that asks `choose` for a file and hands its path to `use`.
    QAction* addFileAction(QMenu* menu, const QString& text, const QString& filter,
                           const OpenFileChooser& choose,
                           const std::function<void(const QString&)>& use);

    // Runs action; a failure is reported and false returned.
    bool runGuarded(const std::function<void()>& action);
    void report(const QString& message);
    // True for an empty error; otherwise reports it.
    bool reportSaveError(const QString& error);

    char32_t decimalSeparator_;
    ErrorReporter reporter_;
    SaveFileChooser chooseSaveFile_;
    OpenFileChooser chooseOpenFile_;

    RunDriver driver_;
    std::shared_ptr<const ResultsFile> results_;  // the file opened last
    std::optional<ReplayCheck> replay_;           // the row the run replays
    BackgroundWork* work_ = nullptr;              // the work running, if any
    bool closeAfterWork_ = false;
    std::vector<PopulationCurve> curves_;
    std::int32_t stepsToShow_ = 0;
    bool stepsChanged_ = false;
    bool reporting_ = false;

    DesignedForm form_;
    QMenuBar* menuBar_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveAnimationAction_ = nullptr;
    QAction* saveRunAction_ = nullptr;
    QAction* sweepAction_ = nullptr;
    QAction* basinsAction_ = nullptr;
    CensusPanel* censusPanel_ = nullptr;
    SweepForm sweepForm_;     // as the dialog was left
    BasinPoint censusPoint_;  // the last census's
    QAction* closeResultsAction_ = nullptr;
    SweepMapPanel* mapPanel_ = nullptr;
    SweepRowsPanel* rowsPanel_ = nullptr;
    CellEditor* cellEditor_ = nullptr;
    RingView* ringView_ = nullptr;
    TickTimer* tickTimer_ = nullptr;
    QTimer* screenTimer_ = nullptr;
    QMenu* chartMenu_ = nullptr;
    QMenu* ringMenu_ = nullptr;
};

}  // namespace orlimar

/*
 * Ties the main window together: the designed controls, the ring, the chart, the results panels
 * and the run driver. A tick timer calls driver_.Tick, and the driver calls back through its hooks
 * to paint the ring, plot a curve, check a replay or report a failed step; a single-shot timer
 * gathers the screen repaints. After start-up, new setups go through setUpFrom, whether from the
 * button, a seed, a census class or a results row. Long jobs run in runWork, where work_ marks one
 * in progress and keeps a second from starting. Failures reach the user through report, which also
 * holds the ticks.
 */
#include "ui/main_window.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTableView>
#include <QTimer>

#include "commands/basins.h"
#include "commands/run.h"
#include "commands/sweep.h"
#include "files/csv_format.h"
#include "model/number_text.h"
#include "model/uniform_source.h"
#include "render/save_file.h"
#include "runner/argument_rules.h"
#include "runner/run.h"
#include "runner/workers.h"
#include "store/input_text.h"
#include "ui/cell_editor.h"
#include "ui/census_panel.h"
#include "ui/chart_view.h"
#include "ui/float_text.h"
#include "ui/perturbation_outcome.h"
#include "ui/regime_map_view.h"
#include "ui/results_view.h"
#include "ui/ring_view.h"
#include "ui/row_queue.h"
#include "ui/run_speed.h"
#include "ui/tick_timer.h"
#include "ui/window_host.h"
#include "ui/window_keys.h"
#include "ui/window_layout.h"
#include "ui/window_movie.h"

namespace orlimar {
namespace {

constexpr int kScreenRefreshMs = 16;  // about one display frame
constexpr int kTakeRowsMs = 100;      // a sweep's rows are taken for its map in batches this apart

QString FileNameOf(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

// The command that writes what saveRun writes, for the run's sidecar: the options that decide the
// rows (a run from given shares has them in its record).
std::vector<std::string> RunCommandLine(const RunSettings& settings, const std::string& out) {
    std::vector<std::string> line{"orlimar-sim", "run"};
    for (const ParamInfo& param : ParamTable) {
        line.push_back("--" + std::string(param.Key));
        line.push_back(ShortestRoundTrip(settings.params.*param.Member));
    }
    if (!settings.start.shares) {
        line.insert(line.end(), {"--seed", std::to_string(settings.start.seed)});
    }
    line.insert(line.end(), {"--steps", std::to_string(settings.steps)});
    for (const Perturbation& change : settings.perturbations) {
        line.insert(line.end(), {"--perturb", PerturbationText(change)});
    }
    line.insert(line.end(), {"--out", out});
    return line;
}

}  // namespace

// The menus need the controls, and startUp needs the panels and the editor because the ring view
// is linked into their tab order, so the three build steps keep this order. The tick timer starts
// last, so the window opens with the run going.
MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent),
      decimalSeparator_(options.DecimalSeparator),
      reporter_(options.Reporter ? std::move(options.Reporter) : MessageBoxReporter(this)),
      chooseSaveFile_(std::move(options.ChooseSaveFile)),
      chooseOpenFile_(std::move(options.ChooseOpenFile)),
      driver_(driverHooks()) {
    // An option left empty falls back to Qt's own file dialog, so a caller can supply its own
    // chooser and never open one.
    if (!chooseSaveFile_) {
        chooseSaveFile_ = [this](const QString& caption, const QString& filter) {
            return QFileDialog::getSaveFileName(this, caption, QString(), filter);
        };
    }
    if (!chooseOpenFile_) {
        chooseOpenFile_ = [this](const QString& caption, const QString& filter) {
            return QFileDialog::getOpenFileName(this, caption, QString(), filter);
        };
    }
    buildControls();
    buildContextMenus();
    startUp();
    tickTimer_->Start();
}

MainWindow::~MainWindow() {
    shutDown();
}

RunDriver::Hooks MainWindow::driverHooks() {
    // The hooks only capture this, so they can be made in the constructor's initialiser list
    // before any widget exists; none of them may be called until buildControls and startUp have
    // run.
    return {
        [this] { recordSteps(); },
        [this] { return runGuarded([this] { plotCurve(); }); },
        [this] { checkReplay(); },  // stops the run there
        [this](const std::string& message) { stepFailed(message); },
    };
}

void MainWindow::buildControls() {
    form_ = BuildDesignedForm(this, decimalSeparator_);
    setAcceptDrops(true);
    connect(form_.setupButton, &QPushButton::clicked, this, [this] { startNewSetup(); });
    connect(form_.startStopButton, &QPushButton::clicked, this, [this] { toggleRun(); });
    connect(form_.seedField, &QLineEdit::returnPressed, this, [this] { setUpTypedSeed(); });
    // The buttons and the slider take some of the window's keys themselves (eventFilter).
    for (QWidget* target :
         {static_cast<QWidget*>(form_.setupButton), static_cast<QWidget*>(form_.startStopButton),
          static_cast<QWidget*>(form_.speedSlider)}) {
        target->installEventFilter(this);
    }

    tickTimer_ = new TickTimer(
        1, [this] { runTick(); }, this);
    tickTimer_->setObjectName(QStringLiteral("Timer1"));

    screenTimer_ = new QTimer(this);
    screenTimer_->setTimerType(Qt::CoarseTimer);
    screenTimer_->setSingleShot(true);
    screenTimer_->setInterval(kScreenRefreshMs);
    connect(screenTimer_, &QTimer::timeout, this, [this] { refreshScreen(); });

    // Called before valueChanged is connected, so that showing the first speed is not taken for a
    // change by the user.
    showSpeed();
    connect(form_.speedSlider, &QSlider::valueChanged, this,
            [this](int notch) { setSpeed(notch); });

    buildMenu();
    buildResultsPanels();

    // The client keeps its fixed size in the top left; the map takes the spare width beside it and
    // the rows table the spare height below, with the editor and the census under it.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setMenuBar(menuBar_);
    grid->addWidget(form_.client, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(mapPanel_, 0, 1);
    grid->addWidget(rowsPanel_, 1, 0, 1, 2);
    grid->addWidget(cellEditor_, 2, 0, 1, 2);
    grid->addWidget(censusPanel_, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    showResults();
}

// The keys and the slider both come here. Faster and Slower may pass a notch one past either end,
// so the range is left to SetSpeed: when it answers false, nothing shown changes. showSpeed moves
// the slider, whose valueChanged calls back into this method, but a slider set to the value it has
// emits nothing, so the loop ends.
void MainWindow::setSpeed(int notch) {
    if (driver_.SetSpeed(notch)) {
        showSpeed();
    }
}

void MainWindow::showSpeed() {
    const int notch = driver_.Speed();
    tickTimer_->SetInterval(RunSpeeds[static_cast<std::size_t>(notch)].IntervalMs);
    form_.speedSlider->setValue(notch);
    form_.speedLabel->setText(SpeedText(notch));
    FitToText(form_.speedLabel);
}

void MainWindow::buildMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    openAction_ = addFileAction(file, QStringLiteral("&Open results…"),
                                QStringLiteral("CSV files (*.csv);;All files (*)"), chooseOpenFile_,
                                [this](const QString& path) { openResults(path); });
    openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    saveAnimationAction_ = addFileAction(file, QStringLiteral("Save &animation…"),
                                         QStringLiteral("GIF animations (*.gif)"), chooseSaveFile_,
                                         [this](const QString& path) { saveAnimation(path); });
    saveRunAction_ =
        addFileAction(file, QStringLiteral("Save &run…"), QStringLiteral("CSV files (*.csv)"),
                      chooseSaveFile_, [this](const QString& path) { saveRun(path); });
    // The sweep and the census ask for their own values first, so they do not use addFileAction,
    // which opens a file chooser at once.
    sweepAction_ = file->addAction(QStringLiteral("&Sweep…"));
    connect(sweepAction_, &QAction::triggered, this, [this] { sweepFromDialog(); });
    basinsAction_ = file->addAction(QStringLiteral("&Basins…"));
    connect(basinsAction_, &QAction::triggered, this, [this] { censusFromDialog(); });
    closeResultsAction_ = file->addAction(QStringLiteral("&Close results"));
    connect(closeResultsAction_, &QAction::triggered, this, [this] { closeResults(); });
}

void MainWindow::buildResultsPanels() {
    mapPanel_ = new SweepMapPanel(this);
    mapPanel_->setFixedHeight(ClientSize.height());
    mapPanel_->setMinimumWidth(MapPanelWidth);
    rowsPanel_ = new SweepRowsPanel(this);
    rowsPanel_->setMinimumHeight(RowsPanelHeight);
    censusPanel_ = new CensusPanel(this);
    censusPanel_->setVisible(false);
    // The setup comes first: it replaces the populations and resets the steps, and only then does
    // the run go on from the chosen seed.
    censusPanel_->SetChooser([this](std::uint64_t seed) {
        setUpSeed(seed);
        setRunning(true);
    });
    cellEditor_ = new CellEditor(decimalSeparator_, this);
    cellEditor_->setVisible(false);
    cellEditor_->SetHandlers([this](const QString& typed) { setSelectedCell(typed); },
                             [this](int steps) { stepSelectedCell(steps); });
    // After the designed controls in the tab order.
    QWidget* const chain[] = {
        form_.speedSlider,          mapPanel_->XChooser(),     mapPanel_->YChooser(),
        mapPanel_->ValueChooser(),  mapPanel_->MapView(),      rowsPanel_->AllRowsButton(),
        rowsPanel_->Table(),        rowsPanel_->SetUpButton(), cellEditor_->PopulationField(),
        cellEditor_->StepChooser(), cellEditor_->LessButton(), cellEditor_->MoreButton()};
    // setTabOrder links pairs, so the ring view can be put in later between SetUpButton and
    // PopulationField (createRingView).
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
    // Choosing a point on the map does not set anything up by itself; it narrows the table to the
    // rows behind that point, and a row chosen there goes to setUpRow.
    mapPanel_->SetPointHandler([this](const std::vector<std::uint64_t>& rows,
                                      const QString& where) { rowsPanel_->ShowRows(rows, where); });
    rowsPanel_->SetRowHandler([this](std::uint64_t row) { setUpRow(row); });
}

// The file's caption is the action's text without its accelerator and ellipsis; a cancelled
// choice does nothing.
QAction* MainWindow::addFileAction(QMenu* menu, const QString& text, const QString& filter,
                                   const OpenFileChooser& choose,
                                   const std::function<void(const QString&)>& use) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this, [text, filter, &choose, use] {
        QString caption = text;
        // 'Save &run…' becomes 'Save run': the ellipsis is one character, so chop(1) takes just
        // that. The texts passed in must therefore end in '…'.
        caption.remove(QLatin1Char('&')).chop(1);
        const QString path = choose(caption, filter);
        if (!path.isEmpty()) {
            use(path);
        }
    });
    return action;
}

void MainWindow::buildContextMenus() {
    const QString png = QStringLiteral("PNG images (*.png)");
    // Adapts a member function that returns bool to the void callback; the result can be dropped
    // because the save methods report their own failures.
    const auto saving = [this](bool (MainWindow::*save)(const QString&)) {
        return [this, save](const QString& path) { (this->*save)(path); };
    };
    chartMenu_ = new QMenu(this);
    chartMenu_->setObjectName(QStringLiteral("chartMenu"));
    addFileAction(chartMenu_, QStringLiteral("Save chart as PNG…"), png, chooseSaveFile_,
                  saving(&MainWindow::saveChartAsPng));
    addFileAction(chartMenu_, QStringLiteral("Save chart as SVG…"),
                  QStringLiteral("SVG drawings (*.svg)"), chooseSaveFile_,
                  saving(&MainWindow::saveChartAsSvg));
    addFileAction(chartMenu_, QStringLiteral("Save data as CSV…"),
                  QStringLiteral("CSV files (*.csv)"), chooseSaveFile_,
                  saving(&MainWindow::saveDataAsCsv));
    form_.chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(form_.chart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { chartMenu_->popup(form_.chart->mapToGlobal(pos)); });

    ringMenu_ = new QMenu(this);
    ringMenu_->setObjectName(QStringLiteral("ringMenu"));
    addFileAction(ringMenu_, QStringLiteral("Save ring as PNG…"), png, chooseSaveFile_,
                  saving(&MainWindow::saveRingAsPng));
    form_.ringPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(form_.ringPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ringMenu_->popup(form_.ringPanel->mapToGlobal(pos)); });
}

void MainWindow::createRingView() {
    ringView_ = new RingView(form_.ringPanelInside);
    ringView_->setObjectName(QStringLiteral("DrawImage"));
    ringView_->move(0, 0);
    // Right clicks on the image reach the panel, which owns the ring's menu.
    ringView_->setContextMenuPolicy(Qt::NoContextMenu);
    ringView_->SetHandlers([this](int cell) { selectCell(cell); },
                           [this](int steps) { stepSelectedCell(steps); });
    // The ring, then its editor, after the other controls.
    QWidget::setTabOrder(rowsPanel_->SetUpButton(), ringView_);
    // Relinks the pair made in buildResultsPanels so that Tab goes from the table's button to the
    // ring and on to the editor.
    QWidget::setTabOrder(ringView_, cellEditor_->PopulationField());
}

void MainWindow::startUp() {
    runGuarded([this] {
        createRingView();
        // Until a step count is first shown, the label holds the distance between neighbours, to
        // 15 significant digits.
        setStepText(QString::fromStdString(
            FormatGeneral(RingModel::NeighbourDistance(), 15, decimalSeparator_)));
        setUpRingAndChart(StartFrom{std::nullopt, ClockSeed()});
        driver_.Schedule().ResetSteps();
        // The scales are set after the setup, because that clears the chart model, and plotting is
        // enabled only once the empty chart has been rendered.
        SetRunScales(form_.chart->Model());
        form_.chart->Model().Render();
        driver_.Schedule().EnablePlotting();
    });
}

// The timers stop first so that no tick or refresh reaches the ring while it is being deleted. The
// ring view is a descendant of the ring panel, so it has to go before it; the other way round the
// panel would delete it and ringView_ would then be deleted twice.
void MainWindow::shutDown() {
    tickTimer_->Stop();
    screenTimer_->stop();
    delete ringView_;
    ringView_ = nullptr;
    delete form_.ringPanel;
    form_.ringPanel = nullptr;
}

// The driver must be populated before the ring is painted from its model. The parameters are read
// last, so when a field's text makes ReadParams throw, the new populations are already on the ring
// and the chart is already cleared; setUpFrom then reports the failure and does not reach
// EnablePlotting.
void MainWindow::setUpRingAndChart(const StartFrom& start) {
    showSeed(start);
    driver_.Populate(start);
    ringView_->PaintCells(driver_.Model().Cells());
    scheduleScreenRefresh();
    clearChart();
    readParameters();
}

// Passes the texts on unparsed, in ParamTable's order, together with the separator the fields are
// written with.
void MainWindow::readParameters() {
    std::array<std::string, ParamCount> texts;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        texts[i] = form_.parameterFields[i]->text().toStdString();
    }
    driver_.ReadParams(texts, decimalSeparator_);
}

// The drawing, the plot schedule and the stored curves go together; curves left in curves_ would
// be written into the CSV of the next run.
void MainWindow::clearChart() {
    form_.chart->Model().Clear();
    driver_.Schedule().ClearPlot();
    curves_.clear();
}

void MainWindow::plotCurve() {
    // Each curve is kept with its step count as well as drawn, because saveDataAsCsv writes
    // curves_ and not what the chart shows.
    curves_.push_back(PopulationCurve{stepCount(), driver_.Model().Populations()});
    PlotPopulation(form_.chart->Model(), curves_.back().Populations, driver_.Schedule());
}

void MainWindow::runTick() {
    // A modal message box runs its own event loop, so ticks still arrive while it is open.
    if (reporting_) {
        return;  // the user has not yet read the last report
    }
    driver_.Tick();
}

void MainWindow::stepOnce() {
    if (isRunning() || reporting_) {
        return;
    }
    driver_.StepOnce();
}

// Paints the ring's image at once but leaves the screen to the refresh timer, so several batches
// of steps can share one repaint.
void MainWindow::recordSteps() {
    ringView_->PaintCells(driver_.Model().Cells());
    stepsToShow_ = stepCount();
    stepsChanged_ = true;
    scheduleScreenRefresh();
}

void MainWindow::stepFailed(const std::string& message) {
    // The timer still runs while the box is open, but reporting_ makes runTick return early; the
    // run is stopped once the user has read the message.
    report(QString::fromStdString(message));
    setRunning(false);
}

void MainWindow::startNewSetup() {
    setUpFrom(StartFrom{std::nullopt, ClockSeed()});
}

void MainWindow::setUpSeed(std::uint64_t seed) {
    setUpFrom(StartFrom{std::nullopt, seed});
}

// clearReplay comes first so that an old stop step or verdict cannot carry over into the new run.
// Returns false when the setup threw; the failure has been reported by then, and setUpReplay uses
// the result to skip the comparison that needs a complete setup.
bool MainWindow::setUpFrom(const StartFrom& start) {
    clearReplay();
    driver_.Schedule().ResetSteps();
    return runGuarded([this, &start] {
        setUpRingAndChart(start);
        driver_.Schedule().EnablePlotting();
    });
}

void MainWindow::setUpTypedSeed() {
    std::uint64_t seed = 0;
    try {
        // Checked before anything changes, so a mistyped seed leaves the current run as it was.
        seed = ParseUnsigned("Seed", form_.seedField->text().trimmed().toStdString());
    } catch (const UsageError& error) {
        report(QString::fromStdString(error.what()));
        return;
    }
    setUpSeed(seed);
}

void MainWindow::showSeed(const StartFrom& start) {
    // A start from given shares has no seed; the empty field then shows its placeholder, 'given
    // shares'.
    form_.seedField->setText(start.shares ? QString() : QString::number(start.seed));
}

void MainWindow::toggleRun() {
    setRunning(!isRunning());
}

bool MainWindow::isRunning() const {
    return tickTimer_->IsActive();
}

void MainWindow::setRunning(bool running) {
    // The batch is dropped both on starting and on stopping, so steps left over from one do not
    // carry on after the change.
    driver_.DropBatch();
    if (running) {
        tickTimer_->Start();
    } else {
        tickTimer_->Stop();
    }
}

bool MainWindow::handleShortcut(const QKeyEvent& event) {
    // Typing in a field must not start, stop or reset the run: a space, an n or a + belongs to the
    // text there.
    if (qobject_cast<QLineEdit*>(focusWidget()) != nullptr) {
        return false;  // the fields keep their keys
    }
    const std::optional<WindowCommand> command =
        WindowKeyCommand(event.key(), event.modifiers(), event.isAutoRepeat(), isRunning());
    if (!command) {
        return false;
    }
    switch (*command) {
        // None differs from no command at all: the key is taken, so that the focused control does
        // not act on it, yet nothing happens.
        case WindowCommand::None:
            break;
        case WindowCommand::ToggleRun:
            toggleRun();
            break;
        case WindowCommand::NewSetup:
            startNewSetup();
            break;
        case WindowCommand::Faster:
            setSpeed(speed() + 1);
            break;
        case WindowCommand::Slower:
            setSpeed(speed() - 1);
            break;
        case WindowCommand::StepOnce:
            stepOnce();
            break;
    }
    return true;
}

// The buttons and the slider would take some of the window's keys themselves (Space presses a
// button, the right arrow moves the slider), so their key presses are looked at first.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && handleShortcut(static_cast<QKeyEvent&>(*event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Keys no child took, or with the window itself focused.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (handleShortcut(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::scheduleScreenRefresh() {
    // A timer already running is not restarted. Restarting it at every change would push the
    // repaint back for as long as changes keep coming; this way it comes about 16 ms after the
    // first of them.
    if (!screenTimer_->isActive()) {
        screenTimer_->start();
    }
}

void MainWindow::refreshScreen() {
    // setUpReplay calls this directly, so a refresh still pending is cancelled rather than done
    // twice.
    screenTimer_->stop();
    // Only new steps rewrite the label; a refresh for another reason leaves its text alone.
    if (stepsChanged_) {
        setStepText(QString::number(stepsToShow_));
        stepsChanged_ = false;
    }
    ringView_->ShowChanges();
    if (const std::optional<int> cell = selectedCell()) {
        cellEditor_->Show(*cell, driver_.Model().Populations()[static_cast<std::size_t>(*cell)]);
    }
}

void MainWindow::setStepText(const QString& text) {
    form_.stepLabel->setText(text);
    FitToText(form_.stepLabel);
}

const ChartModel& MainWindow::chart() const {
    return form_.chart->Model();
}

const QImage& MainWindow::ringImage() const {
    return ringView_->Image();
}

// Turns exceptions into a message and a false result. Anything not derived from std::exception
// passes through. What the action changed before it threw is not undone.
bool MainWindow::runGuarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& failure) {
        report(QString::fromUtf8(failure.what()));
        return false;
    }
}

void MainWindow::report(const QString& message) {
    // Set for as long as the reporter runs, which for a modal box is until the user closes it;
    // runTick and stepOnce do nothing meanwhile. The rollback restores the earlier value, so a
    // report made while another is open does not release the ticks too soon.
    const QScopedValueRollback<bool> open(reporting_, true);
    reporter_(ErrorBoxText(message));
}

bool MainWindow::reportSaveError(const QString& error) {
    if (error.isEmpty()) {
        return true;
    }
    report(error);
    return false;
}

bool MainWindow::saveChartAsPng(const QString& path) {
    return reportSaveError(SavePicture(ChartPicture(form_.chart->Model()), false, path));
}

bool MainWindow::saveChartAsSvg(const QString& path) {
    return reportSaveError(SavePicture(ChartPicture(form_.chart->Model()), true, path));
}

bool MainWindow::saveDataAsCsv(const QString& path) {
    const QByteArray csv = QByteArray::fromStdString(PopulationCsv(curves_));
    // A write that takes fewer bytes than the whole text counts as a failure.
    return reportSaveError(SaveFileAtomically(
        path, [&csv](QIODevice& device) { return device.write(csv) == csv.size(); }));
}

bool MainWindow::saveRingAsPng(const QString& path) {
    return reportSaveError(SaveImagePng(ringImage(), path));
}

// Events still reach the window during the work, so the file actions are disabled and work_ is set
// for the methods that check it. Returns what Run returns; the callers catch what it throws and
// word the message for their own job.
bool MainWindow::runWork(const QString& text, const BackgroundWork::Work& work) {
    BackgroundWork background(this, text);
    work_ = &background;
    for (QAction* action : {openAction_, saveAnimationAction_, saveRunAction_, sweepAction_,
                            basinsAction_, closeResultsAction_}) {
        action->setEnabled(false);
    }
    // The guard is made after background and so runs before background is destroyed: work_ does
    // not outlast the object it points to, even when Run throws. A close asked for meanwhile is
    // put off to a later pass of the event loop, when work_ is null and closeEvent lets it
    // through.
    const auto done = qScopeGuard([this] {
        work_ = nullptr;
        openAction_->setEnabled(true);
        saveAnimationAction_->setEnabled(true);
        saveRunAction_->setEnabled(true);
        sweepAction_->setEnabled(true);
        basinsAction_->setEnabled(true);
        // Depends on there being results, unlike the others; openResults sets it again through
        // showResults once the new file is in place.
        closeResultsAction_->setEnabled(results_ != nullptr);
        if (closeAfterWork_) {
            QTimer::singleShot(0, this, &QWidget::close);
        }
    });
    return background.Run(work);
}

bool MainWindow::openResults(const QString& path, std::optional<std::uint64_t> row) {
    if (work_ != nullptr) {
        return false;
    }
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        std::shared_ptr<ResultsFile> results;
        const bool read = runWork(
            QStringLiteral("Reading %1…").arg(FileNameOf(file)),
            [&](const std::atomic<bool>& stop, std::atomic<int>& permille) {
                results = std::make_shared<ResultsFile>(
                    file, stop, [&permille](std::uint64_t done, std::uint64_t total) {
                        // Progress in thousandths: 512 of 2048 gives 512000 / 2048 = 250. A total
                        // of 0 would divide by zero and stays at 0.
                        permille.store(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
                    });
            });
        // Stopped before the end: the file open before stays as it was, and nothing is reported.
        if (!read) {
            return false;
        }
        // Everything that can fail is done before anything changes.
        const std::optional<RowReplay> replay = RowToReplay(*results, row);
        // Must be set before setUpReplay, which takes the file's name from results_.
        results_ = results;
        // A scan varies one parameter: its rows, but no map.
        if (results->Kind() == ResultsKind::Sweep) {
            mapPanel_->SetResults(results);
        }
        if (results->Kind() != ResultsKind::Run) {
            rowsPanel_->SetResults(results);
        }
        showResults();
        if (replay) {
            setUpReplay(*replay);
        } else {
            clearReplay();  // the row replayed belongs to the file open before
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that the user reads about the file's
        // size and not a bare allocation message.
        report(QStringLiteral("'%1' is too large to open here").arg(FileNameOf(file)));
    } catch (const std::exception& error) {
        report(QString::fromStdString(error.what()));
    }
    return false;
}

bool MainWindow::setUpRow(std::uint64_t row) {
    if (!results_) {
        return false;
    }
    try {
        setUpReplay(results_->Replay(row));
        return true;
    } catch (const UsageError& error) {
        report(QString::fromStdString(error.what()));
        return false;
    }
}

void MainWindow::closeResults() {
    if (work_ != nullptr) {
        return;
    }
    // Reset before clearReplay, which rebuilds the title: with results_ still set the title would
    // go on naming the closed file.
    results_.reset();
    clearReplay();
    showResults();
}

// Undoes what a sweep that did not finish left in the map panel: back to the open sweep's map, or
// to none when no sweep is open.
void MainWindow::showOpenResults() {
    if (results_ && results_->Kind() == ResultsKind::Sweep) {
        mapPanel_->SetResults(results_);
    } else {
        mapPanel_->EndSweep();
    }
    showResults();
}

void MainWindow::showResults() {
    // No open file is treated like a run's file: both panels are hidden. A sweep shows the map and
    // the rows, and other kinds the rows alone.
    const ResultsKind kind = results_ ? results_->Kind() : ResultsKind::Run;
    mapPanel_->setVisible(kind == ResultsKind::Sweep);
    rowsPanel_->setVisible(kind != ResultsKind::Run);
    closeResultsAction_->setEnabled(results_ != nullptr);
    // Showing or hiding a panel leaves the layout to be redone later; it is activated now so that
    // adjustSize sees the new size hint.
    layout()->activate();
    adjustSize();
}

void MainWindow::setUpReplay(const RowReplay& replay) {
    // The check stays a local until the setup is done, because setUpFrom calls clearReplay, which
    // resets replay_ along with the stop step, the text and the marked row.
    ReplayCheck check(replay, FileNameOf(results_->Path()));
    const std::array<QString, ParamCount> texts = check.FieldTexts(decimalSeparator_);
    // setUpFrom reads the parameters back from the fields, so the row's values must be in them
    // first.
    for (std::size_t i = 0; i < ParamCount; ++i) {
        form_.parameterFields[i]->setText(texts[i]);
    }
    setRunning(false);
    const bool setUp = setUpFrom(replay.start);
    // Makes the label show the new step count at once instead of with the next step.
    stepsToShow_ = stepCount();
    stepsChanged_ = true;
    refreshScreen();
    replay_ = std::move(check);
    rowsPanel_->MarkRow(replay.row);
    updateTitle();
    if (!setUp) {  // reported; there is no run to compare
        setReplayText(replay_->SetUpFaultText());
        return;
    }
    driver_.PlanPerturbations(replay.perturbations);
    driver_.StopAt(replay_->CompareStep());
    setReplayText(replay_->SetUpText());
    // Step 0 is already reached with no step run, so the driver has no step after which to stop;
    // the comparison is made here.
    if (replay_->CompareStep() == 0) {
        checkReplay();
    }
}

void MainWindow::clearReplay() {
    replay_.reset();
    driver_.StopAt(std::nullopt);
    setReplayText(QString());
    rowsPanel_->MarkRow(std::nullopt);
    updateTitle();
}

void MainWindow::checkReplay() {
    driver_.StopAt(std::nullopt);  // said once
    setRunning(false);
    setReplayText(replay_->Verdict(stepCount(), driver_.Model().Populations()));
}

// A screen reader finds the line by its name, "Replay", and reads what it says as its description.
void MainWindow::setReplayText(const QString& text) {
    form_.replayLabel->setText(text);
    form_.replayLabel->setAccessibleDescription(text);
}

QString MainWindow::replayText() const {
    return form_.replayLabel->text();
}

// A replayed row takes precedence over the open file. The file of a single run opens no panel, so
// it leaves the title plain.
void MainWindow::updateTitle() {
    QString title = QString::fromUtf8(WindowTitle);
    if (replay_) {
        title += QStringLiteral(" – ") + replay_->TitleText();
    } else if (results_ && results_->Kind() != ResultsKind::Run) {
        title += QStringLiteral(" – ") + FileNameOf(results_->Path());
    }
    setWindowTitle(title);
}

bool MainWindow::saveAnimation(const QString& path) {
    if (work_ != nullptr) {
        return false;
    }
    if (!path.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive)) {
        report(QStringLiteral("'%1' must end in .gif").arg(path));
        return false;
    }
    RunSettings settings;
    try {
        settings =
            driver_.MovieSettings(replay_ ? std::optional(replay_->Row().step) : std::nullopt);
    } catch (const std::runtime_error& error) {
        report(QString::fromStdString(error.what()));
        return false;
    }
    QByteArray movie;
    try {
        const bool made = runWork(QStringLiteral("Saving the animation…"),
                                  [&](const std::atomic<bool>& stop, std::atomic<int>& permille) {
                                      // The whole animation is built in memory and written only
                                      // when complete, so a cancelled or failed job leaves an
                                      // existing file untouched.
                                      movie = MakeWindowMovie(settings, stop, permille);
                                  });
        if (!made) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        report(QStringLiteral("The animation is too large to be made here"));
        return false;
    } catch (const std::exception& error) {
        report(QStringLiteral("Could not make the animation: %1")
                   .arg(QString::fromStdString(error.what())));
        return false;
    }
    return reportSaveError(SaveFileAtomically(
        path, [&movie](QIODevice& device) { return device.write(movie) == movie.size(); }));
}

void MainWindow::selectCell(std::optional<int> cell) {
    // A number outside 0 to CellCount - 1 clears the selection, just as an empty one does.
    if (cell && (*cell < 0 || *cell >= static_cast<int>(CellCount))) {
        cell.reset();
    }
    ringView_->SetSelected(cell);
    cellEditor_->setVisible(cell.has_value());
    if (cell) {
        cellEditor_->Show(*cell, driver_.Model().Populations()[static_cast<std::size_t>(*cell)],
                          true);
        ringView_->setAccessibleDescription(QStringLiteral("Cell %1 selected").arg(*cell));
    }
}

std::optional<int> MainWindow::selectedCell() const {
    return ringView_->Selected();
}

bool MainWindow::perturbCell(int cell, double value) {
    if (work_ != nullptr || cell < 0 || cell >= static_cast<int>(CellCount)) {
        return false;
    }
    // Copied before the change, because FollowPerturbation is given the populations as they were.
    const PopulationArray before = driver_.Model().Populations();
    if (!runGuarded([&] { driver_.Perturb(cell, value); })) {
        return false;
    }
    if (replay_) {
        clearReplay();  // the run is no longer the row's
    }
    const PerturbationOutcome outcome =
        FollowPerturbation(driver_.Model(), before, DefaultPeriodTolerance);
    const std::string valueText = WithDecimalSeparator(ShortestRoundTrip(value), decimalSeparator_);
    // Written after clearReplay above, which blanks the same line and would wipe out the outcome.
    setReplayText(
        QString::fromStdString(PerturbationOutcomeText(stepCount(), cell, valueText, outcome)));
    // Comparing an empty selection with a cell number gives false, so the editor is touched only
    // when it shows this cell.
    if (selectedCell() == cell) {
        cellEditor_->Show(cell, value, true);
    }
    return true;
}

bool MainWindow::stepSelectedCell(int steps) {
    const std::optional<int> cell = selectedCell();
    if (!cell) {
        return false;
    }
    const double now = driver_.Model().Populations()[static_cast<std::size_t>(*cell)];
    // Stepping does not go below 0: at 0.03 with a step of 0.05, one step down gives -0.02, which
    // becomes 0.
    return perturbCell(*cell, std::max(0.0, now + steps * cellEditor_->Step()));
}

bool MainWindow::setSelectedCell(const QString& typed) {
    const std::optional<int> cell = selectedCell();
    if (!cell) {
        return false;
    }
    double value = 0;
    try {
        // A typed value is not clamped like a stepped one; perturbCell passes it on and reports it
        // if Perturb throws.
        value = ParseFloatText(typed.toStdString(), decimalSeparator_);
    } catch (const std::exception& error) {
        report(QStringLiteral("Population: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    return perturbCell(*cell, value);
}

bool MainWindow::saveRun(const QString& path) {
    if (work_ != nullptr) {
        return false;
    }
    RunRequest request;
    try {
        request.settings =
            driver_.RunSoFar(replay_ ? std::optional(replay_->Row().step) : std::nullopt);
    } catch (const std::runtime_error& error) {
        report(QString::fromStdString(error.what()));
        return false;
    }
    request.seedGiven = !request.settings.start.shares;
    request.out = QFile::encodeName(path).toStdString();
    request.commandLine = RunCommandLine(request.settings, request.out);
    RunResult result;
    std::vector<std::string> notes;
    try {
        const bool made = runWork(QStringLiteral("Saving the run…"),
                                  [&](const std::atomic<bool>& stop, std::atomic<int>& permille) {
                                      WindowHost host(stop, permille);
                                      result = MakeRun(request, host);
                                      notes = host.Notes();
                                  });
        if (!made || result.status == InterruptedStatus) {
            return false;
        }
    } catch (const std::exception& error) {
        report(
            QStringLiteral("Could not save the run: %1").arg(QString::fromStdString(error.what())));
        return false;
    }
    // A run that ends in a fault still counts as saved; other statuses are reported with the notes
    // the command left, joined by colons.
    if (result.status != ExitOk && result.status != ExitFault) {
        QString text = QStringLiteral("Could not save the run");
        for (const std::string& note : notes) {
            text += QStringLiteral(": ") + QString::fromStdString(note);
        }
        report(text);
        return false;
    }
    return true;
}

// Throws at the first field that does not parse; the callers run it inside runGuarded, so the user
// sees the message.
ModelParams MainWindow::fieldParams() const {
    ModelParams params;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        params.*ParamTable[i].Member =
            ParseFloatText(form_.parameterFields[i]->text().toStdString(), decimalSeparator_);
    }
    return params;
}

void MainWindow::sweepFromDialog() {
    ModelParams others;
    if (!runGuarded([&] { others = fieldParams(); })) {
        return;
    }
    SweepDialog dialog(sweepForm_, others, decimalSeparator_, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Kept even if the file chooser is then cancelled, so the next sweep starts from the same
    // entries.
    sweepForm_ = dialog.Form();
    const QString path =
        chooseSaveFile_(QStringLiteral("Sweep"), QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty()) {
        sweep(sweepForm_, path);
    }
}

bool MainWindow::sweep(const SweepForm& form, const QString& path) {
    if (work_ != nullptr) {
        return false;
    }
    SweepRequest request;
    if (!runGuarded([&] {
            request = ReadSweepForm(form, fieldParams(), decimalSeparator_,
                                    QFile::encodeName(path).toStdString());
        })) {
        return false;
    }
    // The map fills in beside the ring as the command writes the rows: they are handed over
    // without waiting on either side and taken in batches (row_queue.h).
    RowQueue arrived;
    request.rowWritten = [&arrived](const std::string& row) { arrived.Push(row); };
    QTimer take;
    take.setInterval(kTakeRowsMs);
    connect(&take, &QTimer::timeout, this, [&] { mapPanel_->AddRows(arrived.Take()); });
    SweepResult result;
    std::vector<std::string> notes;
    bool made = false;
    try {
        mapPanel_->StartSweep(std::make_unique<ArrivingSweep>(FileNameOf(request.out).toStdString(),
                                                              SweepHeader(), request.settings.axes,
                                                              SweepRows(request)));
        mapPanel_->setVisible(true);
        layout()->activate();
        adjustSize();
        take.start();
        made = runWork(QStringLiteral("Sweeping…"),
                       [&](const std::atomic<bool>& stop, std::atomic<int>& permille) {
                           WindowHost host(stop, permille);
                           result = MakeSweep(request, host);
                           notes = host.Notes();
                       });
        take.stop();
        // Rows written since the last timeout, about 100 ms of them, are still in the queue.
        mapPanel_->AddRows(arrived.Take());
    } catch (const std::exception& error) {
        showOpenResults();
        report(QString::fromStdString(error.what()));
        return false;
    }
    if (!made || result.status != ExitOk) {
        showOpenResults();
        setReplayText(QString::fromStdString(notes.empty() ? "stopped" : notes.back()));
        return false;
    }
    // The finished file is read back, so the map and the table come from what was written and its
    // rows can be replayed.
    return openResults(path);
}

namespace {

// The census the Basins dialog's two fields ask for at `params`. A bad value throws UsageError,
// named as the dialog names its field.
BasinsRequest CensusRequest(const ModelParams& params, const QString& starts,
                            const QString& steps) {
    BasinsRequest request;
    BasinsSettings& settings = request.settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        // One value on each axis makes the grid a single point, so the census covers one parameter
        // set.
        settings.axes[i] = {params.*ParamTable[i].Member};
    }
    settings.starts = ParseUnsigned("Starts", starts.trimmed().toStdString());
    // Compared before the conversion, which would make a count past the largest negative.
    const std::uint64_t stepCount = ParseUnsigned("Steps", steps.trimmed().toStdString());
    if (settings.starts < 1) {
        throw UsageError("Starts: at least 1");
    }
    if (settings.starts > MaxBasinsStarts) {
        throw UsageError("Starts: from 1 to " + std::to_string(MaxBasinsStarts));
    }
    if (stepCount > static_cast<std::uint64_t>(MaxSteps)) {
        throw UsageError("Steps: at most " + std::to_string(MaxSteps));
    }
    settings.steps = static_cast<std::int64_t>(stepCount);
    settings.jobs = DefaultJobs();
    request.out = "";
    CheckBasinsRequest(request);
    return request;
}

}  // namespace

void MainWindow::censusFromDialog() {
    ModelParams params;
    if (!runGuarded([&] { params = fieldParams(); })) {
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("basinsDialog"));
    dialog.setWindowTitle(QStringLiteral("Basins"));
    auto* layout = new QFormLayout(&dialog);
    auto* starts = new QLineEdit(QStringLiteral("24"), &dialog);
    starts->setObjectName(QStringLiteral("basinsStarts"));
    starts->setAccessibleName(QStringLiteral("Starts"));
    auto* steps = new QLineEdit(QString::number(DefaultSteps), &dialog);
    steps->setObjectName(QStringLiteral("basinsSteps"));
    steps->setAccessibleName(QStringLiteral("Steps"));
    layout->addRow(QStringLiteral("Starts"), starts);
    layout->addRow(QStringLiteral("Steps"), steps);
    // A bad value is said here and the dialog stays, its fields as typed.
    auto* error = new QLabel(&dialog);
    error->setObjectName(QStringLiteral("basinsError"));
    error->setAccessibleName(QStringLiteral("Basins error"));
    layout->addRow(error);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("basinsButtons"));
    BasinsRequest request;
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The dialog is accepted only when CensusRequest has returned, so after exec the request
        // holds checked values.
        try {
            request = CensusRequest(params, starts->text(), steps->text());
        } catch (const UsageError& fault) {
            error->setText(QString::fromStdString(fault.what()));
            error->setAccessibleDescription(error->text());
            return;
        }
        dialog.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    if (dialog.exec() == QDialog::Accepted) {
        runCensus(std::move(request));
    }
}

// Makes the same checks as the dialog, but a bad value goes to the reporter instead of a label.
bool MainWindow::census(const QString& starts, const QString& steps) {
    BasinsRequest request;
    if (!runGuarded([&] { request = CensusRequest(fieldParams(), starts, steps); })) {
        return false;
    }
    return runCensus(std::move(request));
}

bool MainWindow::runCensus(BasinsRequest request) {
    if (work_ != nullptr) {
        return false;
    }
    // Stored in a member while the work runs and shown only after it has ended, because widgets
    // may be touched on the GUI thread alone.
    request.points = [this](const BasinPoint& point) { censusPoint_ = point; };
    BasinsResult result;
    try {
        const bool made = runWork(QStringLiteral("Counting the attractors…"),
                                  [&](const std::atomic<bool>& stop, std::atomic<int>& permille) {
                                      WindowHost host(stop, permille);
                                      result = MakeCensus(request, host);
                                  });
        if (!made || result.status != ExitOk) {
            return false;
        }
    } catch (const std::exception& error) {
        report(QString::fromStdString(error.what()));
        return false;
    }
    censusPanel_->Show(censusPoint_);
    censusPanel_->setVisible(true);
    layout()->activate();
    adjustSize();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (work_ != nullptr) {
        // The work ends first; the window closes when it has.
        work_->Cancel();
        // runWork's guard sees this flag and closes the window again when the work has ended.
        closeAfterWork_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (work_ == nullptr && urls.size() == 1 && urls.front().isLocalFile()) {
        event->acceptProposedAction();
    }
}

// The file is opened once the drop has ended, so that the dragging program is not kept waiting
// while it is read.
void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return;
    }
    event->acceptProposedAction();
    const QString path = urls.front().toLocalFile();
    // The drop itself does not look at work_; openResults does. With the window as context, the
    // call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this, path] { openResults(path); });
}

}  // namespace orlimar

#include "ui/main_window.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <new>
#include <stdexcept>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTableView>
#include <QTimer>

#include "model/number_text.h"
#include "model/uniform_source.h"
#include "render/run_movie.h"
#include "render/save_file.h"
#include "runner/run.h"
#include "runner/simulation.h"
#include "store/input_text.h"
#include "ui/chart_view.h"
#include "ui/float_text.h"
#include "ui/regime_map_view.h"
#include "ui/results_view.h"
#include "ui/ring_view.h"
#include "ui/run_speed.h"
#include "ui/tick_timer.h"

namespace orlimar {
namespace {

constexpr int kScreenRefreshMs = 16;  // about one display frame

// A batch yields to the event loop after this long, so a click or key waits at most about that.
constexpr std::chrono::milliseconds kBatchSlice{8};
// Reading the clock costs about a tenth of a step; every 256 steps it is lost in the noise.
constexpr int kStepsPerClockCheck = 256;

constexpr auto kSpeedSliderName = "speedSlider";

constexpr auto kTitle = "Orlimar´s Model";

// The designed client area, under the menu bar.
constexpr QSize kClientSize{800, 468};

// A movie saved from the window keeps to about this many frames.
constexpr std::int64_t kMostWindowFrames = 1000;

// The map beside the designed area and the rows under both.
constexpr int kMapPanelWidth = 480;
constexpr int kRowsPanelHeight = 220;

// The frame cadence of the window's movie of `steps` steps: one frame per chart curve, or every
// so many curves for a long run.
std::int64_t WindowFrameEvery(std::int64_t steps) {
    const std::int64_t span = kMostWindowFrames * DefaultFrameEvery;
    return DefaultFrameEvery * std::max<std::int64_t>(1, steps / span + (steps % span != 0));
}

QString FileNameOf(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

// A run's rows are not needed for its movie.
class NoRows : public RunRowSink {
  public:
    bool Row(const RunRow&) override { return true; }
};

QString SpeedText(int notch) {
    return QString::fromStdString(RunSpeedText(RunSpeeds[static_cast<std::size_t>(notch)]));
}

// Screen readers hear the speed in words ("10 steps per tick"), not the notch's number.
class SpeedSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit SpeedSliderAccessible(QSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider), slider_(slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            return SpeedText(slider_->value());
        }
        return QAccessibleWidget::text(type);
    }
    QVariant currentValue() const override { return slider_->value(); }
    void setCurrentValue(const QVariant& value) override { slider_->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider_->maximum(); }
    QVariant minimumValue() const override { return slider_->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    QSlider* slider_;
};

QAccessibleInterface* SpeedSliderAccessibility(const QString&, QObject* object) {
    auto* slider = qobject_cast<QSlider*>(object);
    if (slider != nullptr && slider->objectName() == QLatin1String(kSpeedSliderName)) {
        return new SpeedSliderAccessible(slider);
    }
    return nullptr;
}

QFont WindowFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    return font;
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Labels grow to fit their text, as auto-sized labels do: in Tahoma every design text fits its
// design width, but a wider substitute font would cut the text off. A right-aligned label keeps
// its right edge.
void FitToText(QLabel* label) {
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 1;
    if (needed <= label->width()) {
        return;
    }
    QRect geometry = label->geometry();
    if (label->alignment() & Qt::AlignRight) {
        geometry.setLeft(geometry.right() - needed + 1);
    } else {
        geometry.setWidth(needed);
    }
    label->setGeometry(geometry);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    QLabel* label = Place(new QLabel(QString::fromUtf8(text), parent), name, geometry);
    label->setAlignment(alignment);
    FitToText(label);
    return label;
}

}  // namespace

char32_t SystemDecimalSeparator() {
    const QList<uint> code_points = QLocale::system().decimalPoint().toUcs4();
    return code_points.isEmpty() ? U'.' : static_cast<char32_t>(code_points.front());
}

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent),
      decimalSeparator_(options.DecimalSeparator),
      reporter_(options.Reporter ? std::move(options.Reporter) : MessageBoxReporter(this)),
      chooseSaveFile_(std::move(options.ChooseSaveFile)),
      chooseOpenFile_(std::move(options.ChooseOpenFile)) {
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

void MainWindow::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setFont(WindowFont());
    setAcceptDrops(true);
    move(0, 0);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setFixedSize(kClientSize);
    QWidget* const form = client_;

    stepLabel_ = MakeLabel(form, "lbl_Steps", "lbl_Steps", QRect(598, 16, 39, 12),
                           Qt::AlignRight | Qt::AlignVCenter);
    MakeLabel(form, "lbl_timesteps", ": timesteps", QRect(640, 16, 47, 12));

    ringPanel_ = Place(new QFrame(form), "ZeichenPanel", QRect(8, 9, 404, 404));
    ringPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ringPanel_->setLineWidth(2);
    ringPanelInside_ = new QWidget(ringPanel_);
    ringPanelInside_->setGeometry(ringPanel_->contentsRect());

    setupButton_ =
        Place(new QPushButton(QStringLiteral("new Setup"), form), "B_setup", QRect(428, 8, 75, 25));
    startStopButton_ = Place(new QPushButton(QStringLiteral("start / stop"), form), "B_stop",
                             QRect(508, 8, 75, 25));
    connect(setupButton_, &QPushButton::clicked, this, [this] { startNewSetup(); });
    connect(startStopButton_, &QPushButton::clicked, this, [this] { toggleRun(); });

    // Design values from the parameter table, shown with the user's decimal separator so that they
    // read back as numbers. Created in the order of the window's layout.
    struct FieldDesign {
        double ModelParams::*member;
        QLineEdit*& edit;
        const char* name;
        QRect geometry;
        const char* labelName;
        const char* label;
        QRect labelGeometry;
    };
    const FieldDesign designs[] = {
        {&ModelParams::K1, k1Field_, "E_K1", QRect(428, 40, 41, 20), "Lbl_TextSwelle",
         ": Size-Parameter K1", QRect(472, 48, 87, 12)},
        {&ModelParams::K2, k2Field_, "E_K2", QRect(428, 64, 41, 20), "Lbl_TextAnzahl",
         ": Size-Parameter K2", QRect(472, 72, 87, 12)},
        {&ModelParams::Growth, growthField_, "E_growth", QRect(428, 88, 41, 20), "Label3",
         ": Growth-Rate", QRect(472, 96, 64, 12)},
        {&ModelParams::Alpha, alphaField_, "E_alpha", QRect(596, 40, 41, 20), "Label1",
         ": Scaling-Parameter alpha", QRect(640, 48, 115, 12)},
        {&ModelParams::Beta, betaField_, "E_beta", QRect(596, 64, 41, 20), "Label2",
         ": Scaling-Parameter beta", QRect(640, 72, 110, 12)},
    };
    for (const FieldDesign& design : designs) {
        const std::size_t index = ParamIndex(design.member);
        const QString text = QString::fromStdString(
            WithDecimalSeparator(ParamTable[index].DesignText, decimalSeparator_));
        design.edit = Place(new QLineEdit(text, form), design.name, design.geometry);
        QLabel* label = MakeLabel(form, design.labelName, design.label, design.labelGeometry);
        label->setBuddy(design.edit);
        design.edit->setAccessibleName(label->text().mid(2));  // without the leading ": "
        parameterFields_[index] = design.edit;
    }

    chartView_ = Place(new ChartView(form), "RChart1", QRect(416, 112, ChartWidth, ChartHeight));

    QWidget::setTabOrder(setupButton_, k1Field_);
    QWidget::setTabOrder(k1Field_, startStopButton_);
    QWidget::setTabOrder(startStopButton_, k2Field_);
    QWidget::setTabOrder(k2Field_, alphaField_);
    QWidget::setTabOrder(alphaField_, betaField_);
    QWidget::setTabOrder(betaField_, growthField_);

    tickTimer_ = new TickTimer(
        1, [this] { runTick(); }, this);
    tickTimer_->setObjectName(QStringLiteral("Timer1"));

    screenTimer_ = new QTimer(this);
    screenTimer_->setTimerType(Qt::CoarseTimer);
    screenTimer_->setSingleShot(true);
    screenTimer_->setInterval(kScreenRefreshMs);
    connect(screenTimer_, &QTimer::timeout, this, [this] { refreshScreen(); });

    buildSpeedControl();
    buildSeedControl();
    buildMenu();
    buildResultsPanels();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setMenuBar(menuBar_);
    grid->addWidget(client_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(mapPanel_, 0, 1);
    grid->addWidget(rowsPanel_, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    showResults();
}

// In the strip under the ring, after the designed controls in the tab chain.
void MainWindow::buildSpeedControl() {
    QAccessible::installFactory(SpeedSliderAccessibility);  // a no-op once installed
    speedSlider_ =
        Place(new QSlider(Qt::Horizontal, client_), kSpeedSliderName, QRect(8, 424, 260, 24));
    speedSlider_->setRange(0, static_cast<int>(RunSpeeds.size()) - 1);
    speedSlider_->setPageStep(1);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    speedSlider_->setTickInterval(1);
    speedSlider_->setAccessibleName(QStringLiteral("Speed"));
    speedSlider_->setToolTip(
        QStringLiteral("Speed: slower to the left, faster to the right (− / +)"));
    speedLabel_ = MakeLabel(client_, "speedLabel", "", QRect(276, 430, 136, 12));
    speedLabel_->setBuddy(speedSlider_);
    QWidget::setTabOrder(growthField_, speedSlider_);

    setupButton_->setToolTip(
        QStringLiteral("New random populations from a clock seed, chart cleared (N or Ctrl+N)"));
    startStopButton_->setToolTip(
        QStringLiteral("Start or stop the run (Space); while stopped, → runs one step"));
    for (QWidget* target :
         {static_cast<QWidget*>(setupButton_), static_cast<QWidget*>(startStopButton_),
          static_cast<QWidget*>(speedSlider_)}) {
        target->installEventFilter(this);
    }

    speed_ = -1;  // so that the first setSpeed applies everything
    setSpeed(static_cast<int>(DefaultRunSpeed));
    connect(speedSlider_, &QSlider::valueChanged, this, [this](int notch) { setSpeed(notch); });
}

void MainWindow::setSpeed(int notch) {
    notch = std::clamp(notch, 0, static_cast<int>(RunSpeeds.size()) - 1);
    if (notch == speed_) {
        return;
    }
    speed_ = notch;
    batchLeft_ = 0;  // a batch begun at the old speed does not run on at the new one
    tickTimer_->SetInterval(RunSpeeds[static_cast<std::size_t>(notch)].IntervalMs);
    speedSlider_->setValue(notch);
    speedLabel_->setText(SpeedText(notch));
    FitToText(speedLabel_);
}

// Beside the parameters, in the row of E_growth, after the designed controls in the tab chain; the
// line about a replayed row goes under the chart.
void MainWindow::buildSeedControl() {
    seedField_ = Place(new QLineEdit(client_), "E_seed", QRect(596, 88, 140, 20));
    QLabel* label = MakeLabel(client_, "Lbl_Seed", ": Seed", QRect(740, 96, 40, 12));
    label->setBuddy(seedField_);
    seedField_->setAccessibleName(QStringLiteral("Seed"));
    seedField_->setPlaceholderText(QStringLiteral("given shares"));
    seedField_->setToolTip(QStringLiteral(
        "The seed of this setup (orlimar-sim run --seed); type one and press Enter to set it up"));
    connect(seedField_, &QLineEdit::returnPressed, this, [this] { setUpTypedSeed(); });
    QWidget::setTabOrder(growthField_, seedField_);
    QWidget::setTabOrder(seedField_, speedSlider_);

    replayLabel_ = Place(new QLabel(client_), "lbl_Replay", QRect(416, 434, 376, 30));
    replayLabel_->setWordWrap(true);
    replayLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    replayLabel_->setAccessibleName(QStringLiteral("Replay"));
    replayLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void MainWindow::buildMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    openAction_ = file->addAction(QStringLiteral("&Open results…"));
    openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(openAction_, &QAction::triggered, this, [this] {
        const QString path = chooseOpenFile_(QStringLiteral("Open results"),
                                             QStringLiteral("CSV files (*.csv);;All files (*)"));
        if (!path.isEmpty()) {
            openResults(path);
        }
    });
    saveAnimationAction_ = file->addAction(QStringLiteral("Save &animation…"));
    connect(saveAnimationAction_, &QAction::triggered, this, [this] {
        const QString path = chooseSaveFile_(QStringLiteral("Save animation"),
                                             QStringLiteral("GIF animations (*.gif)"));
        if (!path.isEmpty()) {
            saveAnimation(path);
        }
    });
    closeResultsAction_ = file->addAction(QStringLiteral("&Close results"));
    connect(closeResultsAction_, &QAction::triggered, this, [this] { closeResults(); });
}

void MainWindow::buildResultsPanels() {
    mapPanel_ = new SweepMapPanel(this);
    mapPanel_->setFixedHeight(kClientSize.height());
    mapPanel_->setMinimumWidth(kMapPanelWidth);
    rowsPanel_ = new SweepRowsPanel(this);
    rowsPanel_->setMinimumHeight(kRowsPanelHeight);
    QWidget::setTabOrder(speedSlider_, mapPanel_->XChooser());
    QWidget::setTabOrder(mapPanel_->XChooser(), mapPanel_->YChooser());
    QWidget::setTabOrder(mapPanel_->YChooser(), mapPanel_->ValueChooser());
    QWidget::setTabOrder(mapPanel_->ValueChooser(), mapPanel_->MapView());
    QWidget::setTabOrder(mapPanel_->MapView(), rowsPanel_->AllRowsButton());
    QWidget::setTabOrder(rowsPanel_->AllRowsButton(), rowsPanel_->Table());
    QWidget::setTabOrder(rowsPanel_->Table(), rowsPanel_->SetUpButton());
    mapPanel_->SetPointHandler([this](const std::vector<std::uint64_t>& rows,
                                      const QString& where) { rowsPanel_->ShowRows(rows, where); });
    rowsPanel_->SetRowHandler([this](std::uint64_t row) { setUpRow(row); });
}

void MainWindow::addSaveAction(QMenu* menu, const QString& text, const QString& filter,
                               bool (MainWindow::*save)(const QString&)) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this, [this, text, filter, save] {
        QString caption = text;
        caption.chop(1);  // the ellipsis
        const QString path = chooseSaveFile_(caption, filter);
        if (!path.isEmpty()) {
            (this->*save)(path);
        }
    });
}

void MainWindow::buildContextMenus() {
    const QString png = QStringLiteral("PNG images (*.png)");
    chartMenu_ = new QMenu(this);
    chartMenu_->setObjectName(QStringLiteral("chartMenu"));
    addSaveAction(chartMenu_, QStringLiteral("Save chart as PNG…"), png,
                  &MainWindow::saveChartAsPng);
    addSaveAction(chartMenu_, QStringLiteral("Save chart as SVG…"),
                  QStringLiteral("SVG drawings (*.svg)"), &MainWindow::saveChartAsSvg);
    addSaveAction(chartMenu_, QStringLiteral("Save data as CSV…"),
                  QStringLiteral("CSV files (*.csv)"), &MainWindow::saveDataAsCsv);
    chartView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chartView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { chartMenu_->popup(chartView_->mapToGlobal(pos)); });

    ringMenu_ = new QMenu(this);
    ringMenu_->setObjectName(QStringLiteral("ringMenu"));
    addSaveAction(ringMenu_, QStringLiteral("Save ring as PNG…"), png, &MainWindow::saveRingAsPng);
    ringPanel_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ringPanel_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ringMenu_->popup(ringPanel_->mapToGlobal(pos)); });
}

void MainWindow::createRingView() {
    ringView_ = new RingView(ringPanelInside_);
    ringView_->setObjectName(QStringLiteral("DrawImage"));
    ringView_->move(0, 0);
    // Right clicks on the image reach the panel, which owns the ring's menu.
    ringView_->setContextMenuPolicy(Qt::NoContextMenu);
}

void MainWindow::startUp() {
    start_ = StartFrom{std::nullopt, ClockSeed()};
    runGuarded([this] {
        createRingView();
        setStepText(QString::fromStdString(
            FormatGeneral(RingModel::NeighbourDistance(), 15, decimalSeparator_)));
        setUpRingAndChart();
        schedule_.ResetSteps();
        SetRunScales(chartView_->Model());
        chartView_->Model().Render();
        schedule_.EnablePlotting();
    });
}

void MainWindow::shutDown() {
    tickTimer_->Stop();
    screenTimer_->stop();
    delete ringView_;
    ringView_ = nullptr;
    delete ringPanel_;
    ringPanel_ = nullptr;
}

void MainWindow::setUpRingAndChart() {
    showSeed();
    StartPopulation(model_, start_);
    ringView_->PaintCells(model_.Cells);
    scheduleScreenRefresh();
    clearChart();
    readParameters();
}

void MainWindow::readParameters() {
    ModelParams params = model_.Params();
    for (std::size_t i = 0; i < ParamCount; ++i) {
        try {
            params.*ParamTable[i].Member =
                ParseFloatText(parameterFields_[i]->text().toStdString(), decimalSeparator_);
        } catch (...) {
            model_.SetParams(params);  // the fields read so far count
            throw;
        }
    }
    model_.SetParams(params);
}

void MainWindow::clearChart() {
    chartView_->Model().Clear();
    schedule_.ClearPlot();
    curves_.clear();
}

void MainWindow::plotCurve() {
    curves_.push_back(PopulationCurve{schedule_.StepCount, model_.Populations()});
    PlotPopulation(chartView_->Model(), curves_.back().Populations, schedule_);
}

void MainWindow::runTick() {
    if (reporting_) {
        return;  // the user has not yet read the last report
    }
    if (batchLeft_ == 0) {
        batchLeft_ = RunSpeeds[static_cast<std::size_t>(speed_)].StepsPerTick;
    }
    runBatch();
}

void MainWindow::stepOnce() {
    if (isRunning() || reporting_) {
        return;
    }
    batchLeft_ = 1;
    runBatch();
}

// Runs the current batch until it is done, a fault ends it or the slice's time is up. The steps
// between two curves run in a tight loop; the ring image, the counter's text and the chart are
// updated only where a curve is due and at the end, which is what the screen can show anyway.
void MainWindow::runBatch() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point sliceEnd = Clock::now() + kBatchSlice;
    bool sliceOver = false;
    while (batchLeft_ > 0 && !sliceOver) {
        bool curveDue = false;
        bool replayDue = false;
        int steps = 0;
        try {
            while (batchLeft_ > 0 && !curveDue && !replayDue) {
                curveDue = schedule_.Tick(model_);
                --batchLeft_;
                ++steps;
                replayDue = replayStep_ && schedule_.StepCount == *replayStep_;
                if (steps % kStepsPerClockCheck == 0 && Clock::now() >= sliceEnd) {
                    sliceOver = true;
                    break;
                }
            }
        } catch (const std::exception& fault) {
            // A failed step counts nothing and changes no colour (the colours are its last
            // stores, all or none), so the ring shows the step before it.
            batchLeft_ = 0;
            recordSteps(steps);
            report(QString::fromUtf8(fault.what()));
            setRunning(false);
            return;
        }
        recordSteps(steps);
        if (curveDue && !runGuarded([this] { plotCurve(); })) {
            batchLeft_ = 0;  // reported; the run goes on with the next tick
        }
        if (replayDue) {
            checkReplay();  // stops the run there
        }
    }
}

void MainWindow::recordSteps(int steps) {
    if (steps == 0) {
        return;
    }
    ringView_->PaintCells(model_.Cells);
    deliveredSteps_ += static_cast<std::uint64_t>(steps);
    stepsToShow_ = schedule_.StepCount;
    stepsChanged_ = true;
    scheduleScreenRefresh();
}

void MainWindow::startNewSetup() {
    setUpFrom(StartFrom{std::nullopt, ClockSeed()});
}

void MainWindow::setUpSeed(std::uint64_t seed) {
    setUpFrom(StartFrom{std::nullopt, seed});
}

bool MainWindow::setUpFrom(const StartFrom& start) {
    clearReplay();
    start_ = start;
    schedule_.ResetSteps();
    return runGuarded([this] {
        setUpRingAndChart();
        schedule_.EnablePlotting();
    });
}

void MainWindow::setUpTypedSeed() {
    std::uint64_t seed = 0;
    try {
        seed = ParseUnsigned("Seed", seedField_->text().trimmed().toStdString());
    } catch (const UsageError& error) {
        report(QString::fromStdString(error.what()));
        return;
    }
    setUpSeed(seed);
}

void MainWindow::showSeed() {
    seedField_->setText(start_.shares ? QString() : QString::number(start_.seed));
}

void MainWindow::toggleRun() {
    setRunning(!isRunning());
}

bool MainWindow::isRunning() const {
    return tickTimer_->IsActive();
}

void MainWindow::setRunning(bool running) {
    batchLeft_ = 0;
    if (running) {
        tickTimer_->Start();
    } else {
        tickTimer_->Stop();
    }
}

bool MainWindow::handleShortcut(const QKeyEvent& event) {
    if (qobject_cast<QLineEdit*>(focusWidget()) != nullptr) {
        return false;  // the fields keep their keys
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    switch (event.key()) {
        case Qt::Key_Space:
            if (!plain) {
                return false;
            }
            if (!event.isAutoRepeat()) {
                toggleRun();
            }
            return true;
        case Qt::Key_N:
            if (!plain && modifiers != Qt::ControlModifier) {
                return false;
            }
            if (!event.isAutoRepeat()) {
                startNewSetup();
            }
            return true;
        case Qt::Key_Plus:  // Shift is how most layouts reach it
            if (!plain && modifiers != Qt::ShiftModifier) {
                return false;
            }
            setSpeed(speed_ + 1);
            return true;
        case Qt::Key_Minus:
            if (!plain) {
                return false;
            }
            setSpeed(speed_ - 1);
            return true;
        case Qt::Key_Right:
            if (!plain || isRunning()) {
                return false;  // while running the focused control has it (the slider moves)
            }
            stepOnce();
            return true;
        default:
            return false;
    }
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
    if (!screenTimer_->isActive()) {
        screenTimer_->start();
    }
}

void MainWindow::refreshScreen() {
    screenTimer_->stop();
    if (stepsChanged_) {
        setStepText(QString::number(stepsToShow_));
        stepsChanged_ = false;
    }
    ringView_->ShowChanges();
}

void MainWindow::setStepText(const QString& text) {
    stepLabel_->setText(text);
    FitToText(stepLabel_);
}

const ChartModel& MainWindow::chart() const {
    return chartView_->Model();
}

const QImage& MainWindow::ringImage() const {
    return ringView_->Image();
}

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
    return reportSaveError(SaveChartPng(chartView_->Model(), path));
}

bool MainWindow::saveChartAsSvg(const QString& path) {
    return reportSaveError(SaveChartSvg(chartView_->Model(), path));
}

bool MainWindow::saveDataAsCsv(const QString& path) {
    const QByteArray csv = QByteArray::fromStdString(PopulationCsv(curves_));
    return reportSaveError(SaveFileAtomically(
        path, [&csv](QIODevice& device) { return device.write(csv) == csv.size(); }));
}

bool MainWindow::saveRingAsPng(const QString& path) {
    return reportSaveError(SaveImagePng(ringImage(), path));
}

bool MainWindow::runWork(const QString& text, const BackgroundWork::Work& work) {
    BackgroundWork background(this, text);
    work_ = &background;
    for (QAction* action : {openAction_, saveAnimationAction_, closeResultsAction_}) {
        action->setEnabled(false);
    }
    const auto done = qScopeGuard([this] {
        work_ = nullptr;
        openAction_->setEnabled(true);
        saveAnimationAction_->setEnabled(true);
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
                        permille.store(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
                    });
            });
        if (!read) {
            return false;
        }
        // Everything that can fail is done before anything changes.
        std::optional<RowReplay> replay;
        if (row) {
            replay = results->Replay(*row);
        } else if (results->Kind() == ResultsKind::Run) {
            replay = results->Replay(results->Rows());  // the run's last row
        }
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
    results_.reset();
    clearReplay();
    showResults();
}

void MainWindow::showResults() {
    const ResultsKind kind = results_ ? results_->Kind() : ResultsKind::Run;
    mapPanel_->setVisible(kind == ResultsKind::Sweep);
    rowsPanel_->setVisible(kind != ResultsKind::Run);
    closeResultsAction_->setEnabled(results_ != nullptr);
    layout()->activate();
    adjustSize();
}

// The fields show the row's parameters in the shortest form that reads back to the same double,
// so that the setup reads exactly the row's values from them.
void MainWindow::setUpReplay(const RowReplay& replay) {
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const double value = replay.params.*ParamTable[i].Member;
        parameterFields_[i]->setText(QString::fromStdString(
            WithDecimalSeparator(ShortestRoundTrip(value), decimalSeparator_)));
    }
    const QString file = FileNameOf(results_->Path());
    setRunning(false);
    const bool setUp = setUpFrom(replay.start);
    replayFile_ = file;
    stepsToShow_ = schedule_.StepCount;
    stepsChanged_ = true;
    refreshScreen();
    replay_ = replay;
    if (!setUp) {  // reported; there is no run to compare
        replayLabel_->setText(QStringLiteral("Row %1 of %2: its setup faults, there is no run")
                                  .arg(replay.row)
                                  .arg(replayFile_));
        rowsPanel_->MarkRow(replay.row);
        updateTitle();
        return;
    }
    if (replay.step <= std::numeric_limits<std::int32_t>::max()) {
        replayStep_ = static_cast<std::int32_t>(replay.step);
    }
    QString text = QStringLiteral("Row %1 of %2: runs to step %3")
                       .arg(replay.row)
                       .arg(replayFile_)
                       .arg(replay.step);
    if (!replayStep_) {
        text += QStringLiteral(", beyond the window's step counter");
    }
    if (replay.fault) {
        text += QStringLiteral("; its run faulted at step %1 (%2)")
                    .arg(replay.fault->step)
                    .arg(QString::fromStdString(replay.fault->message));
    }
    replayLabel_->setText(text);
    rowsPanel_->MarkRow(replay.row);
    updateTitle();
    if (replayStep_ == 0) {
        checkReplay();
    }
}

void MainWindow::clearReplay() {
    replay_.reset();
    replayStep_.reset();
    replayLabel_->clear();
    rowsPanel_->MarkRow(std::nullopt);
    updateTitle();
}

void MainWindow::checkReplay() {
    replayStep_.reset();  // said once
    setRunning(false);
    const PopulationArray now = model_.Populations();
    const QString row = QStringLiteral("row %1 of %2").arg(replay_->row).arg(replayFile_);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(now[i]) !=
            std::bit_cast<std::uint64_t>(replay_->populations[i])) {
            replayLabel_->setText(
                QStringLiteral("Step %1 does not match %2: p%3 is %4 in the file, %5 here")
                    .arg(schedule_.StepCount)
                    .arg(row)
                    .arg(i)
                    .arg(QString::fromStdString(ShortestRoundTrip(replay_->populations[i])),
                         QString::fromStdString(ShortestRoundTrip(now[i]))));
            return;
        }
    }
    QString text = QStringLiteral("Step %1 matches %2").arg(schedule_.StepCount).arg(row);
    if (replay_->fault && replay_->fault->step == schedule_.StepCount + std::int64_t{1}) {
        text += QStringLiteral("; its run faults in the next step (%1)")
                    .arg(QString::fromStdString(replay_->fault->message));
    }
    replayLabel_->setText(text);
}

QString MainWindow::replayText() const {
    return replayLabel_->text();
}

void MainWindow::updateTitle() {
    QString title = QString::fromUtf8(kTitle);
    if (replay_) {
        title += QStringLiteral(" – %1, row %2").arg(replayFile_).arg(replay_->row);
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
    if (schedule_.StepCount < 0) {
        report(QStringLiteral("The run is past step 2147483647, beyond what an animation replays"));
        return false;
    }
    RunSettings settings;
    settings.params = model_.Params();
    settings.start = start_;
    settings.steps = schedule_.StepCount > 0 ? schedule_.StepCount
                     : replay_               ? replay_->step
                                             : DefaultSteps;
    settings.every = std::max<std::int64_t>(settings.steps, 1);
    settings.snapshots = true;
    settings.frameEvery = WindowFrameEvery(settings.steps);
    const QString title = QString::fromStdString(RunTitle(settings.params, settings.start));
    const auto frames = static_cast<double>(RunFrameCount(settings));
    QByteArray movie;
    try {
        const bool made = runWork(
            QStringLiteral("Saving the animation…"),
            [&](const std::atomic<bool>& stop, std::atomic<int>& permille) {
                NoRows rows;
                const RunOutcome outcome = RunSimulation(settings, rows, stop);
                if (stop.load()) {
                    return;
                }
                if (outcome.frames.empty() && outcome.steps.fault) {
                    throw std::runtime_error("its setup faults: " + outcome.steps.fault->message);
                }
                permille.store(100);
                WriteRunMovie(
                    MovieContent{outcome.frames, outcome.snapshots, title}, DefaultMovieFps,
                    [&movie](std::string_view bytes) {
                        movie.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
                        return true;
                    },
                    [&](std::size_t done) {
                        permille.store(100 + static_cast<int>(900.0 * done / frames));
                        return !stop.load();
                    });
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

void MainWindow::closeEvent(QCloseEvent* event) {
    if (work_ != nullptr) {
        // The work ends first; the window closes when it has.
        work_->Cancel();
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
    QTimer::singleShot(0, this, [this, path] { openResults(path); });
}

}  // namespace orlimar

/*
 * Builds the main window in code and runs the ring model from timer ticks. A tick refills
 * batchLeft_ once the last batch is used up, and RunBatch works it off in slices, passing finished
 * steps to StepsDone and due curves to PlotCurve; a single-shot timer brings the result to the
 * screen later. Buttons, keys and the slider act on the same run through batchLeft_, speed_ and
 * the timer's state, while reporting_ holds ticks back during a report. Construction has a fixed
 * order: controls, the menus attached to them, the first setup, then the start of the timer.
 */
#include "CellForm.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTimer>

#include "chart_view.h"
#include "float_text.h"
#include "ring_view.h"
#include "run_speed.h"
#include "save_file.h"
#include "tick_timer.h"

namespace orlimar {
namespace {

constexpr int kScreenRefreshMs = 16;  // about one display frame

// A batch yields to the event loop after this long, so a click or key waits at most about that.
constexpr std::chrono::milliseconds kBatchSlice{8};
// Reading the clock costs about a tenth of a step; every 256 steps it is lost in the noise.
constexpr int kStepsPerClockCheck = 256;

constexpr auto kSpeedSliderName = "speedSlider";

// The notch is used as an index without a check, so it must already lie within RunSpeeds, as the
// slider's value and SetSpeed's clamped notch do.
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
            // The cast matters: the value interface is the second base class, so its address
            // differs from this, and a void* could not be adjusted afterwards.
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
    // Goes through the slider, which limits the value to its range and emits valueChanged, so
    // assistive tools change the speed by the same path as a drag.
    void setCurrentValue(const QVariant& value) override { slider_->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider_->maximum(); }
    QVariant minimumValue() const override { return slider_->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    QSlider* slider_;
};

// Qt offers objects of any kind to this factory; a null result leaves the object to the other
// factories and Qt's own. The slider is recognised by its object name, which Place sets.
QAccessibleInterface* SpeedSliderAccessibility(const QString&, QObject* object) {
    auto* slider = qobject_cast<QSlider*>(object);
    if (slider != nullptr && slider->objectName() == QLatin1String(kSpeedSliderName)) {
        return new SpeedSliderAccessible(slider);
    }
    return nullptr;
}

QFont FormFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, because the controls are placed at fixed pixel positions and the
    // text must keep its proportion to them.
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
    // Only ever widens: a label that grew for a long text keeps that width when a shorter one
    // follows.
    if (needed <= label->width()) {
        return;
    }
    QRect geometry = label->geometry();
    if (label->alignment() & Qt::AlignRight) {
        // QRect's right() is left + width - 1, hence the + 1. For lbl_Steps at x 598, width 39,
        // right is 636; a text needing 50 pixels moves left to 587, and 587 to 636 is again 50
        // pixels.
        geometry.setLeft(geometry.right() - needed + 1);
    } else {
        geometry.setWidth(needed);
    }
    label->setGeometry(geometry);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    QLabel* label = Place(new QLabel(QString::fromUtf8(text), parent), name, geometry);
    // Set before FitToText, which decides from the alignment which edge stays put.
    label->setAlignment(alignment);
    FitToText(label);
    return label;
}

}  // namespace

char32_t SystemDecimalSeparator() {
    const QList<uint> code_points = QLocale::system().decimalPoint().toUcs4();
    // Only the first code point counts, and a locale that gives none falls back to the point.
    return code_points.isEmpty() ? U'.' : static_cast<char32_t>(code_points.front());
}

TForm1::TForm1(FormOptions options, QWidget* parent)
    : QWidget(parent),
      separator_(options.DecimalSeparator),
      reporter_(options.Reporter ? std::move(options.Reporter) : MessageBoxReporter(this)),
      chooseSaveFile_(std::move(options.ChooseSaveFile)) {
    if (!chooseSaveFile_) {
        chooseSaveFile_ = [this](const QString& caption, const QString& filter) {
            return QFileDialog::getSaveFileName(this, caption, QString(), filter);
        };
    }
    BuildControls();
    BuildContextMenus();
    FormCreate();
    // Comes last because a tick steps the model and paints the image that FormCreate prepares. The
    // run therefore starts by itself, even when FormCreate had to report an unreadable field.
    Timer1->Start();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orlimar´s Model"));
    // Precedes the labels, since they inherit this font and FitToText measures with it as they are
    // made.
    setFont(FormFont());
    move(0, 0);
    resize(800, 468);

    lbl_Steps = MakeLabel(this, "lbl_Steps", "lbl_Steps", QRect(598, 16, 39, 12),
                          Qt::AlignRight | Qt::AlignVCenter);
    MakeLabel(this, "lbl_timesteps", ": timesteps", QRect(640, 16, 47, 12));

    ZeichenPanel = Place(new QFrame(this), "ZeichenPanel", QRect(8, 9, 404, 404));
    ZeichenPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ZeichenPanel->setLineWidth(2);
    panelClient_ = new QWidget(ZeichenPanel);
    // Read after the frame is set, as the frame determines the margins: a line width of 2 takes 2
    // pixels from each side of the 404 x 404 panel and leaves 400 x 400.
    panelClient_->setGeometry(ZeichenPanel->contentsRect());

    B_setup =
        Place(new QPushButton(QStringLiteral("new Setup"), this), "B_setup", QRect(428, 8, 75, 25));
    B_stop = Place(new QPushButton(QStringLiteral("start / stop"), this), "B_stop",
                   QRect(508, 8, 75, 25));
    connect(B_setup, &QPushButton::clicked, this, [this] { B_setupClick(); });
    connect(B_stop, &QPushButton::clicked, this, [this] { B_stopClick(); });

    // Design values from the parameter table, shown with the user's decimal separator so that they
    // read back as numbers. Created in the order of the window's layout.
    struct FieldDesign {
        double ModelParams::*member;
        // Refers to the E_ member itself, so the assignment in the loop below fills that member.
        QLineEdit*& edit;
        const char* name;
        QRect geometry;
        const char* labelName;
        const char* label;
        QRect labelGeometry;
    };
    const FieldDesign designs[] = {
        {&ModelParams::K1, E_K1, "E_K1", QRect(428, 40, 41, 20), "Lbl_TextSwelle",
         ": Size-Parameter K1", QRect(472, 48, 87, 12)},
        {&ModelParams::K2, E_K2, "E_K2", QRect(428, 64, 41, 20), "Lbl_TextAnzahl",
         ": Size-Parameter K2", QRect(472, 72, 87, 12)},
        {&ModelParams::Growth, E_growth, "E_growth", QRect(428, 88, 41, 20), "Label3",
         ": Growth-Rate", QRect(472, 96, 64, 12)},
        {&ModelParams::Alpha, E_alpha, "E_alpha", QRect(596, 40, 41, 20), "Label1",
         ": Scaling-Parameter alpha", QRect(640, 48, 115, 12)},
        {&ModelParams::Beta, E_beta, "E_beta", QRect(596, 64, 41, 20), "Label2",
         ": Scaling-Parameter beta", QRect(640, 72, 110, 12)},
    };
    for (const FieldDesign& design : designs) {
        // The position in ParamTable, not in designs. The two orders may differ, and ReadParams
        // pairs fields_ with ParamTable by this index.
        const std::size_t index = ParamIndex(design.member);
        const QString text =
            QString::fromStdString(WithDecimalSeparator(ParamTable[index].DesignText, separator_));
        design.edit = Place(new QLineEdit(text, this), design.name, design.geometry);
        QLabel* label = MakeLabel(this, design.labelName, design.label, design.labelGeometry);
        label->setBuddy(design.edit);
        design.edit->setAccessibleName(label->text().mid(2));  // without the leading ": "
        fields_[index] = design.edit;
    }

    RChart1 = Place(new ChartView(this), "RChart1", QRect(416, 112, ChartWidth, ChartHeight));

    // Each call puts its second widget directly behind its first, so the chain has to be linked
    // from front to back.
    QWidget::setTabOrder(B_setup, E_K1);
    QWidget::setTabOrder(E_K1, B_stop);
    QWidget::setTabOrder(B_stop, E_K2);
    QWidget::setTabOrder(E_K2, E_alpha);
    QWidget::setTabOrder(E_alpha, E_beta);
    QWidget::setTabOrder(E_beta, E_growth);

    // The 1 ms is provisional: SetSpeed, called from BuildSpeedControl, replaces it with the
    // interval of the default notch. The timer must therefore exist before that call.
    Timer1 = new TickTimer(
        1, [this] { Timer1Timer(); }, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    screenTimer_ = new QTimer(this);
    screenTimer_->setTimerType(Qt::CoarseTimer);
    screenTimer_->setSingleShot(true);
    screenTimer_->setInterval(kScreenRefreshMs);
    connect(screenTimer_, &QTimer::timeout, this, [this] { RefreshScreen(); });

    BuildSpeedControl();
}

// In the strip under the ring, after the designed controls in the tab chain.
void TForm1::BuildSpeedControl() {
    QAccessible::installFactory(SpeedSliderAccessibility);  // a no-op once installed
    speedSlider_ =
        Place(new QSlider(Qt::Horizontal, this), kSpeedSliderName, QRect(8, 424, 260, 24));
    speedSlider_->setRange(0, static_cast<int>(RunSpeeds.size()) - 1);
    speedSlider_->setPageStep(1);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    speedSlider_->setTickInterval(1);
    speedSlider_->setAccessibleName(QStringLiteral("Speed"));
    speedSlider_->setToolTip(
        QStringLiteral("Speed: slower to the left, faster to the right (− / +)"));
    speedLabel_ = MakeLabel(this, "speedLabel", "", QRect(276, 430, 136, 12));
    speedLabel_->setBuddy(speedSlider_);
    QWidget::setTabOrder(E_growth, speedSlider_);

    B_setup->setToolTip(QStringLiteral("New random populations, chart cleared (N or Ctrl+N)"));
    B_stop->setToolTip(
        QStringLiteral("Start or stop the run (Space); while stopped, → runs one step"));
    for (QWidget* target : {static_cast<QWidget*>(B_setup), static_cast<QWidget*>(B_stop),
                            static_cast<QWidget*>(speedSlider_)}) {
        target->installEventFilter(this);
    }

    speed_ = -1;  // so that the first SetSpeed applies everything
    SetSpeed(static_cast<int>(DefaultRunSpeed));
    connect(speedSlider_, &QSlider::valueChanged, this, [this](int notch) { SetSpeed(notch); });
}

// Slider, keys and direct callers all meet here. setValue below emits valueChanged, which calls
// this method again with the same notch; the comparison ends that second call, provided speed_ is
// stored before the slider is moved.
void TForm1::SetSpeed(int notch) {
    // Clamping before the comparison makes + at the fastest notch equal to the current speed, so
    // the batch under way is left alone.
    notch = std::clamp(notch, 0, static_cast<int>(RunSpeeds.size()) - 1);
    if (notch == speed_) {
        return;
    }
    speed_ = notch;
    batchLeft_ = 0;  // a batch begun at the old speed does not run on at the new one
    Timer1->SetInterval(RunSpeeds[static_cast<std::size_t>(notch)].IntervalMs);
    speedSlider_->setValue(notch);
    speedLabel_->setText(SpeedText(notch));
    FitToText(speedLabel_);
}

void TForm1::AddSaveAction(QMenu* menu, const QString& text, const QString& filter,
                           bool (TForm1::*save)(const QString&)) {
    QAction* action = menu->addAction(text);
    // The strings are captured by value, since the action can be triggered long after the caller's
    // texts are gone.
    connect(action, &QAction::triggered, this, [this, text, filter, save] {
        QString caption = text;
        // The ellipsis is a single character, so one is enough: "Save chart as PNG…" becomes "Save
        // chart as PNG". Every text passed in has to end with it.
        caption.chop(1);  // the ellipsis
        const QString path = chooseSaveFile_(caption, filter);
        if (!path.isEmpty()) {
            (this->*save)(path);
        }
    });
}

void TForm1::BuildContextMenus() {
    const QString png = QStringLiteral("PNG images (*.png)");
    chartMenu_ = new QMenu(this);
    chartMenu_->setObjectName(QStringLiteral("chartMenu"));
    AddSaveAction(chartMenu_, QStringLiteral("Save chart as PNG…"), png, &TForm1::SaveChartAsPng);
    AddSaveAction(chartMenu_, QStringLiteral("Save chart as SVG…"),
                  QStringLiteral("SVG drawings (*.svg)"), &TForm1::SaveChartAsSvg);
    AddSaveAction(chartMenu_, QStringLiteral("Save data as CSV…"),
                  QStringLiteral("CSV files (*.csv)"), &TForm1::SaveDataAsCsv);
    // With this policy Qt emits the signal instead of opening a menu itself; the position arrives
    // in the widget's coordinates, while popup expects global ones.
    RChart1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RChart1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { chartMenu_->popup(RChart1->mapToGlobal(pos)); });

    ringMenu_ = new QMenu(this);
    ringMenu_->setObjectName(QStringLiteral("ringMenu"));
    AddSaveAction(ringMenu_, QStringLiteral("Save ring as PNG…"), png, &TForm1::SaveRingAsPng);
    ZeichenPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ZeichenPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ringMenu_->popup(ZeichenPanel->mapToGlobal(pos)); });
}

void TForm1::CreateImage() {
    DrawImage = new RingView(panelClient_);
    DrawImage->setObjectName(QStringLiteral("DrawImage"));
    DrawImage->move(0, 0);
    // Right clicks on the image reach the panel, which owns the ring's menu.
    DrawImage->setContextMenuPolicy(Qt::NoContextMenu);
}

void TForm1::FormCreate() {
    Guarded([this] {
        CreateImage();
        // The counter label shows this distance until the first step is done, because
        // RefreshScreen leaves the text alone while stepsChanged_ is false.
        ShowStepsText(
            QString::fromStdString(FormatGeneral(RingModel::NeighbourDistance(), 15, separator_)));
        // If a parameter field cannot be read, this throws and the rest is skipped, including the
        // scales, the first rendering and EnablePlotting.
        SetupSequence();
        schedule_.ResetSteps();
        SetRunScales(RChart1->Model());
        RChart1->Model().Render();
        schedule_.EnablePlotting();
    });
}

void TForm1::FormDestroy() {
    // Both timers stop first because their handlers use DrawImage. Deleting a widget takes it out
    // of its parent, so nothing is deleted twice when QWidget later removes the remaining
    // children; panelClient_ goes with the panel.
    Timer1->Stop();
    screenTimer_->stop();
    delete DrawImage;
    DrawImage = nullptr;
    delete ZeichenPanel;
    ZeichenPanel = nullptr;
}

// ReadParams comes last because it can throw: by then the new population is on the ring and the
// old curves are gone, so a bad field does not hold back the new setup.
void TForm1::SetupSequence() {
    model_.SetupPopulation(source_);
    DrawImage->PaintCells(model_.Cells);
    ScheduleScreenRefresh();
    ClearChart();
    ReadParams();
}

void TForm1::ReadParams() {
    ModelParams params = model_.Params();
    for (std::size_t i = 0; i < ParamCount; ++i) {
        try {
            params.*ParamTable[i].Member =
                ParseFloatText(fields_[i]->text().toStdString(), separator_);
        } catch (...) {
            // If the third field of the table fails, the first two pass on their new values and
            // the third and later ones keep those the model had.
            model_.SetParams(params);  // the fields read so far count
            throw;
        }
    }
    model_.SetParams(params);
}

// The chart, the schedule's plot state and curves_ are cleared together, so the CSV export covers
// the curves since the last clearing.
void TForm1::ClearChart() {
    RChart1->Model().Clear();
    schedule_.ClearPlot();
    curves_.clear();
}

void TForm1::PlotCurve() {
    // Stored before it is drawn, so the curve is in the exported data even if drawing throws.
    // RunBatch calls this right after the step that made the curve due, which keeps the step count
    // and the populations in agreement.
    curves_.push_back(PopulationCurve{schedule_.StepCount, model_.Populations()});
    PlotPopulation(RChart1->Model(), curves_.back().Populations, schedule_);
}

void TForm1::Timer1Timer() {
    if (reporting_) {
        return;  // the user has not yet read the last report
    }
    // A remainder means the last slice ran out of time, and this tick carries on with it. If
    // 60,000 of 100,000 steps are done, the next tick takes up the other 40,000 and no new batch
    // is added.
    if (batchLeft_ == 0) {
        batchLeft_ = RunSpeeds[static_cast<std::size_t>(speed_)].StepsPerTick;
    }
    RunBatch();
}

void TForm1::StepOnce() {
    if (Running() || reporting_) {
        return;
    }
    // A single step never reaches the clock check in RunBatch, so it is finished when the call
    // returns.
    batchLeft_ = 1;
    RunBatch();
}

// Runs the current batch until it is done, a fault ends it or the slice's time is up. The steps
// between two curves run in a tight loop; the ring image, the counter's text and the chart are
// updated only where a curve is due and at the end, which is what the screen can show anyway.
void TForm1::RunBatch() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point sliceEnd = Clock::now() + kBatchSlice;
    bool sliceOver = false;
    while (batchLeft_ > 0 && !sliceOver) {
        bool curveDue = false;
        int steps = 0;
        try {
            while (batchLeft_ > 0 && !curveDue) {
                // If Tick throws, the two lines after it are skipped, so steps counts completed
                // steps only.
                curveDue = schedule_.Tick(model_);
                --batchLeft_;
                ++steps;
                // The count restarts after each curve, so the clock is read 256, 512 and so on
                // steps into a stretch; a batch of 10 ends without reading it. If the step that
                // ends the slice also made a curve due, curveDue outlives the break and the curve
                // is still plotted below.
                if (steps % kStepsPerClockCheck == 0 && Clock::now() >= sliceEnd) {
                    sliceOver = true;
                    break;
                }
            }
        } catch (const std::exception& fault) {
            // A failed step counts nothing and changes no colour (the colours are its last
            // stores, all or none), so the ring shows the step before it.
            batchLeft_ = 0;
            // Accounts for the steps before the fault first, so that count and image are up to
            // date when the report opens. The timer is still active during the report, but
            // reporting_ turns its ticks away until SetRunning stops it.
            StepsDone(steps);
            Report(QString::fromUtf8(fault.what()));
            SetRunning(false);
            return;
        }
        StepsDone(steps);
        if (curveDue && !Guarded([this] { PlotCurve(); })) {
            batchLeft_ = 0;  // reported; the run goes on with the next tick
        }
    }
}

void TForm1::StepsDone(int steps) {
    // Happens when the first step of a stretch fails: nothing has changed, so there is nothing to
    // paint.
    if (steps == 0) {
        return;
    }
    DrawImage->PaintCells(model_.Cells);
    deliveredSteps_ += static_cast<std::uint64_t>(steps);
    // Only the number is kept here; RefreshScreen turns it into text, so a fast run does not lay
    // out the label for every slice.
    stepsToShow_ = schedule_.StepCount;
    stepsChanged_ = true;
    ScheduleScreenRefresh();
}

void TForm1::B_setupClick() {
    // Outside Guarded, so the count returns to zero even if a field cannot be read. The timer and
    // batchLeft_ are left as they are: a running model goes on with the new population, and a
    // stopped one stays stopped.
    schedule_.ResetSteps();
    Guarded([this] {
        SetupSequence();
        schedule_.EnablePlotting();
    });
}

void TForm1::B_stopClick() {
    SetRunning(!Running());
}

bool TForm1::Running() const {
    return Timer1->IsActive();
}

void TForm1::SetRunning(bool running) {
    // Drops the rest of a batch, so a stop takes effect at once and the next start begins a full
    // batch.
    batchLeft_ = 0;
    if (running) {
        Timer1->Start();
    } else {
        Timer1->Stop();
    }
}

// True means the key is used up and must not reach the focused control. Both eventFilter and
// keyPressEvent rely on that answer.
bool TForm1::KeyCommand(const QKeyEvent& event) {
    if (std::find(fields_.begin(), fields_.end(), focusWidget()) != fields_.end()) {
        return false;  // the fields keep their keys
    }
    // Ignoring the keypad flag lets + and - on the number pad work like those on the main keys.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    switch (event.key()) {
        case Qt::Key_Space:
            if (!plain) {
                return false;
            }
            // A held key would otherwise start and stop the run at the repeat rate. The repeats
            // still count as used, or the focused button would receive them.
            if (!event.isAutoRepeat()) {
                B_stopClick();
            }
            return true;
        case Qt::Key_N:
            if (!plain && modifiers != Qt::ControlModifier) {
                return false;
            }
            if (!event.isAutoRepeat()) {
                B_setupClick();
            }
            return true;
        case Qt::Key_Plus:  // Shift is how most layouts reach it
            if (!plain && modifiers != Qt::ShiftModifier) {
                return false;
            }
            // Repeats are let through here, so holding the key moves on notch by notch until
            // SetSpeed's clamp ends it.
            SetSpeed(speed_ + 1);
            return true;
        case Qt::Key_Minus:
            if (!plain) {
                return false;
            }
            SetSpeed(speed_ - 1);
            return true;
        case Qt::Key_Right:
            if (!plain || Running()) {
                return false;  // while running the focused control has it (the slider moves)
            }
            StepOnce();
            return true;
        default:
            return false;
    }
}

// The buttons and the slider would take some of the window's keys themselves (Space presses a
// button, the right arrow moves the slider), so their key presses are looked at first.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because the cast is valid only for key events.
    if (event->type() == QEvent::KeyPress && KeyCommand(static_cast<QKeyEvent&>(*event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Keys no child took, or with the window itself focused.
void TForm1::keyPressEvent(QKeyEvent* event) {
    if (KeyCommand(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::ScheduleScreenRefresh() {
    // Starting an active timer would begin its interval anew, and ticks arriving every millisecond
    // would then put the refresh off for as long as the run lasts. Left alone, it gathers all
    // requests within 16 ms into one refresh.
    if (!screenTimer_->isActive()) {
        screenTimer_->start();
    }
}

void TForm1::RefreshScreen() {
    // Matters for direct calls: a refresh still pending would only repeat this one.
    screenTimer_->stop();
    if (stepsChanged_) {
        ShowStepsText(QString::number(stepsToShow_));
        stepsChanged_ = false;
    }
    DrawImage->ShowChanges();
}

void TForm1::ShowStepsText(const QString& text) {
    lbl_Steps->setText(text);
    FitToText(lbl_Steps);
}

const ChartModel& TForm1::Chart() const {
    return RChart1->Model();
}

const QImage& TForm1::RingImage() const {
    return DrawImage->Image();
}

// Catches what derives from std::exception and reads its message as UTF-8; anything else thrown
// passes through to the caller.
bool TForm1::Guarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& failure) {
        Report(QString::fromUtf8(failure.what()));
        return false;
    }
}

void TForm1::Report(const QString& message) {
    // A message box runs its own event loop, in which ticks keep arriving. The flag gets its
    // former value back even if the reporter throws, and a nested report leaves it set until the
    // outer one closes.
    const QScopedValueRollback<bool> open(reporting_, true);
    reporter_(ErrorBoxText(message));
}

// The save functions return an error text, and an empty one means success.
bool TForm1::Saved(const QString& error) {
    if (error.isEmpty()) {
        return true;
    }
    Report(error);
    return false;
}

bool TForm1::SaveChartAsPng(const QString& path) {
    return Saved(SaveChartPng(RChart1->Model(), path));
}

bool TForm1::SaveChartAsSvg(const QString& path) {
    return Saved(SaveChartSvg(RChart1->Model(), path));
}

bool TForm1::SaveDataAsCsv(const QString& path) {
    const QByteArray csv = QByteArray::fromStdString(PopulationCsv(curves_));
    // A short write counts as a failure, as does the -1 a device returns on error.
    return Saved(SaveFileAtomically(
        path, [&csv](QIODevice& device) { return device.write(csv) == csv.size(); }));
}

bool TForm1::SaveRingAsPng(const QString& path) {
    // Saves the whole image, including the border that panelClient_ cuts off on screen.
    return Saved(SaveImagePng(RingImage(), path));
}

}  // namespace orlimar

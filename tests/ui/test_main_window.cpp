// The main window: layout, the run's handlers and counters, the speed control and the keys,
// parameter reading, error reports and the two guards against runaway error boxes. Handlers are
// called directly; no event loop runs.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/support/small_disk.h"
#include "tests/ui/window_fixture.h"
#include "ui/main_window.h"
#include "ui/tick_timer.h"

namespace orlimar {
namespace {

// Create without an argument gives a window whose decimal separator is the comma, hence the texts
// "0,2" and "1,0" below.
TEST_F(Window, ControlsSitAtTheirDesignedPlaces) {
    Create();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orlimar´s Model"));
    // The designed client area fills the window under the menu bar.
    const QWidget* client = Find<QWidget>("ClientArea");
    EXPECT_EQ(client->size(), QSize(800, 468));
    EXPECT_EQ(window->width(), 800);
    EXPECT_EQ(client->mapTo(window.get(), QPoint(0, 0)),
              QPoint(0, Find<QWidget>("menuBar")->height()));
    // The menu bar's height depends on style and font, so it is measured rather than written as a
    // number.
    EXPECT_EQ(window->height(), 468 + Find<QWidget>("menuBar")->height());
    EXPECT_EQ(window->font().pixelSize(), 10);
    EXPECT_EQ(window->font().styleHint(), QFont::SansSerif);

    struct Control {
        const char* name;
        QRect geometry;
        const char* text;
    };
    // The ring panel and the chart have no text: neither cast in the loop matches them, so their
    // null pointer is not read.
    const Control fixed[] = {
        {"B_setup", {428, 8, 75, 25}, "new Setup"}, {"B_stop", {508, 8, 75, 25}, "start / stop"},
        {"E_K1", {428, 40, 41, 20}, "0,2"},         {"E_K2", {428, 64, 41, 20}, "1,0"},
        {"E_growth", {428, 88, 41, 20}, "2,0"},     {"E_alpha", {596, 40, 41, 20}, "0,3"},
        {"E_beta", {596, 64, 41, 20}, "0,05"},      {"ZeichenPanel", {8, 9, 404, 404}, nullptr},
        {"RChart1", {416, 112, 369, 320}, nullptr},
    };
    for (const Control& c : fixed) {
        QWidget* widget = Find<QWidget>(c.name);
        EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.text)) << c.name;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)) << c.name;
        }
    }
    // Labels keep their place and height and grow only where the substitute font is wider.
    const Control labels[] = {
        {"lbl_timesteps", {640, 16, 47, 12}, ": timesteps"},
        {"Lbl_TextSwelle", {472, 48, 87, 12}, ": Size-Parameter K1"},
        {"Lbl_TextAnzahl", {472, 72, 87, 12}, ": Size-Parameter K2"},
        {"Label3", {472, 96, 64, 12}, ": Growth-Rate"},
        {"Label1", {640, 48, 115, 12}, ": Scaling-Parameter alpha"},
        {"Label2", {640, 72, 110, 12}, ": Scaling-Parameter beta"},
    };
    for (const Control& c : labels) {
        const QLabel* label = Find<QLabel>(c.name);
        EXPECT_EQ(label->pos(), c.geometry.topLeft()) << c.name;
        EXPECT_EQ(label->height(), c.geometry.height()) << c.name;
        EXPECT_GE(label->width(), c.geometry.width()) << c.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.name;
    }
    const QLabel* steps = Find<QLabel>("lbl_Steps");
    // QRect::right() is left + width - 1, so a label designed at x 598 with width 39 has its right
    // edge at 636, however far it has grown to the left.
    EXPECT_EQ(steps->geometry().right(), 598 + 39 - 1);  // right-aligned: grows to the left
    EXPECT_EQ(steps->y(), 16);
    EXPECT_TRUE(steps->alignment() & Qt::AlignRight);

    // The image fills the panel's 400 x 400 inside from its corner and is 404 x 404 itself.
    const auto* panel = Find<QFrame>("ZeichenPanel");
    // The panel is 404 wide with a frame of 2 on either side, which leaves 400.
    EXPECT_EQ(panel->contentsRect(), QRect(2, 2, 400, 400));
    const QWidget* image = Find<QWidget>("DrawImage");
    // The image is larger than its 400 x 400 parent, which cuts off the last 4 pixels at the right
    // and the bottom. Its corner in the client area is the panel's (8, 9) plus the frame of 2:
    // (10, 11).
    EXPECT_EQ(image->size(), QSize(404, 404));
    EXPECT_EQ(image->mapTo(client, QPoint(0, 0)), QPoint(10, 11));
    EXPECT_EQ(image->parentWidget()->size(), QSize(400, 400));
}

TEST_F(Window, TabOrderAndAccessibleNames) {
    Create();
    QStringList order;
    // The order is not the one seen on screen: B_stop stands between two fields, and E_growth
    // comes after alpha and beta.
    EXPECT_EQ(TabOrder(), QStringList({"B_setup", "E_K1", "B_stop", "E_K2", "E_alpha", "E_beta",
                                       "E_growth", "E_seed", "speedSlider", "DrawImage"}));

    const std::pair<const char*, const char*> names[] = {
        {"E_K1", "Size-Parameter K1"},        {"E_K2", "Size-Parameter K2"},
        {"E_growth", "Growth-Rate"},          {"E_alpha", "Scaling-Parameter alpha"},
        {"E_beta", "Scaling-Parameter beta"}, {"E_seed", "Seed"},
    };
    // The visible labels stand to the right of their fields and begin with a colon, ":
    // Size-Parameter K1"; the accessible name is the same text without it.
    for (auto [field, name] : names) {
        EXPECT_EQ(Find<QLineEdit>(field)->accessibleName(), QString::fromUtf8(name));
    }
    auto* slider = Find<QSlider>("speedSlider");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Speed"));
    // The spoken value is the notch in words, the same text as the label's, because the bare
    // slider position would say nothing about the speed.
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("1 step per tick"));
    // The window starts at notch 9, one step per tick. Each notch above it multiplies the steps by
    // ten, so two up gives 100.
    window->setSpeed(window->speed() + 2);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("100 steps per tick"));
    ASSERT_NE(accessible->valueInterface(), nullptr);
    // The numeric value stays the notch, 11 here, and not the 100 steps it stands for.
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), window->speed());

    EXPECT_TRUE(Find<QPushButton>("B_setup")->toolTip().contains(QStringLiteral("Ctrl+N")));
    EXPECT_TRUE(Find<QPushButton>("B_stop")->toolTip().contains(QStringLiteral("Space")));
}

// The strip under the ring holds the speed control; nothing designed is covered.
TEST_F(Window, SpeedControlSitsUnderTheRingAndNamesEveryNotch) {
    Create();
    const auto* slider = Find<QSlider>("speedSlider");
    const auto* label = Find<QLabel>("speedLabel");
    // The ring panel ends at 9 + 404 = 413 and the client area at 468, which leaves a strip 55
    // pixels high.
    const QRect strip(8, 413, 404, 468 - 413);
    for (const QWidget* widget :
         {static_cast<const QWidget*>(slider), static_cast<const QWidget*>(label)}) {
        EXPECT_TRUE(strip.contains(widget->geometry())) << widget->objectName().toStdString();
        for (const char* designed : {"ZeichenPanel", "RChart1"}) {
            EXPECT_FALSE(widget->geometry().intersects(Find<QWidget>(designed)->geometry()))
                << designed;
        }
    }

    const auto* timer =
        dynamic_cast<TickTimer*>(window->findChild<QObject*>(QStringLiteral("Timer1")));
    // The cast gives null when there is no such child or it has another type, so this has to stop
    // the test before the timer is used.
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(window->speed(), slider->value());
    EXPECT_EQ(label->text(), QStringLiteral("1 step per tick"));
    EXPECT_EQ(timer->IntervalMs(), 1);
    struct Notch {
        int notch;
        const char* text;
        int intervalMs;
    };
    // Up to notch 8 a tick is one step and the interval shrinks; from 9 on the interval stays at 1
    // ms and the batch grows, so notch 12 is 10^(12 - 9) = 1,000 steps. Values outside 0 to 14 are
    // clamped: -3 acts as 0 and 99 as 14.
    const Notch notches[] = {
        {-3, "1 step every 1000 ms", 1000}, {0, "1 step every 1000 ms", 1000},
        {4, "1 step every 50 ms", 50},      {8, "1 step every 2 ms", 2},
        {10, "10 steps per tick", 1},       {12, "1,000 steps per tick", 1},
        {14, "100,000 steps per tick", 1},  {99, "100,000 steps per tick", 1},
    };
    for (const Notch& n : notches) {
        window->setSpeed(n.notch);
        EXPECT_EQ(label->text(), QString::fromUtf8(n.text)) << n.notch;
        EXPECT_EQ(timer->IntervalMs(), n.intervalMs) << n.notch;
        // The slider is compared with speed() and not with n.notch, since the two differ where the
        // value was clamped.
        EXPECT_EQ(slider->value(), window->speed()) << n.notch;
        EXPECT_LE(label->geometry().right(), strip.right()) << n.notch;
    }
}

class WindowStartUp : public Window, public ::testing::WithParamInterface<char32_t> {};

// The design texts are written with the separator and read back by the same parser as typed input.
// An empty report list shows that none of the five failed.
TEST_P(WindowStartUp, ReadsItsDesignValuesUnderTheLocalesSeparator) {
    const char32_t separator = GetParam();
    Create(separator);
    const QString sep = QString::fromUcs4(&separator, 1);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Find<QLineEdit>("E_beta")->text(), QStringLiteral("0") + sep + QStringLiteral("05"));
    // The order of the values is K1, K2, alpha, beta, growth, which is also the order in which a
    // setup reads the fields.
    EXPECT_EQ(window->model().Params(), (ModelParams{0.2, 1.0, 0.3, 0.05, 2.0}));
    // Before the first tick the step label shows the distance between neighbouring cells, in
    // fifteen digits, and no count.
    EXPECT_EQ(StepsLabel(), QStringLiteral("0") + sep + QStringLiteral("261052384439294"));
    EXPECT_EQ(window->stepCount(), 0);
    // A plot falls due when the phase reaches 1000. Starting at 999 puts the first curve after
    // step 1 instead of step 1000.
    EXPECT_EQ(window->plotPhase(), 999);
    EXPECT_TRUE(window->isPlotEnabled());
    EXPECT_EQ(window->schedule().PlottedItems, 0);
    EXPECT_TRUE(window->isRunning());
    EXPECT_TRUE(window->chart().Elements().empty());
    EXPECT_EQ(window->chart().Range(1, ChartAxis::X).High, 25.0);
    EXPECT_EQ(window->chart().Range(1, ChartAxis::Y).Low, -30.0);
    for (const Cell& cell : window->model().Cells()) {
        const int g = cell.GrayLevel();
        EXPECT_EQ(window->ringImage().pixel(cell.X, cell.Y), qRgb(g, g, g));
    }
}

INSTANTIATE_TEST_SUITE_P(Separators, WindowStartUp, ::testing::Values(U',', U'.'));

// A curve is 25 elements, one move and 24 lines, because the line around the 24 cells is closed.
// Plotting ends at 39 curves: 39 * 25 = 975 items.
TEST_F(Window, TicksCountAndPlotAfterSteps1And1001UpTo39Curves) {
    Create();
    SteadyRun();
    Ticks(1);
    EXPECT_EQ(window->stepCount(), 1);
    // The tick took the phase from 999 to 1000, drew the curve and set it back to 0.
    EXPECT_EQ(window->plotPhase(), 0);
    EXPECT_EQ(window->chart().Elements().size(), 25U);
    Ticks(1000);
    EXPECT_EQ(window->chart().Elements().size(), 50U);
    ASSERT_EQ(window->plottedCurves().size(), 2U);
    EXPECT_EQ(window->plottedCurves()[1].Step, 1001);
    // This brings the count to 1 + 1000 + 37000 = 38001, the step of the 39th curve, and switches
    // plotting off.
    Ticks(37000);
    EXPECT_EQ(window->schedule().PlottedItems, 975);
    EXPECT_FALSE(window->isPlotEnabled());
    Ticks(2000);
    EXPECT_EQ(window->chart().Elements().size(), 975U);
    // With plotting off nothing sets the phase back, so it counts on past 1000: 0 after step
    // 38001, 2000 now.
    EXPECT_EQ(window->plotPhase(), 2000);

    // A setup undoes all of it: chart, item count, plot flag, phase and step count. The next tick
    // therefore plots again as in a new window.
    window->startNewSetup();
    EXPECT_TRUE(window->chart().Elements().empty());
    EXPECT_EQ(window->schedule().PlottedItems, 0);
    EXPECT_TRUE(window->isPlotEnabled());
    EXPECT_EQ(window->plotPhase(), 999);
    EXPECT_EQ(window->stepCount(), 0);
    Ticks(1);
    EXPECT_EQ(window->chart().Elements().size(), 25U);
}

TEST_F(Window, StepLabelShowsTheCountFromTheFirstTickAndNotAfterASetup) {
    Create();
    Ticks(5);
    EXPECT_EQ(StepsLabel(), QStringLiteral("5"));
    window->startNewSetup();
    // The setup sets the count to 0 but does not touch the label, which keeps the old run's 5
    // until a tick writes it anew.
    EXPECT_EQ(StepsLabel(), QStringLiteral("5"));
    Ticks(1);
    EXPECT_EQ(StepsLabel(), QStringLiteral("1"));
}

TEST_F(Window, StartStopKeepsTheStateAndSetupKeepsTheRunState) {
    Create();
    Ticks(3);
    const double population = PopulationOf(0);
    window->toggleRun();
    EXPECT_FALSE(window->isRunning());
    window->toggleRun();
    EXPECT_TRUE(window->isRunning());
    EXPECT_EQ(window->stepCount(), 3);
    EXPECT_EQ(PopulationOf(0), population);

    // A setup on a stopped run must not start it: the user sees the new ring at step 0 until
    // pressing start.
    window->toggleRun();
    window->startNewSetup();
    EXPECT_FALSE(window->isRunning());
    EXPECT_EQ(window->stepCount(), 0);
}

TEST_F(Window, TheTimerDrivesTheRunUntilStopped) {
    Create();
    // The deadline only keeps a dead timer from hanging the test; normally three steps arrive long
    // before it.
    QDeadlineTimer deadline(10000);
    while (window->deliveredSteps() < 3 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_GE(window->deliveredSteps(), 3U);
    EXPECT_EQ(window->stepCount(), static_cast<std::int32_t>(window->deliveredSteps()));
    window->toggleRun();
    const std::uint64_t stopped = window->deliveredSteps();
    // At 1 ms per tick a timer still running would deliver about thirty steps in this time.
    QDeadlineTimer pause(30);
    while (!pause.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(window->deliveredSteps(), stopped);
}

TEST_F(Window, CountersWrapAtThirtyTwoBits) {
    Create();
    SteadyRun();
    // One tick takes both counters from INT_MAX to INT_MIN. They have to wrap and not saturate or
    // fault, and the label prints the negative number as it is.
    window->schedule().StepCount = INT_MAX;
    window->schedule().PlotPhase = INT_MAX;
    Ticks(1);
    EXPECT_EQ(window->stepCount(), INT_MIN);
    EXPECT_EQ(window->plotPhase(), INT_MIN);
    EXPECT_EQ(StepsLabel(), QStringLiteral("-2147483648"));
    // The wrapped phase is far below 1000, so no curve falls due.
    EXPECT_TRUE(window->chart().Elements().empty());
}

// The setup reads K1, K2, alpha, beta, growth in turn and stops at the first bad one. With a bad
// E_beta, the new 0.5, 1.5 and 0.7 are stored, while beta keeps 0.05 and growth, though typed
// correctly, keeps 2.0.
struct BadField {
    const char* field;
    const char* text;
    const char* report;
    ModelParams stored;  // new values 0.5, 1.5, 0.7, 0.06, 3 up to the bad field
};

class WindowBadField : public Window, public ::testing::WithParamInterface<BadField> {};

TEST_P(WindowBadField, StoresTheFieldsBeforeItAndReportsIt) {
    const BadField& c = GetParam();
    Create();
    Ticks(1);  // a curve in the chart
    Type("E_K1", "0,5");
    Type("E_K2", "1,5");
    Type("E_alpha", "0,7");
    Type("E_beta", "0,06");
    Type("E_growth", "3");
    // This overwrites one of the good texts typed above, so exactly one field is bad.
    Type(c.field, c.text);
    // Values a setup would normally replace with 999 and true. That they survive below shows that
    // the plot schedule is reset only once the fields have been read, whereas the step count and
    // the chart are cleared even when reading fails.
    window->schedule().PlotPhase = 123;
    window->schedule().PlotEnabled = false;
    window->startNewSetup();
    EXPECT_EQ(reports, QStringList{QString::fromUtf8(c.report)});
    EXPECT_EQ(window->model().Params(), c.stored);
    EXPECT_EQ(window->stepCount(), 0);
    EXPECT_TRUE(window->chart().Elements().empty());
    EXPECT_EQ(window->plotPhase(), 123);
    EXPECT_FALSE(window->isPlotEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, WindowBadField,
    ::testing::Values(
        BadField{
            "E_beta", "abc", "'abc' ist kein gültiger Gleitkommawert.", {0.5, 1.5, 0.7, 0.05, 2.0}},
        BadField{"E_K2", "1E400", "Gleitkommaüberlauf.", {0.5, 1.0, 0.3, 0.05, 2.0}},
        BadField{
            "E_K1", "0.5", "'0.5' ist kein gültiger Gleitkommawert.", {0.2, 1.0, 0.3, 0.05, 2.0}},
        BadField{"E_growth",
                 "1.000,5",
                 "'1.000,5' ist kein gültiger Gleitkommawert.",
                 {0.5, 1.5, 0.7, 0.06, 2.0}},
        BadField{
            "E_alpha", "", "'' ist kein gültiger Gleitkommawert.", {0.5, 1.5, 0.3, 0.05, 2.0}}));

// The last character decides. A quote, a full stop or an exclamation mark stays as it is, a letter
// outside ASCII such as ü counts as a letter, and an empty message has no last character and stays
// empty.
TEST(ErrorBoxText, AddsAFullStopAfterALetterOrDigit) {
    const std::pair<const char*, const char*> cases[] = {
        {"Gleitkommaüberlauf", "Gleitkommaüberlauf."},
        {"Fehler 42", "Fehler 42."},
        {"schon.", "schon."},
        {"Wert!", "Wert!"},
        {"'abc'", "'abc'"},
        {"Größe ü", "Größe ü."},
        {"", ""},
    };
    for (auto [message, shown] : cases) {
        EXPECT_EQ(ErrorBoxText(QString::fromUtf8(message)), QString::fromUtf8(shown)) << message;
    }
}

// Beyond the fault table below: the next plot tick, a thousand ticks later, tries again.
TEST_F(Window, AFailingPlotIsReportedAndTheRunGoesOn) {
    Create();
    SteadyRun();
    SetPopulation(3, 0.0);  // stays 0 in every step
    Ticks(1);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Gleitkommadivision durch Null.")});
    EXPECT_TRUE(window->isRunning());
    EXPECT_EQ(window->stepCount(), 1);
    // The phase went back to 0 although the plot failed. Otherwise the next tick would try again
    // and open box after box; now 999 ticks stay silent and the 1000th reports.
    EXPECT_EQ(window->plotPhase(), 0);
    EXPECT_EQ(window->chart().Elements().size(), 4U);  // move to cell 23, lines to cells 0..2
    // The elements drawn before the fault count as plotted items, so the total still matches the
    // chart.
    EXPECT_EQ(window->schedule().PlottedItems, 4);
    Ticks(999);
    EXPECT_EQ(reports.size(), 1);
    Ticks(1);
    EXPECT_EQ(reports.size(), 2);
}

// Every floating-point fault a tick can raise, from the step and from the plot: the exact text in
// one report (ticks falling due meanwhile open no second one), the counters as the fault leaves
// them, no chart element lost, and a window that runs on once the user resumes and sets up anew.
TEST_F(Window, EveryTickFaultIsReportedOnceAndTheWindowStaysUsable) {
    struct TickFault {
        const char* what;
        const char* alpha;  // typed into E_alpha before the steady setup
        std::function<void(PopulationArray&)> arrange;  // after it
        const char* report;
        bool inStep;  // a fault in the step pauses the run; one in the plot does not
    };
    // Builders for the table's arrange step: this one gives all cells the same population, the
    // next changes a single cell and leaves the others steady.
    const auto all = [](double population) {
        return [population](PopulationArray& populations) { populations.fill(population); };
    };
    const auto one = [](int index, double population) {
        return [index, population](PopulationArray& populations) {
            populations.at(static_cast<std::size_t>(index)) = population;
        };
    };
    // In the first three rows the step itself fails. In the last two a single bad cell lets the
    // step succeed, since the others still have a population, and the fault comes when the curve
    // reaches that cell.
    const TickFault faults[] = {
        {"step: no population left", "0,3", all(0.0), "Gleitkommadivision durch Null.", true},
        {"step: colour factor beyond 64 bits", "0,3", all(1e-300), "Ungültige Gleitkommaoperation.",
         true},
        {"step: a weight overflows", "-400", all(1.0 / 24.0), "Gleitkommaüberlauf.", true},
        {"plot: an empty cell", "0,3", one(3, 0.0), "Gleitkommadivision durch Null.", false},
        {"plot: a negative cell", "0,3", one(5, -0.01), "Ungültige Gleitkommaoperation.", false},
    };
    for (const TickFault& fault : faults) {
        SCOPED_TRACE(fault.what);
        reports.clear();
        // The hook of the previous round must not tick a window that is only being built, should a
        // report come up in Create.
        duringReport = nullptr;
        Create();
        // Typing alone changes nothing in the model; the field is read by the setup that follows,
        // so it has to come first.
        Type("E_alpha", fault.alpha);
        SteadyRun();
        PopulationArray populations = window->model().Populations();
        fault.arrange(populations);
        window->model().SetPopulations(populations);
        // Taken after the arranging and just before the tick, to show below that a failed step
        // leaves these three untouched.
        const std::int32_t stepCount = window->stepCount();
        const std::int32_t plotPhase = window->plotPhase();
        const QImage ring = window->ringImage();

        // Stands for timer ticks that fall due while the box is open. They must neither advance
        // the run nor open a second box, which would nest without end.
        duringReport = [this] { Ticks(3); };
        Ticks(1);
        duringReport = nullptr;
        EXPECT_EQ(reports, QStringList{QString::fromUtf8(fault.report)});
        // A failed step would fail again on the next tick, so the run pauses. A failed plot has
        // its step behind it, and the run can go on.
        EXPECT_EQ(window->isRunning(), !fault.inStep);
        if (fault.inStep) {
            EXPECT_EQ(window->stepCount(), stepCount);
            EXPECT_EQ(window->plotPhase(), plotPhase);
            EXPECT_EQ(window->ringImage(), ring);  // no disc is repainted after a failed step
            EXPECT_TRUE(window->chart().Elements().empty());
            window->toggleRun();  // start / stop resumes
            EXPECT_TRUE(window->isRunning());
        } else {
            // The step was finished, counted and its phase set back before the plot began, so the
            // fault finds the counters at 1 and 0.
            EXPECT_EQ(window->stepCount(), 1);
            EXPECT_EQ(window->plotPhase(), 0);
            // The partial curve stays and is counted.
            EXPECT_EQ(static_cast<int>(window->chart().Elements().size()),
                      window->schedule().PlottedItems);
            EXPECT_GT(window->schedule().PlottedItems, 0);
        }

        // Without this the row with alpha -400 would overflow again in its first step after the
        // new setup.
        Type("E_alpha", "0,3");
        window->startNewSetup();
        Ticks(5);
        EXPECT_EQ(reports.size(), 1);
        EXPECT_EQ(window->stepCount(), 5);
        // Exactly one curve of 25: the setup removed the partial one, and its items no longer
        // count.
        EXPECT_EQ(window->chart().Elements().size(), 25U);
    }
}

TEST_F(Window, ContextMenusSaveWholeFilesAndReportFailures) {
    Create();
    Ticks(1);
    QTemporaryDir dir;
    const auto* chartMenu = Find<QMenu>("chartMenu");
    const auto* ringMenu = Find<QMenu>("ringMenu");
    QStringList texts;
    for (const QAction* action : chartMenu->actions() + ringMenu->actions()) {
        texts << action->text();
    }
    // The texts also fix the order, on which the numbered actions()[n] calls below depend.
    EXPECT_EQ(texts, QStringList({"Save chart as PNG…", "Save chart as SVG…", "Save data as CSV…",
                                  "Save ring as PNG…"}));

    // The path the test's file dialog will answer with; an empty one means that the user
    // cancelled.
    chosenPath = dir.filePath(QStringLiteral("data.csv"));
    chartMenu->actions()[2]->trigger();
    QFile csv(chosenPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);  // header, the curve after step 1, and the final newline
    EXPECT_TRUE(lines[1].startsWith("1,"));

    chosenPath = dir.filePath(QStringLiteral("ring.png"));
    ringMenu->actions()[0]->trigger();
    // A loaded PNG may come in another pixel format, and images of different formats do not
    // compare equal, so it is converted before the comparison.
    EXPECT_EQ(QImage(chosenPath).convertToFormat(QImage::Format_RGB32), window->ringImage());

    chosenPath = dir.filePath(QStringLiteral("chart.svg"));
    chartMenu->actions()[1]->trigger();
    EXPECT_TRUE(QFile::exists(chosenPath));

    chosenPath.clear();  // cancelled
    chartMenu->actions()[0]->trigger();
    EXPECT_TRUE(reports.isEmpty());

    // The missing parent directories make this fail for root too, which a directory without write
    // permission would not. The report has to name the file.
    const QString unwritable = dir.filePath(QStringLiteral("no/such/dir/chart.png"));
    EXPECT_FALSE(window->saveChartAsPng(unwritable));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("chart.png")));
}

// Each save through the window's own function: on a full disk it fails, the box names the reason,
// and no file appears.
TEST_F(Window, SavesOnAFullDiskAreReportedWithTheReason) {
    const testing::SmallDisk disk("main_window");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    Create();
    Ticks(1);
    disk.Fill(63 << 10);
    // Pointers to the member functions let one loop run the four saves through the same checks.
    const struct {
        const char* name;
        bool (MainWindow::*save)(const QString&);
    } saves[] = {{"chart.png", &MainWindow::saveChartAsPng},
                 {"chart.svg", &MainWindow::saveChartAsSvg},
                 {"data.csv", &MainWindow::saveDataAsCsv},
                 {"ring.png", &MainWindow::saveRingAsPng}};
    for (const auto& s : saves) {
        reports.clear();
        EXPECT_FALSE((window.get()->*s.save)(QString::fromStdString(disk.File(s.name)))) << s.name;
        ASSERT_EQ(reports.size(), 1) << s.name;
        EXPECT_TRUE(reports[0].contains(QStringLiteral("No space left on device"))) << s.name;
    }
    EXPECT_TRUE(disk.Names().empty());
}

// The state a run reaches after a number of steps, whatever the speed.
struct RunState {
    std::int32_t stepCount;
    std::int32_t plotPhase;
    std::int32_t plottedItems;
    bool plotEnabled;
    // Chart elements are flattened to tuples of type, x and y so that the comparison below can
    // work on them.
    std::vector<std::tuple<int, double, double>> elements;
    std::vector<std::pair<std::int32_t, PopulationArray>> curves;
    PopulationArray populations;
    QImage ring;
    QString steps;
    QStringList reports;

    // Compares member by member, with doubles taken exactly: a batch must do the same arithmetic
    // in the same order as single steps, not just come close.
    bool operator==(const RunState&) const = default;
};

// Speeds 1 (the default), 10 and 100,000 steps per tick and a slow timer give the same run: the
// counters, every chart element, the curves, the populations, the ring and the counter's text.
// 100,000 steps go past the 39th curve and the end of plotting.
TEST_F(Window, EverySpeedRunsTheSameTickSequence) {
    Create();
    // The starting shares are taken once and given to each window below, so that differing setups
    // cannot be mistaken for an effect of the speed.
    const PopulationArray start = window->model().Populations();
    const auto runAt = [&](int notch) {
        reports.clear();
        Create();
        window->setSpeed(notch);
        // This has to follow Create, which makes a new window with populations of its own.
        window->model().SetupFromShares(start);
        RunUntil(100'000);
        RunState state{window->stepCount(),
                       window->plotPhase(),
                       window->schedule().PlottedItems,
                       window->isPlotEnabled(),
                       {},
                       {},
                       window->model().Populations(),
                       window->ringImage(),
                       StepsLabel(),
                       reports};
        for (const ChartElement& e : window->chart().Elements()) {
            state.elements.emplace_back(static_cast<int>(e.Type), e.X, e.Y);
        }
        for (const PopulationCurve& curve : window->plottedCurves()) {
            state.curves.emplace_back(curve.Step, curve.Populations);
        }
        return state;
    };
    const RunState single = runAt(9);
    EXPECT_EQ(single.stepCount, 100'000);
    EXPECT_EQ(single.curves.size(), 39U);
    // The first curve follows step 1 and the others come 1000 steps apart: 1 + 38 * 1000 = 38001.
    EXPECT_EQ(single.curves.back().first, 38'001);
    EXPECT_FALSE(single.plotEnabled);
    EXPECT_EQ(single.steps, QStringLiteral("100000"));
    // Notch 10 takes ten steps per tick and notch 14 does the whole run in a batch of 100,000;
    // notch 4 is single steps again, with a 50 ms interval.
    for (const int notch : {10, 14, 4}) {
        EXPECT_TRUE(runAt(notch) == single) << "notch " << notch;
    }
}

// With K1 = K2 = 0 and growth 10 the populations grow tenfold per step until one overflows, a few
// hundred steps in: in the middle of a batch of 1000 or 100,000.
TEST_F(Window, AFaultStopsABatchAtTheFailingStepWithOneReport) {
    struct Outcome {
        std::int32_t stepCount;
        std::uint64_t delivered;
        QImage ring;
        QStringList reports;
        bool running;
    };
    Create();
    const PopulationArray start = window->model().Populations();
    const auto runAt = [&](int notch) {
        reports.clear();
        duringReport = nullptr;
        Create();
        window->setSpeed(notch);
        Type("E_K1", "0");
        Type("E_K2", "0");
        Type("E_growth", "10");
        // The setup reads the three fields typed above, but also makes new populations. The common
        // start therefore goes in after it; the other way round it would be lost.
        window->startNewSetup();
        window->model().SetupFromShares(start);
        duringReport = [this] { Ticks(3); };  // ticks falling due while the box is open
        // The fault pauses the run and ends the loop. The limit of 1000 is enough for single
        // steps, as a tenfold growth passes the largest double, about 1.8E308, after some three
        // hundred of them.
        for (int tick = 0; tick < 1000 && window->isRunning(); ++tick) {
            window->runTick();
        }
        return Outcome{window->stepCount(), window->deliveredSteps(), window->ringImage(), reports,
                       window->isRunning()};
    };
    const Outcome single = runAt(9);
    ASSERT_EQ(single.reports, QStringList{QStringLiteral("Gleitkommaüberlauf.")});
    EXPECT_GT(single.stepCount, 200);
    EXPECT_LT(single.stepCount, 1000);
    EXPECT_FALSE(single.running);
    // Both batches, 1000 and 100,000 steps, are larger than the number of steps before the
    // overflow, so the fault falls inside the first one.
    for (const int notch : {12, 14}) {
        SCOPED_TRACE(notch);
        const Outcome batch = runAt(notch);
        EXPECT_EQ(batch.reports, single.reports);
        EXPECT_EQ(batch.stepCount, single.stepCount);
        // The steps of the batch that were not reached after the fault must not be counted as
        // delivered.
        EXPECT_EQ(batch.delivered, single.delivered);
        EXPECT_EQ(batch.ring, single.ring);  // the last good step's colours
        EXPECT_FALSE(batch.running);
    }
}

// A failing plot ends its batch after the step it follows; the run goes on with the next batch and
// the next failing plot comes 1000 steps later, as with single steps.
TEST_F(Window, AFailingPlotEndsItsBatch) {
    Create();
    SteadyRun();
    window->setSpeed(12);  // 1000 steps per tick
    SetPopulation(3, 0.0);
    Ticks(1);
    EXPECT_EQ(reports.size(), 1);
    // The first plot is due after step 1, so the batch of 1000 ends there with a single step done.
    EXPECT_EQ(window->stepCount(), 1);
    EXPECT_TRUE(window->isRunning());
    // A batch may also yield to the event loop early on a slow machine (sanitizers, load): the
    // ticks after it go on until the plot after step 1001 fails.
    for (int tick = 0; tick < 100 && reports.size() < 2; ++tick) {
        Ticks(1);
    }
    EXPECT_EQ(reports.size(), 2);
    // From step 1 the phase needs another 1000 steps to reach a plot, which is step 1001, the same
    // as with one step per tick.
    EXPECT_EQ(window->stepCount(), 1001);
}

// The window's keys wherever the focus is, except in a parameter field, where they type.
TEST_F(Window, KeysActOutsideTheFieldsAndTypeInThem) {
    // One key press on one focused widget. The expected values describe the window afterwards;
    // speedChange is relative to the speed it started with.
    struct KeyCase {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool stopFirst;
        // Expected effects.
        bool running;
        std::int32_t stepCount;  // after 5 ticks; 0 after a setup
        int speedChange;
        const char* fieldText;  // E_K1's text afterwards
    };
    // Space on B_setup must toggle the run and not press the button: the count stays 5. On B_stop
    // one press must toggle once, as button and window both acting would cancel out. The right
    // arrow takes a single step while stopped (6) and moves the slider while running. In E_K1 even
    // Ctrl+N starts no setup and types nothing.
    const KeyCase cases[] = {
        {"B_setup", Qt::Key_Space, Qt::NoModifier, " ", false, false, 5, 0, "0,2"},
        {"B_stop", Qt::Key_Space, Qt::NoModifier, " ", true, true, 5, 0, "0,2"},
        {"speedSlider", Qt::Key_Space, Qt::NoModifier, " ", false, false, 5, 0, "0,2"},
        {"B_stop", Qt::Key_N, Qt::NoModifier, "n", false, true, 0, 0, "0,2"},
        {"B_setup", Qt::Key_N, Qt::ControlModifier, "\x0e", true, false, 0, 0, "0,2"},
        {"B_setup", Qt::Key_Plus, Qt::NoModifier, "+", false, true, 5, 1, "0,2"},
        {"speedSlider", Qt::Key_Plus, Qt::ShiftModifier, "+", false, true, 5, 1, "0,2"},
        {"speedSlider", Qt::Key_Minus, Qt::KeypadModifier, "-", false, true, 5, -1, "0,2"},
        {"speedSlider", Qt::Key_Right, Qt::NoModifier, "", true, false, 6, 0, "0,2"},
        {"B_stop", Qt::Key_Right, Qt::NoModifier, "", true, false, 6, 0, "0,2"},
        {"speedSlider", Qt::Key_Right, Qt::NoModifier, "", false, true, 5, 1, "0,2"},
        {"E_K1", Qt::Key_Space, Qt::NoModifier, " ", false, true, 5, 0, "0,2 "},
        {"E_K1", Qt::Key_N, Qt::NoModifier, "n", false, true, 5, 0, "0,2n"},
        {"E_K1", Qt::Key_N, Qt::ControlModifier, "\x0e", false, true, 5, 0, "0,2"},
        {"E_K1", Qt::Key_Plus, Qt::NoModifier, "+", false, true, 5, 0, "0,2+"},
        {"E_K1", Qt::Key_Minus, Qt::NoModifier, "-", false, true, 5, 0, "0,2-"},
        {"E_K1", Qt::Key_Right, Qt::NoModifier, "", true, false, 5, 0, "0,2"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " key " + std::to_string(c.key));
        Create();
        // Keyboard focus needs a visible widget in an active window, so both calls come before
        // setFocus.
        window->show();
        QApplication::setActiveWindow(window.get());
        Ticks(5);
        if (c.stopFirst) {
            window->toggleRun();
        }
        QWidget* focus = Find<QWidget>(c.focus);
        focus->setFocus();
        ASSERT_EQ(window->focusWidget(), focus);
        auto* field = Find<QLineEdit>("E_K1");
        // With the cursor at the end a typed character is appended: "0,2" and "+" give "0,2+".
        field->setCursorPosition(static_cast<int>(field->text().size()));
        const int speed = window->speed();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString::fromUtf8(c.text));
        // Buttons click on the release of the space bar, not on the press, so both events are
        // sent; a press alone would miss a button that acts as well.
        QApplication::sendEvent(focus, &press);
        QApplication::sendEvent(focus, &release);
        EXPECT_EQ(window->isRunning(), c.running);
        EXPECT_EQ(window->stepCount(), c.stepCount);
        EXPECT_EQ(window->speed(), speed + c.speedChange);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.fieldText));
    }
}

// The real reporter, in a running event loop: one modal box, titled with the program's name, and
// no second one while the first is open or after it is closed.
TEST(MessageBoxReporter, AFailingRunOpensOneBoxAndPauses) {
    MainWindow window;
    // With no population left the first step divides by zero, so the first timer tick raises the
    // fault.
    window.model().SetPopulations(PopulationArray{});
    int boxes = 0;
    QString title;
    QString text;
    QTimer closer;
    closer.setInterval(100);  // the user reads for a while; ticks keep falling due meanwhile
    // The box runs an event loop of its own inside the tick that failed, so this timer goes on
    // firing while it is open. It notes what the box shows and closes it, which lets the tick
    // return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            title = box->windowTitle();
            text = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start();
    // Until the first box has come and gone (the long deadline only guards against a hang), then
    // a while longer, in which a second box would show up.
    QDeadlineTimer guard(20000);
    while (boxes == 0 && !guard.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Long enough for several rounds of the 100 ms closer, which would find and count a second
    // box.
    QDeadlineTimer more(400);
    while (!more.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(title, QCoreApplication::applicationName());
    EXPECT_EQ(text, QStringLiteral("Gleitkommadivision durch Null."));
    EXPECT_FALSE(window.isRunning());
    // The failing step was the first one, and a step that fails is not counted.
    EXPECT_EQ(window.deliveredSteps(), 0U);
}

// A field's text or a file name with tags in it must not turn the box into a page of HTML.
TEST(MessageBoxReporter, ShowsMarkupAsTyped) {
    const QString typed = QStringLiteral("<h1>BIG</h1><font color=red>0.2</font>");
    // Starts at a value other than the expected one, so the test cannot pass if no box was seen.
    // It is also the setting under which Qt would take the typed tags for rich text.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            text = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start();
    // The call blocks until the box is closed, so the closer has to be running already.
    MessageBoxReporter(nullptr)(typed);
    EXPECT_EQ(format, Qt::PlainText);
    // Nothing may be added or escaped: the text ends in '>', neither a letter nor a digit, so it
    // gets no full stop.
    EXPECT_EQ(text, typed);
}

}  // namespace
}  // namespace orlimar

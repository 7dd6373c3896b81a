// The window with results: a sweep's row opened, set up and replayed to the row's shares bit for
// bit; the map's points and the keys that list their rows; the results view in the tab order with
// names; seeds; bad files and rows that change nothing; runs and dropped files; the animation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "render/ring_picture.h"
#include "render/run_movie.h"
#include "store/csv_lines.h"
#include "store/input_text.h"
#include "tests/support/results_files.h"
#include "tests/support/text_lines.h"
#include "tests/ui/window_fixture.h"
#include "ui/arriving_sweep.h"
#include "ui/float_text.h"
#include "ui/regime_map_view.h"
#include "ui/results_view.h"

namespace orlimar {
namespace {

using testing::ReadText;
using testing::WriteRunFiles;
using testing::WriteScanFiles;
using testing::WriteSweepFiles;
using testing::WriteText;

class ResultsWindow : public Window {
  protected:
    std::string File(const char* name) const {
        return folder.filePath(QString::fromLatin1(name)).toStdString();
    }
    static std::vector<std::string> RowCells(const std::string& csv, std::uint64_t row) {
        return CsvCells(Lines(csv).at(row));
    }
    static std::size_t Column(const std::string& csv, const std::string& name) {
        const std::vector<std::string> header = CsvCells(Lines(csv).at(0));
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    }
    static std::string Cell(const std::string& csv, std::uint64_t row, const std::string& name) {
        return RowCells(csv, row).at(Column(csv, name));
    }
    // The row's p0 ... p23.
    static std::vector<std::string> RowShares(const std::string& csv, std::uint64_t row) {
        const std::vector<std::string> cells = RowCells(csv, row);
        return {cells.begin() + static_cast<std::ptrdiff_t>(Column(csv, "p0")), cells.end()};
    }
    // Starts the run and ticks until it stops by itself, at the replayed row's step.
    void RunUntilItStops() {
        if (!window->isRunning()) {
            window->toggleRun();
        }
        for (int tick = 0; tick < 1000 && window->isRunning(); ++tick) {
            window->runTick();
        }
        EXPECT_FALSE(window->isRunning());
    }
    // What a screen reader finds under the name `name` in the window's accessibility tree.
    QAccessibleInterface* AccessibleNamed(const QString& name) const {
        std::vector<QAccessibleInterface*> pending = {
            QAccessible::queryAccessibleInterface(window.get())};
        while (!pending.empty()) {
            QAccessibleInterface* node = pending.back();
            pending.pop_back();
            if (node == nullptr) {
                continue;
            }
            if (node->text(QAccessible::Name) == name) {
                return node;
            }
            for (int i = 0; i < node->childCount(); ++i) {
                pending.push_back(node->child(i));
            }
        }
        ADD_FAILURE() << "nothing is named " << name.toStdString();
        return nullptr;
    }
    // The value a screen reader hears for the widget named `name`.
    QString AccessibleValue(const QString& name) const {
        QAccessibleInterface* node = AccessibleNamed(name);
        return node != nullptr ? node->text(QAccessible::Value) : QString();
    }
    // The sweep k1 0.1, 0.2, 0.3 by alpha 0.3, 0.4, seeds 1 and 2: rows in grid order.
    static SweepSettings Lattice() {
        SweepSettings settings;
        settings.Axis(&ModelParams::K1) = {0.1, 0.2, 0.3};
        settings.Axis(&ModelParams::Alpha) = {0.3, 0.4};
        settings.seeds = {1, 2};
        settings.steps = 300;
        return settings;
    }
    std::string LatticeSweep(const char* name = "lattice.csv") {
        WriteSweepFiles(Lattice(), File(name));
        return File(name);
    }

    QTemporaryDir folder;
};

bool SameBits(const PopulationArray& window, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < window.size(); ++i) {
        const double row = ParseReal("p", cells.at(i));
        if (std::bit_cast<std::uint64_t>(window[i]) != std::bit_cast<std::uint64_t>(row)) {
            return false;
        }
    }
    return true;
}

// A row of a seeded grid, one whose run faults at step 309, one of a sweep from given shares and
// one of a design sweep: the fields and the seed show the row (a decimal comma here), the run
// stops at the row's step with the row's shares, and says so once.
TEST_F(ResultsWindow, ARowIsSetUpStoppedAndReplayedToItsSharesBitForBit) {
    SweepSettings grid;
    grid.Axis(&ModelParams::K1) = {0.15, 0.35};
    grid.Axis(&ModelParams::Alpha) = {0.25, 0.45};
    grid.seeds = {1, 2};
    grid.steps = 1200;
    SweepSettings faulting;
    faulting.Axis(&ModelParams::K1) = {0.0};
    faulting.Axis(&ModelParams::K2) = {0.0};
    faulting.Axis(&ModelParams::Growth) = {10.0};
    faulting.seeds = {2, 2};
    faulting.steps = 1000;
    SweepSettings shares;
    shares.Axis(&ModelParams::K1) = {0.3, 1e-5};
    shares.init = UniformShares();
    (*shares.init)[7] = 0.08;
    shares.steps = 700;
    SweepSettings design;
    design.design = Design{{0, 2}, {0.12, 0.42, 0.5, 0.33}, std::nullopt};
    design.seeds = {5, 6};
    design.steps = 900;
    const struct {
        const char* name;
        const SweepSettings* settings;
        std::uint64_t row;
        const char* said;  // after "matches row N of FILE"
    } cases[] = {
        {"grid.csv", &grid, 6, ""},
        {"faulting.csv", &faulting, 1, "; its run faults in the next step (Gleitkommaüberlauf)"},
        {"shares.csv", &shares, 2, ""},
        {"design.csv", &design, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        Create(U',');
        window->setSpeed(14);
        const std::string csv = WriteSweepFiles(*c.settings, File(c.name));
        ASSERT_TRUE(window->openResults(QString::fromStdString(File(c.name)), c.row));
        ASSERT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();

        EXPECT_FALSE(window->isRunning());
        EXPECT_EQ(window->stepCount(), 0);
        EXPECT_EQ(StepsLabel(), QStringLiteral("0"));
        EXPECT_TRUE(window->windowTitle().endsWith(
            QStringLiteral("%1, row %2").arg(QString::fromLatin1(c.name)).arg(c.row)));
        EXPECT_EQ(AccessibleValue(QStringLiteral("Seed")),
                  QString::fromStdString(Cell(csv, c.row, "seed")));
        const std::pair<const char*, const char*> fields[] = {
            {"Size-Parameter K1", "k1"},
            {"Size-Parameter K2", "k2"},
            {"Scaling-Parameter alpha", "alpha"},
            {"Scaling-Parameter beta", "beta"},
            {"Growth-Rate", "growth"},
        };
        for (const auto& [field, column] : fields) {
            EXPECT_EQ(AccessibleValue(QString::fromUtf8(field)),
                      QString::fromStdString(WithDecimalSeparator(Cell(csv, c.row, column), U',')))
                << field;
        }

        const std::int64_t steps = std::stoll(Cell(csv, c.row, "steps"));
        RunUntilItStops();
        EXPECT_EQ(window->stepCount(), steps);
        EXPECT_TRUE(SameBits(window->model().Populations(), RowShares(csv, c.row)));
        EXPECT_EQ(window->replayText(), QStringLiteral("Step %1 matches row %2 of %3%4")
                                            .arg(steps)
                                            .arg(c.row)
                                            .arg(QString::fromLatin1(c.name))
                                            .arg(QString::fromUtf8(c.said)));
        EXPECT_TRUE(reports.isEmpty());

        // Said once: running on does not stop at that step again, and a faulting row faults.
        window->toggleRun();
        for (int tick = 0; tick < 3 && window->isRunning(); ++tick) {
            window->runTick();
        }
        EXPECT_EQ(window->replayText().count(QStringLiteral("matches")), 1);
        EXPECT_EQ(reports.size(), c.said[0] == '\0' ? 0 : 1);
    }
}

TEST_F(ResultsWindow, AClickOnAMapPointListsItsRowsAndAChosenRowIsSetUp) {
    Create();
    chosenPath = QString::fromStdString(LatticeSweep());
    window->findChild<QMenu*>(QStringLiteral("fileMenu"))->actions().at(0)->trigger();
    ASSERT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    SweepMapPanel* panel = window->mapPanel();
    SweepRowsPanel* rows = window->rowsPanel();
    ASSERT_TRUE(panel->isVisibleTo(window.get()));
    EXPECT_EQ(rows->ListedRows().size(), 12u);
    EXPECT_EQ(panel->XChooser()->currentText(), QStringLiteral("k1"));
    EXPECT_EQ(panel->YChooser()->currentText(), QStringLiteral("alpha"));
    RegimeMapView* map = panel->MapView();
    ASSERT_TRUE(map->HasMap());
    ASSERT_EQ(map->Map().Points.size(), 6u);
    EXPECT_TRUE(map->Map().Grid);

    // Points are ordered by alpha, then k1: (0.2, 0.4) is the fifth.
    const auto pointAt = [&](double k1, double alpha) {
        for (std::size_t i = 0; i < map->Map().Points.size(); ++i) {
            if (map->Map().Points[i].X == k1 && map->Map().Points[i].Y == alpha) {
                return i;
            }
        }
        ADD_FAILURE() << k1 << ", " << alpha;
        return std::size_t{0};
    };
    const QPoint centre = map->PointArea(pointAt(0.2, 0.4)).center().toPoint();
    QMouseEvent click(QEvent::MouseButtonPress, centre, map->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &click);
    EXPECT_EQ(rows->ListedRows(), (std::vector<std::uint64_t>{7, 8}));
    EXPECT_EQ(rows->Caption(), QStringLiteral("2 of 12 rows at k1 0.2, alpha 0.4"));

    rows->SetCurrentIndex(1);
    rows->SetUpButton()->click();
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("lattice.csv, row 8")));
    EXPECT_EQ(Find<QLineEdit>("E_seed")->text(), QStringLiteral("2"));
    EXPECT_EQ(Find<QLineEdit>("E_K1")->text(), QStringLiteral("0,2"));
    EXPECT_EQ(Find<QLineEdit>("E_alpha")->text(), QStringLiteral("0,4"));

    // The keys walk the lattice from the point clicked; Enter lists the rows of the current one.
    map->setFocus();
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(map, &press);
    }
    EXPECT_EQ(map->CurrentPoint(), pointAt(0.1, 0.3));
    EXPECT_EQ(rows->ListedRows(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(map->accessibleDescription().startsWith(
        QStringLiteral("k1 0.1, alpha 0.3: %1 ").arg(QString::fromStdString(MapRequest().value))))
        << map->accessibleDescription().toStdString();

    // The row whose run the window shows is the current one wherever it is listed.
    rows->AllRowsButton()->click();
    EXPECT_EQ(rows->ListedRows().size(), 12u);
    EXPECT_EQ(rows->CurrentRow(), 8u);

    // A parameter that does not vary makes no map; the message says why.
    panel->YChooser()->setCurrentText(QStringLiteral("k2"));
    EXPECT_FALSE(map->HasMap());
    EXPECT_EQ(map->accessibleDescription(),
              QStringLiteral("y: k2 does not vary in lattice.csv (always 1)"));
    panel->XChooser()->setCurrentText(QStringLiteral("alpha"));
    panel->YChooser()->setCurrentText(QStringLiteral("k1"));
    panel->ValueChooser()->setCurrentText(QStringLiteral("max"));
    ASSERT_TRUE(map->HasMap());
    EXPECT_EQ(map->Map().Points.size(), 6u);
    EXPECT_EQ(map->Map().Title, QStringLiteral("max over alpha and k1"));

    // A file opened again without a row: its map and rows, and the run no longer named as a row.
    ASSERT_TRUE(window->openResults(chosenPath));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("– lattice.csv")));
    EXPECT_TRUE(window->replayText().isEmpty());
    EXPECT_EQ(Find<QLineEdit>("E_seed")->text(), QStringLiteral("2"));
}

// What a map shows, to compare two of them.
auto Shown(const RegimeMap& map) {
    std::vector<std::tuple<double, double, double, RegimeMapPoint::State>> points;
    for (const RegimeMapPoint& point : map.Points) {
        points.emplace_back(point.X, point.Y, point.Value, point.PointState);
    }
    return std::tuple(map.Title, map.Caption, map.XName, map.YName, map.ValueName, map.Grid,
                      map.Discrete, map.Log, map.Size, points);
}

// A sweep being made fills in its lattice as rows arrive -- drawn once the panel's own timer says
// so -- and with every row there it is the map of the finished file.
TEST_F(ResultsWindow, ASweepMappedAsItsRowsArriveEndsAsItsFilesMap) {
    Create();
    const std::string path = LatticeSweep();
    const std::vector<std::string> lines = Lines(ReadText(path));
    ASSERT_EQ(lines.size(), 13u);
    SweepMapPanel* panel = window->mapPanel();
    panel->setVisible(true);
    RegimeMapView* map = panel->MapView();
    panel->StartSweep(std::make_unique<ArrivingSweep>("lattice.csv", lines[0], Lattice().axes, 12));
    EXPECT_EQ(panel->XChooser()->currentText(), QStringLiteral("k1"));
    EXPECT_EQ(panel->YChooser()->currentText(), QStringLiteral("alpha"));
    EXPECT_EQ(panel->ValueChooser()->currentText(), QStringLiteral("clusters"));
    EXPECT_FALSE(panel->ValueChooser()->isEnabled());  // the one column kept
    ASSERT_TRUE(map->HasMap());
    EXPECT_EQ(map->Map().Caption, QStringLiteral("0 of 12 rows so far"));
    ASSERT_EQ(map->Map().Points.size(), 6u);
    for (const RegimeMapPoint& point : map->Map().Points) {
        EXPECT_EQ(point.PointState, RegimeMapPoint::State::Empty);
    }

    // k1 0.1 at both alphas.
    panel->AddRows({lines.begin() + 1, lines.begin() + 5});
    while (map->Map().Caption != QStringLiteral("4 of 12 rows so far")) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    for (const RegimeMapPoint& point : map->Map().Points) {
        EXPECT_EQ(point.PointState,
                  point.X == 0.1 ? RegimeMapPoint::State::Value : RegimeMapPoint::State::Empty)
            << point.X << ", " << point.Y;
    }

    panel->AddRows({lines.begin() + 5, lines.end()});
    const auto arrived = Shown(map->Map());
    ASSERT_TRUE(window->openResults(QString::fromStdString(path)));
    EXPECT_EQ(panel->Arriving(), nullptr);
    EXPECT_TRUE(panel->ValueChooser()->isEnabled());
    EXPECT_EQ(arrived, Shown(map->Map()));
}

TEST_F(ResultsWindow, TheResultsViewFollowsTheDesignedControlsInTheTabOrderWithNames) {
    Create();
    const QStringList designed = TabOrder();
    ASSERT_TRUE(window->openResults(QString::fromStdString(LatticeSweep())));
    EXPECT_GT(window->width(), 800);
    // The ring comes after the results view, before the cell editor.
    EXPECT_EQ(TabOrder(), designed.mid(0, designed.size() - 1) +
                              QStringList({"mapX", "mapY", "mapValue", "regimeMap", "allRows",
                                           "sweepRows", "setUpRow", "DrawImage"}));
    const std::pair<const char*, const char*> names[] = {
        {"mapX", "Map x"},           {"mapY", "Map y"},           {"mapValue", "Map value"},
        {"regimeMap", "Regime map"}, {"sweepRows", "Sweep rows"}, {"lbl_Replay", "Replay"},
    };
    for (const auto& [object, name] : names) {
        EXPECT_EQ(Find<QWidget>(object)->accessibleName(), QString::fromUtf8(name)) << object;
    }
    EXPECT_EQ(Find<QPushButton>("allRows")->text(), QStringLiteral("&All rows"));
    EXPECT_EQ(Find<QPushButton>("setUpRow")->text(), QStringLiteral("Set &up run"));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("lattice.csv")));

    window->closeResults();
    EXPECT_EQ(TabOrder(), designed);
    EXPECT_EQ(window->width(), 800);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orlimar´s Model"));
}

// Whatever is wrong, one report with the reason, and the run, the fields, the seed, the chart,
// the title and the open sweep stay as they were.
TEST_F(ResultsWindow, BadFilesAndRowsAreReportedAndChangeNothing) {
    const std::string lattice = LatticeSweep();
    const std::string changed = LatticeSweep("changed.csv");
    std::string text = ReadText(changed);
    text.replace(text.find(",ok,"), 4, ",OK,");
    WriteText(changed, text);
    WriteText(File("bare.csv"), ReadText(lattice));  // no sidecar
    // Never read: a FIFO would wait for a writer, /dev/zero never ends.
    ASSERT_EQ(mkfifo(File("fifo.csv").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", File("zero.csv").c_str()), 0);
    ASSERT_EQ(mkdir(File("folder.csv").c_str(), 0700), 0);
    const struct {
        std::string path;
        std::optional<std::uint64_t> row;
        const char* reason;
    } cases[] = {
        {File("missing.csv"), std::nullopt, "cannot be read: No such file or directory"},
        {File("fifo.csv"), std::nullopt, "cannot be read: it is a FIFO, not a regular file"},
        {File("zero.csv"), std::nullopt, "cannot be read: it is a device, not a regular file"},
        {File("folder.csv"), std::nullopt, "cannot be read: it is a folder, not a regular file"},
        {File("bare.csv"), std::nullopt, "has no sidecar"},
        {changed, std::nullopt, "was changed after it was written"},
        {lattice, 13, "has no row 13; its rows are 1 to 12"},
        {lattice, 0, "has no row 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        reports.clear();
        Create();
        ASSERT_TRUE(window->openResults(QString::fromStdString(lattice), 3));
        window->toggleRun();
        Ticks(5);
        window->toggleRun();  // a running run would go on while the file is read
        const auto state = [&] {
            return std::make_tuple(window->model().Populations(), window->model().Params(),
                                   Find<QLineEdit>("E_seed")->text(), window->stepCount(),
                                   window->isRunning(), window->chart().Elements().size(),
                                   window->windowTitle(), window->replayText(),
                                   window->rowsPanel()->isVisibleTo(window.get()));
        };
        const auto before = state();
        EXPECT_FALSE(window->openResults(QString::fromStdString(c.path), c.row));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].contains(QString::fromUtf8(c.reason))) << reports[0].toStdString();
        EXPECT_TRUE(state() == before);
    }
}

// Typed or opened, a seed gives the runner's run step for step; "new Setup" shows its clock seed.
TEST_F(ResultsWindow, ASeedGivesTheRunnersPopulationsStepForStep) {
    Create();
    const QString clock = Find<QLineEdit>("E_seed")->text();
    EXPECT_EQ(clock, QString::number(window->start().seed));
    window->toggleRun();
    auto* seed = Find<QLineEdit>("E_seed");
    seed->setText(QStringLiteral(" 12a"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(seed, &enter);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Seed: '12a' is not a whole number >= 0.")});
    EXPECT_EQ(window->start().seed, clock.toULongLong());

    seed->setText(QStringLiteral("18446744073709551615"));
    QApplication::sendEvent(seed, &enter);
    EXPECT_EQ(window->start().seed, 18446744073709551615u);

    RunSettings settings;
    settings.start.seed = 18446744073709551615u;
    settings.steps = 1200;
    settings.every = 1;
    std::ostringstream csv;
    RunCsv runner(csv, false);
    const std::atomic<bool> stop{false};
    RunSimulation(settings, runner, stop);
    const std::vector<std::string> lines = Lines(csv.str());
    const auto runnerAt = [&lines](std::size_t step) {
        const std::vector<std::string> cells = CsvCells(lines.at(step + 1));
        return std::vector<std::string>(cells.begin() + 1, cells.end());
    };
    EXPECT_TRUE(SameBits(window->model().Populations(), runnerAt(0)));
    for (int step = 1; step <= 1200; ++step) {
        window->stepOnce();
        if (step == 1 || step % 300 == 0) {
            EXPECT_TRUE(SameBits(window->model().Populations(), runnerAt(step))) << step;
        }
    }
    window->startNewSetup();
    EXPECT_NE(window->start().seed, 18446744073709551615u);
    EXPECT_EQ(seed->text(), QString::number(window->start().seed));
}

// A continued scan's row: its rows listed without a map, its run started from the final state of
// the value before and stopped at the step whose state the row is.
TEST_F(ResultsWindow, AContinuedScansRowStartsFromTheStateBeforeItAndMatches) {
    ScanSettings scan;
    scan.param = ParamIndex(&ModelParams::K1);
    scan.values = {0.2, 0.8};
    scan.steps = 3000;
    scan.tail = 3;
    scan.continuation = true;
    const std::string csv = WriteScanFiles(scan, File("up.csv"));
    Create();
    window->setSpeed(14);
    for (std::uint64_t row = 4; row <= 7; ++row) {  // the states of k1 0.8's run
        SCOPED_TRACE(row);
        reports.clear();  // the curves of these states hold exact zeros, which the chart reports
        ASSERT_TRUE(window->openResults(QString::fromStdString(File("up.csv")), row));
        ASSERT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
        EXPECT_TRUE(window->rowsPanel()->isVisibleTo(window.get()));
        EXPECT_FALSE(window->mapPanel()->isVisibleTo(window.get()));
        EXPECT_EQ(Find<QLineEdit>("E_seed")->text(), QString());  // given shares
        RunUntilItStops();
        EXPECT_TRUE(SameBits(window->model().Populations(), RowShares(csv, row)));
        EXPECT_TRUE(
            window->replayText().contains(QStringLiteral("matches row %1 of up.csv").arg(row)))
            << window->replayText().toStdString();
    }
}

// A run's file is set up from its sidecar and replayed to its last row; dropping it on the window
// opens it too.
TEST_F(ResultsWindow, ADroppedRunFileIsReplayedToItsLastRow) {
    RunSettings settings;
    settings.params = {0.25, 1.0, 0.3, 0.05, 1.9};
    settings.start.seed = 8;
    settings.steps = 1500;
    settings.every = 500;
    const std::string csv = WriteRunFiles(settings, File("run.csv"));
    Create(U'.');
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(File("run.csv")))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    for (int turn = 0; turn < 100 && !window->windowTitle().contains(QStringLiteral("run.csv"));
         ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("run.csv, row 4")));
    EXPECT_FALSE(window->rowsPanel()->isVisibleTo(window.get()));
    EXPECT_EQ(Find<QLineEdit>("E_growth")->text(), QStringLiteral("1.9"));
    EXPECT_EQ(Find<QLineEdit>("E_seed")->text(), QStringLiteral("8"));
    window->setSpeed(14);
    ASSERT_TRUE(window->replayText().startsWith(QStringLiteral("Row 4 of run.csv")));
    RunUntilItStops();
    EXPECT_EQ(window->stepCount(), 1500);
    EXPECT_TRUE(SameBits(window->model().Populations(), RowShares(csv, 4)));
    EXPECT_EQ(window->replayText(), QStringLiteral("Step 1500 matches row 4 of run.csv"));
}

// A screen reader finds the line under the chart by its name and reads what it says, from the row
// set up to the verdict at its step; a mismatch names the cell. Closed, the line says nothing.
TEST_F(ResultsWindow, AScreenReaderReadsTheReplayLine) {
    RunSettings settings;
    settings.start.seed = 3;
    settings.steps = 3000;
    settings.every = 1000;
    WriteRunFiles(settings, File("sw.csv"));
    Create();
    window->setSpeed(14);
    ASSERT_TRUE(window->openResults(QString::fromStdString(File("sw.csv"))));
    QAccessibleInterface* line = AccessibleNamed(QStringLiteral("Replay"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(QAccessible::Description),
              QStringLiteral("Row 4 of sw.csv: runs to step 3000"));
    RunUntilItStops();
    EXPECT_EQ(line->text(QAccessible::Description),
              QStringLiteral("Step 3000 matches row 4 of sw.csv"));
    EXPECT_EQ(line->text(QAccessible::Description), window->replayText());

    ASSERT_TRUE(window->openResults(QString::fromStdString(File("sw.csv")), 2));
    PopulationArray populations = window->model().Populations();
    populations[5] = std::nextafter(populations[5], 1.0);  // one bit off the row's run
    window->model().SetPopulations(populations);
    RunUntilItStops();
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_TRUE(line->text(QAccessible::Description)
                    .startsWith(QStringLiteral("Step 1000 does not match row 2 of sw.csv: p")))
        << line->text(QAccessible::Description).toStdString();

    window->closeResults();
    EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("Replay"));
    EXPECT_TRUE(line->text(QAccessible::Description).isEmpty());
}

// The movie's first and last frames show the ring the window drew at those steps.
TEST_F(ResultsWindow, AnAnimationsFirstAndLastFramesAreTheRingsTheWindowDrew) {
    Create();
    window->toggleRun();
    window->setUpSeed(5);
    const QImage first = window->ringImage();
    for (int step = 0; step < 2500; ++step) {
        window->stepOnce();
    }
    const QImage last = window->ringImage();
    const QString movie = QString::fromStdString(File("run.gif"));
    ASSERT_TRUE(window->saveAnimation(movie));
    ASSERT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();

    QImageReader reader(movie, "gif");
    std::vector<QImage> frames;
    for (QImage frame; reader.read(&frame);) {
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    ASSERT_EQ(frames.size(), 4u);  // steps 0, 1000, 2000 and 2500
    const QRect shown(0, 0, MovieRingVisible, MovieRingVisible);
    EXPECT_TRUE(frames.front().copy(shown.translated(MovieRingOrigin)) == first.copy(shown));
    EXPECT_TRUE(frames.back().copy(shown.translated(MovieRingOrigin)) == last.copy(shown));

    EXPECT_FALSE(window->saveAnimation(QString::fromStdString(File("run.png"))));
    EXPECT_FALSE(window->saveAnimation(QString::fromStdString(File("no/such/folder/run.gif"))));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("must end in .gif")));
    EXPECT_TRUE(reports[1].contains(QStringLiteral("Could not write")));

    // A row whose shares are too large for a colour value: its setup faults, reported once, and
    // there is neither a run to compare nor an animation to make.
    SweepSettings huge;
    huge.init = Shares{};
    huge.init->fill(1e300);
    huge.steps = 10;
    WriteSweepFiles(huge, File("huge.csv"));
    reports.clear();
    window->openResults(QString::fromStdString(File("huge.csv")), 1);
    EXPECT_EQ(reports, QStringList{QStringLiteral("Ungültige Gleitkommaoperation.")});
    EXPECT_EQ(window->replayText(),
              QStringLiteral("Row 1 of huge.csv: its setup faults, there is no run"));
    EXPECT_FALSE(window->saveAnimation(QString::fromStdString(File("huge.gif"))));
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].contains(QStringLiteral("its setup faults: Ungültige")))
        << reports[1].toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(File("huge.gif"))));
}

// Making an animation never locks the window: closing it cancels the work, which writes nothing
// and reports nothing, and the window closes once the work has ended.
TEST_F(ResultsWindow, ClosingTheWindowCancelsAnAnimationBeingMadeAndThenCloses) {
    Create();
    window->show();
    window->toggleRun();
    window->schedule().StepCount = 2'000'000'000;  // a thousand frames of a long run
    const QString movie = QString::fromStdString(File("long.gif"));
    QTimer::singleShot(200, window.get(), [this] { window->close(); });
    EXPECT_FALSE(window->saveAnimation(movie));
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(movie));
    for (int turn = 0; turn < 100 && window->isVisible(); ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace orlimar

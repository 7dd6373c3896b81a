// Changes made by hand in the window: events of the run that orlimar-sim run --perturb makes
// again byte for byte, a saved run replayed, the editor's keys, wheel and typing.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include "commands/sweep.h"
#include "files/csv_format.h"
#include "model/number_text.h"
#include "store/json.h"
#include "tests/support/cli_process.h"
#include "tests/support/text_lines.h"
#include "tests/ui/window_fixture.h"
#include "ui/cell_editor.h"
#include "ui/census_panel.h"
#include "ui/regime_map_view.h"
#include "ui/results_view.h"
#include "ui/ring_view.h"
#include "ui/sweep_dialog.h"

namespace orlimar {
namespace {

using cli::testing::ReadFile;
using cli::testing::RunSim;

class Perturbed : public Window {
  protected:
    void SetUp() override {
        Create(U'.');
        window->setUpSeed(7);
        if (window->isRunning()) {
            window->toggleRun();
        }
    }
    std::string File(const char* name) const {
        return folder.filePath(QString::fromLatin1(name)).toStdString();
    }
    // A form sweeping k1 by alpha over seeds 1 to `lastSeed`.
    static SweepForm Form(SweepForm::Axis k1, SweepForm::Axis alpha, const char* lastSeed,
                          const char* steps) {
        SweepForm form;
        form.axes = {k1, alpha};
        form.firstSeed = "1";
        form.lastSeed = lastSeed;
        form.steps = steps;
        return form;
    }
    void StepTo(int step) {
        while (window->stepCount() < step) {
            window->stepOnce();
        }
    }
    QTemporaryDir folder;
};

TEST_F(Perturbed, ChangesAreEventsTheCommandMakesAgainAndTheSavedRunReplays) {
    StepTo(500);
    window->selectCell(5);
    ASSERT_TRUE(window->setSelectedCell(QStringLiteral("0.1")));
    ASSERT_TRUE(window->stepSelectedCell(3));  // a second change at the same step
    StepTo(1500);
    window->selectCell(20);
    ASSERT_TRUE(window->stepSelectedCell(-2));
    const double changed = PopulationOf(20);
    StepTo(2300);
    ASSERT_EQ(window->perturbations().size(), 3U);
    EXPECT_EQ(window->perturbations()[0], (Perturbation{500, 5, 0.1}));
    EXPECT_EQ(window->perturbations()[1], (Perturbation{500, 5, 0.1 + 3 * 0.001}));
    EXPECT_EQ(window->perturbations()[2], (Perturbation{1500, 20, changed}));

    const std::string saved = File("window.csv");
    ASSERT_TRUE(window->saveRun(QString::fromStdString(saved)));
    ASSERT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    const Json record = Json::parse(ReadFile(saved + ".json"));
    // The command the sidecar names, with another --out, twice.
    std::vector<std::string> command = record["command"].get<std::vector<std::string>>();
    command.erase(command.begin());
    ASSERT_EQ(command[command.size() - 2], "--out");
    for (const char* out : {"command.csv", "again.csv"}) {
        command.back() = File(out);
        const cli::testing::ProcessResult ran = RunSim(command);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ReadFile(File(out)), ReadFile(saved)) << out;
        EXPECT_EQ(Json::parse(ReadFile(File(out) + ".json"))["run"], record["run"]);
    }
    EXPECT_EQ(record["run"]["perturb"].size(), 3U);

    // The saved run, opened, makes its changes at their steps and ends where the file does.
    ASSERT_TRUE(window->openResults(QString::fromStdString(saved)));
    window->toggleRun();
    for (int tick = 0; tick < 5000 && window->isRunning(); ++tick) {
        window->runTick();
    }
    EXPECT_EQ(window->stepCount(), 2300);
    EXPECT_EQ(window->replayText(), QStringLiteral("Step 2300 matches row 4 of window.csv"));
    EXPECT_EQ(window->perturbations().size(), 3U);
}

TEST_F(Perturbed, TheRingSelectsAndChangesByKeysAndWheelInTheChosenStep) {
    RingView* ring = window->ringView();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(ring, &right);
    ASSERT_EQ(window->selectedCell(), 0);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(ring, &left);
    ASSERT_EQ(window->selectedCell(), 23);
    EXPECT_TRUE(window->cellEditor()->isVisibleTo(window.get()));

    const double before = PopulationOf(23);
    window->cellEditor()->StepChooser()->setCurrentIndex(1);  // 0.01
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(ring, &up);
    EXPECT_EQ(PopulationOf(23), before + 10 * 0.01);
    QWheelEvent wheel(QPointF(200, 200), QPointF(200, 200), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ring, &wheel);
    EXPECT_EQ(PopulationOf(23), before + 10 * 0.01 - 2 * 0.01);
    EXPECT_EQ(window->perturbations().size(), 2U);
    // The ring's picture is what the model shows; the selection is drawn on screen only.
    EXPECT_EQ(window->cellEditor()->PopulationField()->text(),
              QString::fromStdString(ShortestRoundTrip(PopulationOf(23))));
    EXPECT_TRUE(window->replayText().startsWith(QStringLiteral("Step 0: p23 is ")));

    // Space goes on to the window while the ring has the focus.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(ring, &space);
    EXPECT_TRUE(window->isRunning());
}

TEST_F(Perturbed, ATypedValueThatIsNoNumberIsReportedAndChangesNothing) {
    window->selectCell(3);
    const double before = PopulationOf(3);
    EXPECT_FALSE(window->setSelectedCell(QStringLiteral("0,1x")));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Population: "))) << reports[0].toStdString();
    EXPECT_EQ(PopulationOf(3), before);
    EXPECT_TRUE(window->perturbations().empty());
    // A step below zero stops at zero.
    window->cellEditor()->StepChooser()->setCurrentIndex(0);
    ASSERT_TRUE(window->stepSelectedCell(-1000));
    EXPECT_EQ(PopulationOf(3), 0.0);
}

// "Sweep…": the window's sweep is the command's, byte for byte, and opens as a sweep.
TEST_F(Perturbed, ASweepFromTheWindowIsTheCommandsAndOpensItsMap) {
    const SweepForm form = Form({0, "0.1", "0.4", "4"}, {2, "0.2", "0.5", "3"}, "2", "3000");
    Type("E_growth", "1.9");
    const std::string saved = File("window-sweep.csv");
    ASSERT_TRUE(window->sweep(form, QString::fromStdString(saved)));
    ASSERT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(window->mapPanel()->isVisibleTo(window.get()));

    const Json record = Json::parse(ReadFile(saved + ".json"));
    std::vector<std::string> command = record["command"].get<std::vector<std::string>>();
    command.erase(command.begin());
    EXPECT_EQ(command[2], "0.1,0.2,0.30000000000000004,0.4");
    EXPECT_EQ(command[10], "1.9");
    command.back() = File("command-sweep.csv");
    const cli::testing::ProcessResult ran = RunSim(command);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ReadFile(File("command-sweep.csv")), ReadFile(saved));
    EXPECT_EQ(Json::parse(ReadFile(File("command-sweep.csv") + ".json"))["sweep"], record["sweep"]);

    // The rows the command hands on beside its file, as the window's map takes them, are the
    // file's, in its order.
    SweepRequest request = ReadSweepForm(form, DesignParams(), U'.', File("observed.csv"));
    std::string observed = SweepHeader() + '\n';
    request.rowWritten = [&observed](const std::string& row) { observed += row + '\n'; };
    QuietHost host;
    ASSERT_EQ(MakeSweep(request, host).status, ExitOk);
    EXPECT_EQ(observed, ReadFile(File("observed.csv")));
}

TEST_F(Perturbed, ABadSweepValueIsReportedOnOneLineAndStartsNothing) {
    const struct {
        SweepForm::Axis x, y;
        const char* steps;
        const char* message;
    } cases[] = {
        {{0, "0.1", "0.4", "4"},
         {0, "0.2", "0.5", "3"},
         "10",
         "Sweep: the two parameters must differ"},
        {{0, "0.1", "x", "4"}, {2, "0.2", "0.5", "3"}, "10", "k1 to: 'x' is not a number"},
        {{0, "0.4", "0.1", "4"},
         {2, "0.2", "0.5", "3"},
         "10",
         "k1: 'from' must be less than 'to' for more than one value"},
        {{0, "0.1", "0.4", "0"},
         {2, "0.2", "0.5", "3"},
         "10",
         "k1 values: '0' is not from 1 to 1000"},
        {{0, "0.1", "0.4", "4"}, {2, "0.2", "0.5", "3"}, "-5", "Steps: "},
    };
    for (const auto& c : cases) {
        SweepForm form;
        form.axes = {c.x, c.y};
        form.steps = c.steps;
        reports.clear();
        EXPECT_FALSE(window->sweep(form, QString::fromStdString(File("bad.csv"))));
        ASSERT_EQ(reports.size(), 1) << c.message;
        EXPECT_TRUE(reports[0].startsWith(QString::fromUtf8(c.message)))
            << reports[0].toStdString();
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// Cancel leaves what the command stopped by a signal leaves: no FILE, the rows made so far in
// FILE.partial with its record, which the command's --resume completes to the uninterrupted
// sweep's bytes; the window goes on as before.
TEST_F(Perturbed, ACancelledSweepLeavesTheCommandsResumablePartialFile) {
    // A thousand runs: the stop lands long before the last row on any number of cores (a few
    // batches are in flight at the first row), and the command's resume and whole sweep below
    // stay cheap in a sanitizer's build.
    const SweepForm form = Form({0, "0.01", "1", "100"}, {2, "0.1", "0.5", "10"}, "1", "39001");
    const std::string saved = File("cancelled.csv");
    const auto rowsOnDisk = [&] {
        QFile partial(QString::fromStdString(saved + ".partial"));
        return partial.open(QIODevice::ReadOnly) ? partial.readAll().count('\n') - 1 : 0;
    };
    // Cancel as the progress dialog's button does, as soon as its bar shows the first rows.
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
        auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("progressDialog"));
        if (dialog == nullptr) {
            return;
        }
        poll.stop();
        const auto cancelOnRows = [dialog, &cancelled](int value) {
            if (value > 0 && !cancelled) {
                cancelled = true;
                dialog->findChild<QPushButton*>()->click();
            }
        };
        QObject::connect(dialog->findChild<QProgressBar*>(), &QProgressBar::valueChanged, dialog,
                         cancelOnRows);
        cancelOnRows(dialog->value());
    });
    poll.start();
    EXPECT_FALSE(window->sweep(form, QString::fromStdString(saved)));
    poll.stop();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(window->replayText().contains(QStringLiteral(".partial")))
        << window->replayText().toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("cancelled.csv.partial"),
                           QStringLiteral("cancelled.csv.partial.json")}));
    const long kept = rowsOnDisk();
    ASSERT_GT(kept, 0);

    // The command stopped by a signal leaves the same two files (the fields show the design
    // parameters).
    std::vector<std::string> command = ReadSweepForm(form, DesignParams(), U'.', saved).commandLine;
    command.erase(command.begin());
    command.resize(command.size() - 2);  // its --out
    const cli::testing::ScratchFolder signalled("window-sweep-signalled");
    cli::testing::InterruptOnceKept(command, signalled.File("cancelled.csv"), SIGINT, 1);
    if (!QFile::exists(QString::fromStdString(signalled.File("cancelled.csv")))) {
        EXPECT_EQ(signalled.Names(), (std::vector<std::string>{"cancelled.csv.partial",
                                                               "cancelled.csv.partial.json"}));
    }

    // The window's partial file resumed by the command is the uninterrupted sweep.
    std::vector<std::string> resume = command;
    resume.insert(resume.end(), {"--out", saved, "--resume"});
    const cli::testing::ProcessResult resumed = RunSim(resume);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("resuming: " + std::to_string(kept)), std::string::npos)
        << resumed.err;
    std::vector<std::string> whole = command;
    whole.insert(whole.end(), {"--out", File("whole.csv")});
    ASSERT_EQ(RunSim(whole).status, 0);
    EXPECT_EQ(ReadFile(saved), ReadFile(File("whole.csv")));

    // The window goes on: it steps, and sweeps again.
    const int step = window->stepCount();
    window->stepOnce();
    EXPECT_EQ(window->stepCount(), step + 1);
    EXPECT_TRUE(window->sweep(Form({0, "0.1", "0.4", "4"}, {2, "0.2", "0.5", "3"}, "1", "300"),
                              QString::fromStdString(File("after.csv"))));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
}

// "Basins…": the census panel lists the command's classes, in its order, with its counts.
TEST_F(Perturbed, TheCensusPanelListsTheCommandsAttractorsAndRunsTheChosenOne) {
    Type("E_K1", "0.8");
    ASSERT_TRUE(window->census(QStringLiteral("12"), QStringLiteral("5000")));
    ASSERT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    const cli::testing::ProcessResult ran =
        RunSim({"basins", "--k1", "0.8", "--starts", "12", "--steps", "5000", "--out", "-"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> lines = Lines(ran.out);
    lines.erase(lines.begin());  // the header
    QListWidget* list = window->censusPanel()->List();
    ASSERT_EQ(static_cast<std::size_t>(list->count()), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> cells = Cells(lines[i]);
        // starts, status, period, visible_period, clusters, first_seed
        const QString expected =
            QStringLiteral(
                "(%1 of 12 starts): period %2, visible period %3, "
                "%4 clusters, first seed %5")
                .arg(QString::fromStdString(cells[6]), QString::fromStdString(cells[9]),
                     QString::fromStdString(cells[10]), QString::fromStdString(cells[11]),
                     QString::fromStdString(cells[12]));
        EXPECT_TRUE(list->item(static_cast<int>(i))->text().contains(expected))
            << list->item(static_cast<int>(i))->text().toStdString() << " / " << lines[i];
    }
    list->setCurrentRow(1);
    window->censusPanel()->RunButton()->click();
    EXPECT_EQ(window->start().seed, std::stoull(Cells(lines[1])[12]));
    EXPECT_TRUE(window->isRunning());

    EXPECT_FALSE(window->census(QStringLiteral("0"), QStringLiteral("5000")));
    EXPECT_FALSE(window->census(QStringLiteral("x"), QStringLiteral("5000")));
    // One past the largest step count, which a signed conversion turned into a negative count.
    EXPECT_FALSE(window->census(QStringLiteral("12"), QStringLiteral("9223372036854775808")));
    // Named as the dialog names the field.
    EXPECT_FALSE(window->census(QStringLiteral("1000001"), QStringLiteral("5000")));
    ASSERT_EQ(reports.size(), 4);
    EXPECT_TRUE(reports[2].startsWith(QStringLiteral("Steps: at most 9223372036854775807")))
        << reports[2].toStdString();
    EXPECT_TRUE(reports[3].startsWith(QStringLiteral("Starts: from 1 to 1000000")))
        << reports[3].toStdString();
}

// "Basins…" with a bad value keeps its dialog, the fields as typed, and says the fault in its own
// line as Sweep… does: no box, nothing started.
TEST_F(Perturbed, TheBasinsDialogSaysABadValueInItsOwnLineAndStaysOpen) {
    const struct {
        const char* starts;
        const char* steps;
        const char* said;
    } cases[] = {
        {"", "5000", "Starts: '' is not a whole number >= 0"},
        {"0", "5000", "Starts: at least 1"},
        {"12", "x", "Steps: 'x' is not a whole number >= 0"},
        {"12", "9223372036854775808", "Steps: at most 9223372036854775807"},
        {"2000000000000", "5000", "Starts: from 1 to 1000000"},
    };
    QAction* basins = nullptr;
    for (QAction* action : Find<QMenu>("fileMenu")->actions()) {
        if (action->text() == QStringLiteral("&Basins…")) {
            basins = action;
        }
    }
    ASSERT_NE(basins, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        bool driven = false;
        bool stayed = false;
        QString said;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, window.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (driven || dialog == nullptr ||
                dialog->objectName() != QStringLiteral("basinsDialog") || !dialog->isVisible()) {
                return;
            }
            driven = true;
            auto* starts = dialog->findChild<QLineEdit*>(QStringLiteral("basinsStarts"));
            auto* steps = dialog->findChild<QLineEdit*>(QStringLiteral("basinsSteps"));
            auto* error = dialog->findChild<QLabel*>(QStringLiteral("basinsError"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("basinsButtons"));
            ASSERT_TRUE(starts && steps && error && buttons);
            starts->setText(QString::fromUtf8(c.starts));
            steps->setText(QString::fromUtf8(c.steps));
            buttons->button(QDialogButtonBox::Ok)->click();
            said = error->text();
            stayed = dialog->isVisible() && starts->text() == QString::fromUtf8(c.starts);
            EXPECT_EQ(error->accessibleName(), QStringLiteral("Basins error"));
            EXPECT_EQ(error->accessibleDescription(), said);
            buttons->button(QDialogButtonBox::Cancel)->click();
        });
        look.start();
        basins->trigger();
        look.stop();
        EXPECT_TRUE(driven);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.said))) << said.toStdString();
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    EXPECT_FALSE(window->censusPanel()->isVisible());
}

}  // namespace
}  // namespace orlimar

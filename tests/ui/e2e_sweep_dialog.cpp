// File > Sweep… driven in a real X server (with_xvfb.sh): its fields typed into, OK and Cancel
// clicked. The file it makes is orlimar-sim sweep's with the same settings, byte for byte, and
// opens as a sweep whose map is the one that filled in meanwhile; the run's timer ticked all the
// while; Cancel leaves what the command leaves when it is stopped; a bad value typed is said in
// the dialog and starts nothing.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "store/json.h"
#include "tests/support/cli_process.h"
#include "tests/ui/window_fixture.h"
#include "ui/arriving_sweep.h"
#include "ui/regime_map_view.h"
#include "ui/results_view.h"

namespace orlimar {
namespace {

using cli::testing::ReadFile;
using cli::testing::RunSim;

// What the dialog is given, field by field (object names); a combo box takes the parameter's name.
using Typed = std::vector<std::pair<const char*, const char*>>;

// k1 over 0.125 ... 1 (8 values) by alpha over 0.0625 ... 0.625 (10 values), all exact in binary,
// so that the command line can list them; growth from the window's field. 400 runs.
const Typed kSweep = {
    {"sweepXParameter", "k1"}, {"sweepXFrom", "0.125"},      {"sweepXTo", "1"},
    {"sweepXValues", "8"},     {"sweepYParameter", "alpha"}, {"sweepYFrom", "0.0625"},
    {"sweepYTo", "0.625"},     {"sweepYValues", "10"},       {"sweepFirstSeed", "1"},
    {"sweepLastSeed", "5"},    {"sweepSteps", "39001"}};
// The same sweep as orlimar-sim sweep's options, `seeds` apart.
std::vector<std::string> Command(const char* seeds) {
    std::vector<std::string> words;
    std::istringstream line(
        "sweep --k1 0.125,0.25,0.375,0.5,0.625,0.75,0.875,1 --k2 1 "
        "--alpha 0.0625,0.125,0.1875,0.25,0.3125,0.375,0.4375,0.5,0.5625,0.625 --beta 0.05 "
        "--growth 1.9 --steps 39001 --seeds");
    for (std::string word; line >> word;) {
        words.push_back(word);
    }
    words.emplace_back(seeds);
    return words;
}

// Whether two files hold the same bytes (without printing them: they are long).
bool SameBytes(const std::string& a, const std::string& b) {
    return ReadFile(a) == ReadFile(b);
}

class SweepDialogDriven : public Window {
  protected:
    void SetUp() override {
        Create(U'.');
        Type("E_growth", "1.9");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(window->isRunning());
    }
    std::string File(const char* name) const {
        return folder.filePath(QString::fromLatin1(name)).toStdString();
    }
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files); }

    // Types each text into its field of the dialog, replacing what was there, or chooses it.
    static void Fill(QDialog& dialog, const Typed& typed) {
        for (const auto& [name, text] : typed) {
            QWidget* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(widget, nullptr) << name;
            if (auto* chooser = qobject_cast<QComboBox*>(widget)) {
                chooser->setCurrentText(QString::fromLatin1(text));
                ASSERT_EQ(chooser->currentText(), QString::fromLatin1(text));
                continue;
            }
            auto* field = qobject_cast<QLineEdit*>(widget);
            ASSERT_NE(field, nullptr) << name;
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QString::fromUtf8(text));
            ASSERT_EQ(field->text(), QString::fromUtf8(text)) << name;
        }
    }
    static void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("sweepButtons"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(which), Qt::LeftButton);
    }

    // File > Sweep…: once its dialog shows, `drive` fills it and presses a button. Returns when
    // the action has ended: the dialog cancelled, or the sweep it started over.
    void ThroughTheDialog(const std::function<void(QDialog&)>& drive) {
        bool driven = false;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, window.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!driven && dialog != nullptr &&
                dialog->objectName() == QStringLiteral("sweepDialog") && dialog->isVisible()) {
                driven = true;
                drive(*dialog);
            }
        });
        look.start();
        QAction* sweep = nullptr;
        for (QAction* action : Find<QMenu>("fileMenu")->actions()) {
            if (action->text() == QStringLiteral("&Sweep…")) {
                sweep = action;
            }
        }
        ASSERT_NE(sweep, nullptr);
        sweep->trigger();
        look.stop();
        EXPECT_TRUE(driven);
    }

    // While the window's sweep runs: the steps its run has delivered when the work was first and
    // last seen, and whether the map was the sweep's own, arriving, lattice.
    struct DuringTheSweep {
        std::uint64_t firstSteps = 0;
        std::uint64_t lastSteps = 0;
        QElapsedTimer sinceFirst;  // from the first sight to the last
        qint64 watchedMs = 0;
        bool seen = false;
        bool arrivingLattice = true;
    };
    // Watches the sweep started while it lives; `onProgress` is called with its progress dialog
    // once rows are made.
    void Watch(DuringTheSweep& during,
               const std::function<void(QProgressDialog&)>& onProgress = {}) {
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, window.get(), [this, &during, onProgress] {
            auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("progressDialog"));
            if (progress == nullptr) {
                return;  // not yet, or no longer
            }
            const RegimeMap& map = window->mapPanel()->MapView()->Map();
            during.arrivingLattice =
                during.arrivingLattice && window->mapPanel()->Arriving() != nullptr &&
                window->mapPanel()->isVisible() && map.Grid && map.Points.size() == 80;
            if (!during.seen) {
                during.firstSteps = window->deliveredSteps();
                during.sinceFirst.start();
            }
            during.lastSteps = window->deliveredSteps();
            during.watchedMs = during.sinceFirst.elapsed();
            during.seen = true;
            if (onProgress && progress->value() > 0) {
                onProgress(*progress);
            }
        });
        watch.start();
    }

    QTemporaryDir folder;
    QTimer watch;
};

TEST_F(SweepDialogDriven, TheDialogsSweepIsTheCommandsOpensAsItsMapAndTheRunTicksMeanwhile) {
    chosenPath = QString::fromStdString(File("window.csv"));
    DuringTheSweep during;
    Watch(during);
    ThroughTheDialog([](QDialog& dialog) {
        Fill(dialog, kSweep);
        Press(dialog, QDialogButtonBox::Ok);
    });
    watch.stop();
    ASSERT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(during.seen);
    EXPECT_TRUE(during.arrivingLattice);
    // Ticks, not a rate; and only where the sweep was watched for more than a few of the run's
    // 1 ms ticks (on many fast cores the whole sweep may be over within one look).
    if (during.watchedMs >= 20) {
        EXPECT_GT(during.lastSteps, during.firstSteps) << during.watchedMs << " ms";
    }

    std::vector<std::string> command = Command("1..5");
    command.insert(command.end(), {"--out", File("command.csv")});
    const cli::testing::ProcessResult ran = RunSim(command);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(SameBytes(File("window.csv"), File("command.csv")));
    EXPECT_EQ(Json::parse(ReadFile(File("window.csv") + ".json"))["sweep"],
              Json::parse(ReadFile(File("command.csv") + ".json"))["sweep"]);

    // The map the rows filled in is the file's, opened again; a click on a cell lists its rows
    // and its first row's run is set up.
    RegimeMapView* map = window->mapPanel()->MapView();
    ASSERT_TRUE(map->HasMap());
    const QString caption = map->Map().Caption;
    EXPECT_FALSE(caption.contains(QStringLiteral("so far"))) << caption.toStdString();
    QTest::mouseClick(map, Qt::LeftButton, {}, map->PointArea(11).center().toPoint());
    // Point 11: alpha's second value, k1's fourth; rows run k1, alpha, seed.
    EXPECT_EQ(window->rowsPanel()->ListedRows(),
              (std::vector<std::uint64_t>{156, 157, 158, 159, 160}));
    window->rowsPanel()->SetUpButton()->click();
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("window.csv, row 156")))
        << window->windowTitle().toStdString();
}

// Cancel in the progress dialog once rows are made: FILE.partial and its record, as the
// command stopped by a signal leaves them, which the command resumes to the whole sweep; the map
// is again what was open before (nothing). Cancel in the sweep dialog starts nothing.
TEST_F(SweepDialogDriven, CancelLeavesTheCommandsResumablePartialOrNothing) {
    chosenPath = QString::fromStdString(File("cancelled.csv"));
    ThroughTheDialog([](QDialog& dialog) {
        Fill(dialog, kSweep);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_FALSE(window->mapPanel()->isVisible());

    DuringTheSweep during;
    Watch(during, [](QProgressDialog& progress) { progress.findChild<QPushButton*>()->click(); });
    ThroughTheDialog([](QDialog& dialog) {
        Fill(dialog, kSweep);
        Fill(dialog, {{"sweepLastSeed", "40"}});  // 3200 runs: rows are made well before the end
        Press(dialog, QDialogButtonBox::Ok);
    });
    watch.stop();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("cancelled.csv.partial"),
                                    QStringLiteral("cancelled.csv.partial.json")}));
    EXPECT_TRUE(window->replayText().contains(QStringLiteral("cancelled.csv.partial")))
        << window->replayText().toStdString();
    EXPECT_FALSE(window->mapPanel()->isVisible());
    EXPECT_EQ(window->mapPanel()->Arriving(), nullptr);

    std::vector<std::string> command = Command("1..40");
    std::vector<std::string> resume = command;
    resume.insert(resume.end(), {"--out", File("cancelled.csv"), "--resume"});
    const cli::testing::ProcessResult resumed = RunSim(resume);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    command.insert(command.end(), {"--out", File("whole.csv")});
    ASSERT_EQ(RunSim(command).status, 0);
    EXPECT_TRUE(SameBytes(File("cancelled.csv"), File("whole.csv")));
}

TEST_F(SweepDialogDriven, ABadValueTypedIsSaidInTheDialogAndStartsNothing) {
    const struct {
        Typed typed;
        const char* said;
    } cases[] = {
        {{{"sweepYParameter", "k1"}}, "Sweep: the two parameters must differ"},
        {{{"sweepXTo", "x"}}, "k1 to: 'x' is not a number"},
        {{{"sweepXFrom", "2"}}, "k1: 'from' must be less than 'to' for more than one value"},
        {{{"sweepYValues", "0"}}, "alpha values: '0' is not from 1 to 1000"},
        {{{"sweepYValues", "1001"}}, "alpha values: '1001' is not from 1 to 1000"},
        {{{"sweepLastSeed", "0"}}, "Last seed: '0' is not from 1 to "},
        {{{"sweepSteps", "-5"}}, "Steps: "},
        {{{"sweepSteps", ""}}, "Steps: "},
    };
    chosenPath = QString::fromStdString(File("bad.csv"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        QString said;
        bool stayed = false;
        ThroughTheDialog([&](QDialog& dialog) {
            Fill(dialog, kSweep);
            Fill(dialog, c.typed);
            Press(dialog, QDialogButtonBox::Ok);
            auto* error = dialog.findChild<QLabel*>(QStringLiteral("sweepError"));
            said = error->text();
            stayed = dialog.isVisible();
            EXPECT_EQ(error->accessibleDescription(), said);
            Press(dialog, QDialogButtonBox::Cancel);
        });
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(said.count(QLatin1Char('\n')), 0);
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_FALSE(window->mapPanel()->isVisible());
    EXPECT_TRUE(window->isRunning());
}

}  // namespace
}  // namespace orlimar

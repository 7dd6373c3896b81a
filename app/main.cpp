// The desktop program: one window, run until it is closed.
//
// orlimar [FILE.csv [--row N]] opens a CSV that orlimar-sim wrote once the window shows (see
// MainWindow::openResults): a run is set up, a sweep opens its map and rows, and --row N sets up
// the run of row N (counted from 1, as verify counts). A command line that cannot be understood is
// said on standard error (exit status 2); a file or row that cannot be opened, in a message box.
// Without a display the program says so on one line and exits with status 2, where Qt would
// abort: after checking the command line, which is refused first as it is with a display.
//
// For measuring the run rate, ORLIMAR_RUN_SECONDS=n closes the program after n seconds and
// ORLIMAR_REPORT_STEPS=1 prints, on exit, the steps delivered and the wall-clock and CPU time the
// event loop ran for. ORLIMAR_STEPS_PER_TICK=n starts at the speed with n steps per 1 ms tick
// (1, 10, 100, 1000, 10000 or 100000) instead of the default. ORLIMAR_SWEEP_OUT=FILE starts the
// window's sweep (its dialog's first values, but seeds 1 to 1000 and a million steps a run, so
// that it outlasts the measure) into FILE at once, to measure the run beside it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "store/host_facts.h"
#include "store/input_text.h"
#include "ui/main_window.h"
#include "ui/run_speed.h"

namespace {

struct OpenRequest {
    QString file;
    std::optional<std::uint64_t> row;
};

const QCommandLineOption& RowOption() {
    static const QCommandLineOption row(QStringLiteral("row"),
                                        QStringLiteral("set up the run of row N of FILE (from 1)"),
                                        QStringLiteral("N"));
    return row;
}

// The command line as --help describes it.
void Describe(QCommandLineParser& parser) {
    QCoreApplication::setApplicationName(QStringLiteral("orlimar"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(orlimar::ProgramVersion()));
    parser.setApplicationDescription(QStringLiteral(
        "Orlimar's Model: population clusters on a ring of 24 cells, in a window.\n\n"
        "Opens FILE.csv, a run, sweep or scan written by orlimar-sim, once the window shows: a\n"
        "run is set up, a sweep opens its regime map and rows, and --row N sets up the run of\n"
        "row N. Exit status 2 for a command line it cannot take, or without a display (xvfb-run\n"
        "orlimar gives it a virtual one). orlimar-sim runs the same model without a window; the\n"
        "manual is installed in " ORLIMAR_MANUAL_DIR "."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE.csv"),
        QStringLiteral("a run, sweep or scan written by orlimar-sim, to open"),
        QStringLiteral("[FILE.csv]"));
    parser.addOption(RowOption());
}

// --help and --version are answered before the window's application exists, which needs a
// display and aborts without one: here they print and exit 0 anywhere.
void AnswerHelpAndVersion(int argc, char* argv[]) {
    bool asked = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"}) {
            asked = asked || std::strcmp(argv[i], option) == 0;
        }
    }
    if (asked) {
        const QCoreApplication core(argc, argv);
        QCommandLineParser parser;
        Describe(parser);
        parser.process(core);  // prints and exits
    }
}

// The file and row to open, or nothing; exits with status 2 on a command line it cannot take.
OpenRequest ParseCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    Describe(parser);
    const QCommandLineOption& row = RowOption();
    const auto fail = [](const std::string& message) {
        std::fprintf(stderr, "orlimar: %s\n", message.c_str());
        std::exit(2);
    };
    // parse() rather than process(), which ends a bad command line with status 1.
    if (!parser.parse(app.arguments())) {
        fail(parser.errorText().toStdString() + " (see orlimar --help)");
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        fail("one file at a time");
    }
    OpenRequest request;
    request.file = files.value(0);
    if (parser.isSet(row)) {
        if (request.file.isEmpty()) {
            fail("--row needs a FILE.csv");
        }
        // Rows count from 1, as verify counts them: 0 is no row, whatever the file holds.
        const std::string text = parser.value(row).toStdString();
        try {
            request.row = orlimar::ParseUnsigned("--row", text);
        } catch (const orlimar::UsageError&) {
        }
        if (request.row.value_or(0) == 0) {
            fail("--row: " + orlimar::Quoted(text) +
                 " is not a row number (a whole number from 1)");
        }
    }
    return request;
}

// Whether Qt's platform, as it will choose it, can open a window here. Only the case Qt cannot
// survive and we can tell for sure is answered no: an X11 platform (Qt's default here) without
// DISPLAY or -display, and no Wayland display either. Anything else is left for Qt to try.
bool HasDisplay(int argc, char* argv[]) {
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string_view option = argv[i];
        if (option == "-platform" || option == "--platform") {
            platforms = argv[i + 1];
        }
        if (option == "-display" || option == "--display") {
            return true;
        }
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        return true;
    }
    if (platforms.isEmpty()) {
        return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    }
    for (const QByteArray& platform : platforms.split(';')) {
        if (platform.split(':').value(0) != "xcb") {
            return true;  // not ours to judge
        }
    }
    return false;
}

[[noreturn]] void NoDisplay(const char* why) {
    std::fprintf(stderr,
                 "orlimar: needs a display, %s; without a screen, start it in a virtual one: "
                 "xvfb-run orlimar\n",
                 why);
    std::fflush(stderr);
    std::_Exit(2);
}

// Qt ends a start without a usable platform with a fatal message and an abort; this says what
// happened instead, after Qt's own warnings, and exits with status 2.
void StartFailed(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        NoDisplay("and none could be opened (Qt's messages above say why)");
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// What the stand-in application below says about itself is not the user's concern.
void OnlyFatal(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtFatalMsg) {
        NoDisplay("and none could be opened");
    }
}

// Without a display the command line is still checked first, in an application on Qt's
// offscreen platform (so that Qt takes its own options out of it as it does with a display).
[[noreturn]] void RefuseWithoutDisplay(int argc, char* argv[]) {
    qInstallMessageHandler(OnlyFatal);
    std::vector<char*> arguments(argv, argv + argc);
    std::string platform = "-platform";
    std::string offscreen = "offscreen";
    arguments.push_back(platform.data());
    arguments.push_back(offscreen.data());
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    {
        const QApplication app(count, arguments.data());
        ParseCommandLine(app);
    }
    NoDisplay("and neither DISPLAY nor WAYLAND_DISPLAY is set");
}

}  // namespace

int main(int argc, char* argv[]) {
    AnswerHelpAndVersion(argc, argv);
    qInstallMessageHandler(StartFailed);
    if (!HasDisplay(argc, argv)) {
        RefuseWithoutDisplay(argc, argv);
    }
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName(QStringLiteral("orlimar"));
    QApplication::setDesktopFileName(QStringLiteral("orlimar"));
    const OpenRequest open = ParseCommandLine(app);
    orlimar::MainWindow window;
    if (const int steps = qEnvironmentVariableIntValue("ORLIMAR_STEPS_PER_TICK"); steps > 0) {
        for (std::size_t notch = 0; notch < orlimar::RunSpeeds.size(); ++notch) {
            const orlimar::RunSpeed& speed = orlimar::RunSpeeds[notch];
            if (speed.IntervalMs == 1 && speed.StepsPerTick == steps) {
                window.setSpeed(static_cast<int>(notch));
            }
        }
    }
    window.show();
    if (!open.file.isEmpty()) {
        QTimer::singleShot(0, &window,
                           [&window, &open] { window.openResults(open.file, open.row); });
    }
    // The window's "Sweep…" with its dialog's first values but a thousand seeds and a million
    // steps a run, to outlast the measure, into that file while the run goes on; the end of the
    // measured time then cancels it (its partial file stays) and closes the window.
    const QString sweepOut = qEnvironmentVariable("ORLIMAR_SWEEP_OUT");
    if (!sweepOut.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &sweepOut] {
            orlimar::SweepForm form;
            form.lastSeed = "1000";
            form.steps = "1000000";
            window.sweep(form, sweepOut);
        });
    }
    if (const int seconds = qEnvironmentVariableIntValue("ORLIMAR_RUN_SECONDS"); seconds > 0) {
        if (sweepOut.isEmpty()) {
            QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
        } else {
            QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &window, &QWidget::close);
        }
    }
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpuStart = std::clock();
    const int status = app.exec();
    if (qEnvironmentVariableIsSet("ORLIMAR_REPORT_STEPS")) {
        std::printf("steps %llu wall_ms %lld cpu_ms %.0f\n",
                    static_cast<unsigned long long>(window.deliveredSteps()), wall.elapsed(),
                    1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    }
    return status;
}

// The desktop program: one window, run until it is closed.
//
// For measuring the run rate, ORLIMAR_RUN_SECONDS=n closes the program after n seconds and
// ORLIMAR_REPORT_STEPS=1 prints, on exit, the steps delivered and the wall-clock and CPU time the
// event loop ran for. ORLIMAR_STEPS_PER_TICK=n starts at the speed with n steps per 1 ms tick
// (1, 10, 100, 1000, 10000 or 100000) instead of the default.

#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "main_window.h"
#include "run_speed.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orlimar"));
    QApplication::setDesktopFileName(QStringLiteral("orlimar"));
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
    if (const int seconds = qEnvironmentVariableIntValue("ORLIMAR_RUN_SECONDS"); seconds > 0) {
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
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

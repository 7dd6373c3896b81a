// The desktop program: one window, run until it is closed.
//
// For measuring the run rate, ORLIMAR_RUN_SECONDS=n closes the program after n seconds and
// ORLIMAR_REPORT_STEPS=1 prints, on exit, the steps delivered and the wall-clock and CPU time the
// event loop ran for.

#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "CellForm.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orlimar"));
    QApplication::setDesktopFileName(QStringLiteral("orlimar"));
    orlimar::TForm1 form;
    form.show();
    if (const int seconds = qEnvironmentVariableIntValue("ORLIMAR_RUN_SECONDS"); seconds > 0) {
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    }
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpuStart = std::clock();
    const int status = app.exec();
    if (qEnvironmentVariableIsSet("ORLIMAR_REPORT_STEPS")) {
        std::printf("steps %llu wall_ms %lld cpu_ms %.0f\n",
                    static_cast<unsigned long long>(form.DeliveredSteps()), wall.elapsed(),
                    1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    }
    return status;
}

// Drives one million ticks through the window, offscreen and without a wall clock, and reports
// the resident memory before and after. A new setup every 40000 ticks keeps the chart filling and
// clearing; pending events are processed every 1000 ticks, as an event loop would.
//
// Usage: window_soak [ticks]      (goal: growth <= 1 MB)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QApplication>

#include "ui/main_window.h"

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const long ticks = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    QApplication app(argc, argv);
    long reports = 0;
    orlimar::MainWindowOptions options;
    options.Reporter = [&reports](const QString&) { ++reports; };
    orlimar::MainWindow window(std::move(options));
    window.show();
    window.toggleRun();  // no wall-clock ticks: only the ones driven below

    auto tick = [&](long i) {
        window.runTick();
        if (i % 40'000 == 0) {
            window.startNewSetup();
        }
        if (i % 1'000 == 0) {
            QApplication::processEvents();
        }
    };
    constexpr long kWarmUp = 50'000;
    for (long i = 1; i <= kWarmUp; ++i) {
        tick(i);
    }
    const long before = ResidentKiB();
    for (long i = 1; i <= ticks; ++i) {
        tick(i);
    }
    const long after = ResidentKiB();
    std::printf("ticks: %ld (after %ld warm-up ticks), setups: %ld, error reports: %ld\n", ticks,
                kWarmUp, ticks / 40'000, reports);
    std::printf("resident memory: %ld KiB before, %ld KiB after, growth %ld KiB (goal <= 1024)\n",
                before, after, after - before);
    return after - before <= 1024 ? 0 : 1;
}

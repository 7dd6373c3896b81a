// The chart exporter plugin: replays a run's population snapshots through the desktop program's
// plotting rule and encodes the chart. Built as a module so that orlimar-sim loads Qt only when a
// chart is asked for.

#include <QBuffer>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "chart.h"
#include "chart_export_abi.h"
#include "fp_fault.h"
#include "run_schedule.h"

namespace {

void CopyMessage(const std::string& message, char* error, std::size_t errorSize) {
    if (error == nullptr || errorSize == 0) {
        return;
    }
    const std::size_t length = std::min(message.size(), errorSize - 1);
    std::memcpy(error, message.data(), length);
    error[length] = '\0';
}

// The chart as the window shows it after a run whose plot ticks saw these populations.
void Replay(orlimar::ChartModel& chart, const double* populations, std::size_t count) {
    orlimar::SetRunScales(chart);
    orlimar::RunSchedule schedule;
    schedule.Restart();
    for (std::size_t snapshot = 0; snapshot < count && schedule.PlotEnabled; ++snapshot) {
        orlimar::PopulationArray curve;
        std::copy_n(populations + snapshot * curve.size(), curve.size(), curve.begin());
        try {
            orlimar::PlotPopulation(chart, curve, schedule);
        } catch (const orlimar::FloatingPointFault&) {
            // As in the window: the elements added before the fault stay; the next plot tick
            // tries again.
        }
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int OrlimarRenderChart(const double* populations,
                                                                         std::size_t count, int svg,
                                                                         OrlimarChartSinkFn* sink,
                                                                         void* context, char* error,
                                                                         std::size_t errorSize) {
    try {
        // Text rendering needs a QGuiApplication; a headless one needs no display.
        std::unique_ptr<QGuiApplication> application;
        int argc = 3;
        char name[] = "orlimar-sim";
        char platformOption[] = "-platform";
        char platform[] = "offscreen";
        char* argv[] = {name, platformOption, platform, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            // Start-up chatter of a headless platform (no runtime folder, no session) is not the
            // user's business; the previous handler is back before anything is drawn.
            const QtMessageHandler previous =
                qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
            application = std::make_unique<QGuiApplication>(argc, argv);
            qInstallMessageHandler(previous);
        }
        orlimar::ChartModel chart;
        Replay(chart, populations, count);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const bool encoded = svg != 0 ? orlimar::WriteChartSvg(chart, buffer)
                                      : orlimar::WriteChartPng(chart, buffer);
        if (!encoded) {
            CopyMessage("the chart could not be encoded", error, errorSize);
            return 1;
        }
        sink(context, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return 0;
    } catch (const std::exception& exception) {
        CopyMessage(exception.what(), error, errorSize);
        return 1;
    }
}

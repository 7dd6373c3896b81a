// The chart exporter plugin: replays a run's population snapshots through the desktop program's
// plotting rule and encodes the chart, draws a regime map, a sensitivity chart or an orbit
// diagram, or draws and encodes a run's movie. Built as a module so that orlimar-sim loads Qt only
// when a picture is asked for.

#include <QBuffer>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/fp_fault.h"
#include "model/run_schedule.h"
#include "render/basins_chart.h"
#include "render/chart.h"
#include "render/convergence_chart.h"
#include "render/export/chart_export_abi.h"
#include "render/modes_chart.h"
#include "render/orbit_diagram.h"
#include "render/regime_map.h"
#include "render/rsa_chart.h"
#include "render/run_movie.h"
#include "render/sensitivity_chart.h"

namespace {

// Cuts the message to the caller's buffer and ends it with a NUL. A null buffer or a size of 0
// means the caller wants no text, so nothing is written; that test also has to come before the
// subtraction below, because errorSize is unsigned and 0 - 1 would wrap to a huge length.
void CopyMessage(const std::string& message, char* error, std::size_t errorSize) {
    if (error == nullptr || errorSize == 0) {
        return;
    }
    // One byte is kept back for the terminator. With errorSize 8 the message "the map could not be
    // encoded" is cut to 7 bytes, and the caller reads "the map".
    const std::size_t length = std::min(message.size(), errorSize - 1);
    std::memcpy(error, message.data(), length);
    error[length] = '\0';
}

// `count` snapshots of 24 populations each, as the entry points take them.
std::vector<orlimar::PopulationArray> Snapshots(const double* populations, std::size_t count) {
    // The vector gets its final size here, so the loop overwrites elements instead of appending. A
    // count of 0 gives an empty vector and reads nothing from populations.
    std::vector<orlimar::PopulationArray> snapshots(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The input is one flat array with no gaps between snapshots: snapshot i begins at double
        // i * CellCount, so with 24 cells snapshot 2 is doubles 48 to 71. The caller must supply
        // count * CellCount doubles, since nothing here can check the length.
        std::copy_n(populations + i * orlimar::CellCount, orlimar::CellCount, snapshots[i].begin());
    }
    return snapshots;
}

// The chart as the window shows it after a run whose plot ticks saw these populations.
void Replay(orlimar::ChartModel& chart, const double* populations, std::size_t count) {
    // Scales and schedule are prepared before any curve is replayed. The schedule is a local that
    // is restarted here, so one call's replay does not continue from another's.
    orlimar::SetRunScales(chart);
    orlimar::RunSchedule schedule;
    schedule.Restart();
    orlimar::ReplayCurves(chart, schedule, Snapshots(populations, count));
}

// Text rendering needs a QGuiApplication; a headless one needs no display. Makes one for its own
// lifetime when the process has none.
class GuiSession {
  public:
    // When the process already has an application object, application_ stays null and the
    // destructor leaves that object alone. Otherwise the new application lives exactly as long as
    // this session, and a later session in the same process makes its own.
    GuiSession() {
        if (QCoreApplication::instance() != nullptr) {
            return;
        }
        // Start-up chatter of a headless platform (no runtime folder, no session) is not the
        // user's business; the previous handler is back before anything is drawn.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        // Built while the silent handler is installed, so that only messages from this
        // construction are dropped. The arguments select the offscreen platform, which is what
        // lets a machine without a display draw text.
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
        qInstallMessageHandler(previous);
    }

  private:
    // Qt keeps argc and argv for the application's lifetime.
    int argc_ = 3;
    // The arguments are writable arrays, not string literals, because QGuiApplication takes a
    // non-const argv and may remove the options it recognises. Each array has room for its text
    // and the NUL: 11 + 1 characters here, 9 + 1 in the two below.
    char name_[12] = "orlimar-sim";
    char platformOption_[10] = "-platform";
    char platform_[10] = "offscreen";
    // The three arguments that argc_ counts, then the closing null pointer. The entries point into
    // this very object, so a session has to stay where it was built.
    char* argv_[4] = {name_, platformOption_, platform_, nullptr};
    // Declared last so that it is destroyed first: the application must be gone before the argc_
    // and argv_ it refers to.
    std::unique_ptr<QGuiApplication> application_;
};

// Runs `encode` on a buffer inside a GUI session and hands the bytes to `sink`; turns the outcome
// into the entry points' status and message.
template <class Encode>
int EncodeTo(OrlimarChartSinkFn* sink, void* context, char* error, std::size_t errorSize,
             const char* what, Encode encode) {
    try {
        // Declared before the buffer and before anything encode creates, so the application
        // outlives every Qt object used for the picture. It is also inside the try block, so a
        // failure to set it up is reported like any other.
        const GuiSession gui;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A false result means that no bytes reach the sink, not even those already in the buffer.
        // The caller gets status 1 and a message built from what, such as "the movie could not be
        // encoded".
        if (!encode(buffer)) {
            CopyMessage(std::string("the ") + what + " could not be encoded", error, errorSize);
            return 1;
        }
        // The sink is called once, with the complete picture, and only after encoding has
        // succeeded. The bytes belong to this function and are gone when it returns, so a sink
        // that needs them later must copy them. An std::exception thrown by the sink lands in the
        // handler below as well.
        sink(context, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return 0;
    } catch (const std::exception& exception) {
        // Turns the exception into text and a status, so that callers of the C entry points see a
        // return value instead of a C++ exception. On success the error buffer is left untouched.
        CopyMessage(exception.what(), error, errorSize);
        return 1;
    }
}

// Builds the renderer's own copy of the plain C map. The strings are converted from UTF-8 into
// QString, and the int flags count as set for every non-zero value, not just 1.
orlimar::RegimeMap PictureOf(const OrlimarMap& map) {
    orlimar::RegimeMap picture;
    picture.Title = QString::fromUtf8(map.title);
    picture.Caption = QString::fromUtf8(map.caption);
    picture.XName = QString::fromUtf8(map.xName);
    picture.YName = QString::fromUtf8(map.yName);
    picture.ValueName = QString::fromUtf8(map.valueName);
    picture.Grid = map.grid != 0;
    picture.Discrete = map.discrete != 0;
    picture.Log = map.log != 0;
    picture.Size = QSize(map.width, map.height);
    picture.Points.reserve(map.pointCount);
    using State = orlimar::RegimeMapPoint::State;
    for (std::size_t i = 0; i < map.pointCount; ++i) {
        const OrlimarMapPoint& point = map.points[i];
        // A state other than faulted or empty is treated as a value, so an unknown code such as 7
        // would be drawn from the point's value field.
        const State state = point.state == OrlimarMapFaulted ? State::Faulted
                            : point.state == OrlimarMapEmpty ? State::Empty
                                                             : State::Value;
        // The value is passed on for faulted and empty points too; the state beside it tells
        // whether it means anything.
        picture.Points.push_back({point.x, point.y, point.value, state});
    }
    return picture;
}

// Overload for the sensitivity charts, picked by the argument's type. All indices of a parameter
// are copied whatever the kind, so the caller need only give meaning to those its kind of chart
// uses.
orlimar::SensitivityChart PictureOf(const OrlimarSensitivity& chart) {
    orlimar::SensitivityChart picture;
    // Sobol bars are the fallback as well as a kind of their own: a code that matches none of the
    // four tests ends up there.
    picture.ChartKind =
        chart.kind == OrlimarMorrisPlane      ? orlimar::SensitivityChart::Kind::MorrisPlane
        : chart.kind == OrlimarPawnBars       ? orlimar::SensitivityChart::Kind::PawnBars
        : chart.kind == OrlimarDeltaBars      ? orlimar::SensitivityChart::Kind::DeltaBars
        : chart.kind == OrlimarFirstOrderBars ? orlimar::SensitivityChart::Kind::FirstOrderBars
                                              : orlimar::SensitivityChart::Kind::SobolBars;
    picture.Title = QString::fromUtf8(chart.title);
    picture.Caption = QString::fromUtf8(chart.caption);
    picture.Size = QSize(chart.width, chart.height);
    for (std::size_t i = 0; i < chart.parameterCount; ++i) {
        const OrlimarSensitivityParameter& p = chart.parameters[i];
        // The values are matched to fields by position, and after the name they are all doubles,
        // so a swapped pair would still compile. Keep this order in step with the renderer's
        // struct; note that sigma comes before mu.
        picture.Parameters.push_back({QString::fromUtf8(p.name), p.s1, p.s1Conf, p.st, p.stConf,
                                      p.muStar, p.muStarConf, p.sigma, p.mu, p.pawnMedian,
                                      p.pawnMedianConf, p.pawnMax, p.pawnMaxConf, p.delta,
                                      p.deltaConf});
    }
    for (std::size_t i = 0; i < chart.pairCount; ++i) {
        const OrlimarSensitivityPair& pair = chart.pairs[i];
        // Keeps only pairs in ascending order that name existing parameters; first needs no range
        // test of its own because it is below second. With 3 parameters (0, 2) is kept, while (2,
        // 0), (1, 1) and (1, 3) are dropped without an error.
        if (pair.first < pair.second && pair.second < chart.parameterCount) {
            picture.Pairs.push_back({pair.first, pair.second, pair.s2, pair.s2Conf});
        }
    }
    return picture;
}

// Copies the series in the order given, which matters because panels are laid out by the first
// appearance of their index: S1 of k1, S1 of alpha, then ST of k1 gives panel S1 with two lines,
// followed by panel ST.
orlimar::ConvergenceChart ConvergenceOf(const OrlimarConvergence& chart) {
    orlimar::ConvergenceChart picture;
    picture.Title = QString::fromUtf8(chart.title);
    picture.Caption = QString::fromUtf8(chart.caption);
    picture.Size = QSize(chart.width, chart.height);
    for (std::size_t i = 0; i < chart.seriesCount; ++i) {
        const OrlimarConvergenceSeries& series = chart.series[i];
        orlimar::ConvergenceSeries line;
        line.Index = QString::fromUtf8(series.index);
        line.Label = QString::fromUtf8(series.label);
        for (std::size_t j = 0; j < series.pointCount; ++j) {
            const OrlimarConvergencePoint& point = series.points[j];
            // Filled by position as N, Estimate, Conf. A negative conf goes through unchanged,
            // since the renderer's struct uses the same convention for a point without an
            // interval.
            line.Points.push_back({point.n, point.estimate, point.conf});
        }
        // The line is complete by now, so its points can be moved instead of copied; it is not
        // used again before the next pass makes a new one.
        picture.Series.push_back(std::move(line));
    }
    return picture;
}

// Copies dots, boundaries and exponents into the diagram in the order given, with no sorting or
// filtering.
orlimar::OrbitDiagram DiagramOf(const OrlimarOrbit& orbit) {
    orlimar::OrbitDiagram diagram;
    diagram.Title = QString::fromUtf8(orbit.title);
    diagram.Caption = QString::fromUtf8(orbit.caption);
    diagram.XName = QString::fromUtf8(orbit.xName);
    diagram.YName = QString::fromUtf8(orbit.yName);
    diagram.PeriodName = QString::fromUtf8(orbit.periodName);
    diagram.Size = QSize(orbit.width, orbit.height);
    diagram.Dots.reserve(orbit.dotCount);
    using Kind = orlimar::OrbitDot::Kind;
    for (std::size_t i = 0; i < orbit.dotCount; ++i) {
        const OrlimarOrbitDot& dot = orbit.dots[i];
        // The four plain C kinds become three kinds and a flag. An unstable cycle is a settled
        // run, so OrlimarOrbitUnstable falls through to Settled here and is told apart only by the
        // last value of the dot pushed below: kind 3 gives Settled with true, kind 0 gives Settled
        // with false.
        const Kind kind = dot.kind == OrlimarOrbitFaulted     ? Kind::Faulted
                          : dot.kind == OrlimarOrbitUnsettled ? Kind::Unsettled
                                                              : Kind::Settled;
        diagram.Dots.push_back({dot.x, dot.y, kind, static_cast<std::int64_t>(dot.period),
                                dot.kind == OrlimarOrbitUnstable});
    }
    // Takes the half-open range of boundaryCount doubles; a count of 0 leaves the diagram without
    // boundary lines.
    diagram.Boundaries.assign(orbit.boundaries, orbit.boundaries + orbit.boundaryCount);
    for (std::size_t i = 0; i < orbit.exponentCount; ++i) {
        // A NaN value, which stands for a run without an exponent, is passed on as it is and not
        // skipped.
        diagram.Exponents.push_back({orbit.exponents[i].x, orbit.exponents[i].value});
    }
    // A caller without an exponent panel may leave the name null; ExponentName then keeps whatever
    // the diagram starts with.
    if (orbit.exponentName != nullptr) {
        diagram.ExponentName = QString::fromUtf8(orbit.exponentName);
    }
    return diagram;
}

}  // namespace

// The entry points the loader finds by name, declared by their interface types, so that each
// definition below is checked against the interface.
extern "C" {
// These names must equal the strings in the RenderSymbol constants of the interface header,
// because the loader looks them up as text. Renaming an entry point means changing both.
OrlimarRenderChartFn OrlimarRenderChart;
OrlimarRenderMapFn OrlimarRenderMap;
OrlimarRenderSensitivityFn OrlimarRenderSensitivity;
OrlimarRenderConvergenceFn OrlimarRenderConvergence;
OrlimarRenderOrbitFn OrlimarRenderOrbit;
OrlimarRenderBasinsFn OrlimarRenderBasins;
OrlimarRenderRsaFn OrlimarRenderRsa;
OrlimarRenderModesFn OrlimarRenderModes;
OrlimarRenderMovieFn OrlimarRenderMovie;
}

// Like the entry points below, it does its work inside the callable given to EncodeTo, so that
// even a failed allocation while copying the input comes back as a status and a message. The
// default visibility keeps the symbol findable when the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) int OrlimarRenderChart(const double* populations,
                                                                         std::size_t count, int svg,
                                                                         OrlimarChartSinkFn* sink,
                                                                         void* context, char* error,
                                                                         std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "chart", [&](QIODevice& device) {
        orlimar::ChartModel chart;
        Replay(chart, populations, count);
        return orlimar::WritePicture(orlimar::ChartPicture(chart), svg != 0, device);
    });
}

// The map and the arrays it points to are only read, and only during the call, so the caller may
// free them once it returns. The map pointer itself must not be null.
extern "C" __attribute__((visibility("default"))) int OrlimarRenderMap(const OrlimarMap* map,
                                                                       int svg,
                                                                       OrlimarChartSinkFn* sink,
                                                                       void* context, char* error,
                                                                       std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "map", [&](QIODevice& device) {
        const orlimar::RegimeMap picture = PictureOf(*map);
        return orlimar::WritePicture(orlimar::RegimeMapPicture(picture), svg != 0, device);
    });
}

extern "C" __attribute__((visibility("default"))) int OrlimarRenderSensitivity(
    const OrlimarSensitivity* chart, int svg, OrlimarChartSinkFn* sink, void* context, char* error,
    std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "chart", [&](QIODevice& device) {
        const orlimar::SensitivityChart picture = PictureOf(*chart);
        return orlimar::WritePicture(orlimar::SensitivityPicture(picture), svg != 0, device);
    });
}

extern "C" __attribute__((visibility("default"))) int OrlimarRenderConvergence(
    const OrlimarConvergence* chart, int svg, OrlimarChartSinkFn* sink, void* context, char* error,
    std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "chart", [&](QIODevice& device) {
        const orlimar::ConvergenceChart picture = ConvergenceOf(*chart);
        return orlimar::WritePicture(orlimar::ConvergencePicture(picture), svg != 0, device);
    });
}

extern "C" __attribute__((visibility("default"))) int OrlimarRenderOrbit(const OrlimarOrbit* orbit,
                                                                         int svg,
                                                                         OrlimarChartSinkFn* sink,
                                                                         void* context, char* error,
                                                                         std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "orbit diagram", [&](QIODevice& device) {
        const orlimar::OrbitDiagram diagram = DiagramOf(*orbit);
        return orlimar::WritePicture(orlimar::OrbitPicture(diagram), svg != 0, device);
    });
}

extern "C" __attribute__((visibility("default"))) int OrlimarRenderBasins(
    const OrlimarBasins* basins, int svg, OrlimarChartSinkFn* sink, void* context, char* error,
    std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "basins chart", [&](QIODevice& device) {
        orlimar::BasinsChart chart;
        chart.Title = QString::fromUtf8(basins->title);
        chart.Caption = QString::fromUtf8(basins->caption);
        chart.XName = QString::fromUtf8(basins->xName);
        chart.Size = QSize(basins->width, basins->height);
        using Kind = orlimar::BasinBand::Kind;
        for (std::size_t i = 0; i < basins->bandCount; ++i) {
            const OrlimarBasinBand& band = basins->bands[i];
            // Unknown codes count as settled, the same kind of fallback as for the orbit dots.
            const Kind kind = band.kind == OrlimarBasinUnsettled ? Kind::Unsettled
                              : band.kind == OrlimarBasinFaulted ? Kind::Faulted
                                                                 : Kind::Settled;
            // The bands keep the caller's order, which has to hold the classes of one grid point
            // next to each other.
            chart.Bands.push_back({band.x, band.fraction, static_cast<std::int64_t>(band.attractor),
                                   QString::fromUtf8(band.label), kind});
        }
        return orlimar::WritePicture(orlimar::BasinsPicture(chart), svg != 0, device);
    });
}

extern "C" __attribute__((visibility("default"))) int OrlimarRenderRsa(const OrlimarRsa* rsa,
                                                                       int svg,
                                                                       OrlimarChartSinkFn* sink,
                                                                       void* context, char* error,
                                                                       std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "rsa chart", [&](QIODevice& device) {
        orlimar::RsaChart chart;
        chart.Title = QString::fromUtf8(rsa->title);
        chart.Caption = QString::fromUtf8(rsa->caption);
        chart.HoldsName = QString::fromUtf8(rsa->holdsName);
        chart.OthersName = QString::fromUtf8(rsa->othersName);
        chart.Size = QSize(rsa->width, rsa->height);
        for (std::size_t i = 0; i < rsa->parameterCount; ++i) {
            const OrlimarRsaParameter& p = rsa->parameters[i];
            // Both groups are copied as ranges and are not sorted here, so the ascending order the
            // interface asks for is the caller's duty. The distance ks is taken from the caller
            // too and not computed from the samples.
            chart.Parameters.push_back(
                {QString::fromUtf8(p.name), std::vector<double>(p.holds, p.holds + p.holdsCount),
                 std::vector<double>(p.others, p.others + p.othersCount), p.ks});
        }
        return orlimar::WritePicture(orlimar::RsaPicture(chart), svg != 0, device);
    });
}

extern "C" __attribute__((visibility("default"))) int OrlimarRenderModes(const OrlimarModes* modes,
                                                                         int svg,
                                                                         OrlimarChartSinkFn* sink,
                                                                         void* context, char* error,
                                                                         std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "modes chart", [&](QIODevice& device) {
        orlimar::ModesChart chart;
        chart.Title = QString::fromUtf8(modes->title);
        chart.Caption = QString::fromUtf8(modes->caption);
        chart.Size = QSize(modes->width, modes->height);
        // NaN marks a mode without a growth factor, so filling first makes each mode the caller
        // leaves out count as absent instead of as a factor of 0.
        chart.Growth.fill(std::nan(""));
        // The smaller count guards both arrays. With 5 modes given, entries 0 to 4 are overwritten
        // and the rest stay NaN; modes beyond the chart's size are ignored.
        std::copy_n(modes->growth, std::min(modes->modeCount, chart.Growth.size()),
                    chart.Growth.begin());
        return svg != 0 ? orlimar::WriteModesChartSvg(chart, device)
                        : orlimar::WriteModesChartPng(chart, device);
    });
}

// Takes no svg flag, since a movie has a single format. The whole animation is collected in memory
// before the sink sees any of it, so memory use grows with the length of the encoded movie.
extern "C" __attribute__((visibility("default"))) int OrlimarRenderMovie(const OrlimarMovie* movie,
                                                                         OrlimarChartSinkFn* sink,
                                                                         void* context, char* error,
                                                                         std::size_t errorSize) {
    return EncodeTo(sink, context, error, errorSize, "movie", [&](QIODevice& device) {
        std::vector<orlimar::RingFrame> frames(movie->frameCount);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            frames[i].step = movie->frames[i].step;
            // Each frame carries one colour per cell, so CellCount must stay equal to the 24
            // entries of the interface's colors array.
            std::copy_n(movie->frames[i].colors, orlimar::CellCount, frames[i].colors.begin());
        }
        const std::vector<orlimar::PopulationArray> snapshots =
            Snapshots(movie->populations, movie->snapshotCount);
        // The frames and snapshots are locals of this callable and so stay alive until
        // WriteRunMovie has returned.
        const orlimar::MovieContent content{frames, snapshots, QString::fromUtf8(movie->title)};
        // The writer hands over its output piece by piece, and each piece is appended to the
        // buffer. The result is true only when the device took all the bytes; a short write and
        // the -1 of a failed one both compare unequal.
        return orlimar::WriteRunMovie(content, movie->fps, [&device](std::string_view bytes) {
            return device.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size());
        });
    });
}

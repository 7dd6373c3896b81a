#pragma once
// The entry points of the chart exporter, a plugin that orlimar-sim loads only when a picture is
// asked for, so that ordinary runs never load the GUI libraries. Plain C types only: the plugin
// and the program agree on nothing else.
//
// OrlimarRenderChart replays `count` population snapshots (count * 24 doubles, cell order, the
// states after steps 1, 1001, 2001, ...) through the desktop program's plotting rule and encodes
// the chart as SVG when `svg` is non-zero, as PNG otherwise. The encoded bytes are handed to
// `sink` (possibly in several pieces, in order); the plugin writes no file, so that the runner
// commits the chart together with its other outputs and reports any write failure itself.
// Returns 0 on success; otherwise writes a NUL-terminated message of at most `errorSize` bytes to
// `error` and returns non-zero.
//
// OrlimarRenderMap draws a regime map -- one value per point of two parameters, as grid cells or
// as markers, with axes, a title and a colour scale or legend -- and encodes and hands it over in
// the same way.
//
// OrlimarRenderSensitivity draws sensitivity indices -- Sobol's first-order and total indices as
// bars with their confidence intervals and the second-order ones as a heat map, PAWN's median and
// maximum as bars, the delta index and the first-order index as bars, a first-order index alone
// as bars, or Morris's mu_star against
// sigma with guide lines -- and encodes and hands it over in the same way. OrlimarRenderConvergence
// draws every index against the sample size it was estimated from, one panel per index, and hands
// it over in the same way.
//
// OrlimarRenderOrbit draws an orbit diagram -- a scan's states as dots over the scanned parameter,
// coloured by the period of their run (the visible or the exact one, as periodName says), unstable
// cycles as rings, faulted runs as marks on the axis, refined boundaries as vertical lines, and
// with exponents a second panel under the dots that draws them against the same axis -- and
// encodes and hands it over in the same way.
//
// OrlimarRenderBasins draws the basins of a census along one parameter -- the fractions of the
// starts on each attractor, stacked -- and encodes and hands it over in the same way.
//
// OrlimarRenderRsa draws the regions behind a regime -- per parameter the cumulative
// distributions of its values where an indicator holds and where not -- and encodes and hands it
// over in the same way.
//
// OrlimarRenderModes draws the growth factor per step of each Fourier mode of the homogeneous
// state, m = 0 .. 12, and encodes and hands it over in the same way.
//
// OrlimarRenderMovie draws a run's movie -- the ring and the chart as they evolve, one frame per
// OrlimarMovieFrame, as the desktop program draws them -- and encodes it as an animated GIF that
// shows `fps` frames a second, handed over in the same way.

#include <cstddef>
#include <cstdint>

extern "C" {
using OrlimarChartSinkFn = void(void* context, const char* data, std::size_t size);
using OrlimarRenderChartFn = int(const double* populations, std::size_t count, int svg,
                                 OrlimarChartSinkFn* sink, void* context, char* error,
                                 std::size_t errorSize);

enum OrlimarMapPointState { OrlimarMapValue = 0, OrlimarMapFaulted = 1, OrlimarMapEmpty = 2 };

struct OrlimarMapPoint {
    double x;
    double y;
    double value;  // when state is OrlimarMapValue
    int state;     // an OrlimarMapPointState
};

// Texts are UTF-8 and NUL-terminated.
struct OrlimarMap {
    const char* title;
    const char* caption;  // the line under the title
    const char* xName;    // the axis titles
    const char* yName;
    const char* valueName;  // the legend's heading
    const OrlimarMapPoint* points;
    std::size_t pointCount;
    int grid;      // non-zero: the points form a lattice, drawn as cells
    int discrete;  // non-zero: whole numbers, one colour and legend entry per value
    int log;       // non-zero: logarithmic colour scale (values above 0)
    int width;     // pixels
    int height;
};

using OrlimarRenderMapFn = int(const OrlimarMap* map, int svg, OrlimarChartSinkFn* sink,
                               void* context, char* error, std::size_t errorSize);

enum OrlimarSensitivityKind {
    OrlimarSobolBars = 0,
    OrlimarMorrisPlane = 1,
    OrlimarPawnBars = 2,
    OrlimarDeltaBars = 3,
    OrlimarFirstOrderBars = 4  // s1 and s1Conf alone
};

// One parameter's indices; confidence values are half-widths.
struct OrlimarSensitivityParameter {
    const char* name;
    double s1;  // Sobol
    double s1Conf;
    double st;
    double stConf;
    double muStar;  // Morris
    double muStarConf;
    double sigma;
    double mu;
    double pawnMedian;  // PAWN
    double pawnMedianConf;
    double pawnMax;
    double pawnMaxConf;
    double delta;  // delta, beside s1 and s1Conf
    double deltaConf;
};

// The second-order index of parameters `first` < `second` (indices into the parameters).
struct OrlimarSensitivityPair {
    std::size_t first;
    std::size_t second;
    double s2;
    double s2Conf;
};

struct OrlimarSensitivity {
    const char* title;
    const char* caption;
    int kind;  // an OrlimarSensitivityKind
    const OrlimarSensitivityParameter* parameters;
    std::size_t parameterCount;
    int width;  // pixels
    int height;
    const OrlimarSensitivityPair* pairs;  // Sobol; none (0): no heat map
    std::size_t pairCount;
};

using OrlimarRenderSensitivityFn = int(const OrlimarSensitivity* chart, int svg,
                                       OrlimarChartSinkFn* sink, void* context, char* error,
                                       std::size_t errorSize);

struct OrlimarConvergencePoint {
    double n;
    double estimate;
    double conf;  // the half-width; negative: none
};

// One line: an index ("S1") of a parameter or a pair ("k1, alpha") over the steps.
struct OrlimarConvergenceSeries {
    const char* index;
    const char* label;
    const OrlimarConvergencePoint* points;  // by increasing n
    std::size_t pointCount;
};

struct OrlimarConvergence {
    const char* title;
    const char* caption;
    const OrlimarConvergenceSeries* series;
    std::size_t seriesCount;
    int width;  // pixels
    int height;
};

using OrlimarRenderConvergenceFn = int(const OrlimarConvergence* chart, int svg,
                                       OrlimarChartSinkFn* sink, void* context, char* error,
                                       std::size_t errorSize);

enum OrlimarOrbitDotKind {
    OrlimarOrbitSettled = 0,
    OrlimarOrbitUnsettled = 1,
    OrlimarOrbitFaulted = 2,
    OrlimarOrbitUnstable = 3  // settled on a cycle that is not stable
};

struct OrlimarOrbitDot {
    double x;
    double y;          // not used for a faulted run
    long long period;  // of a settled run
    int kind;          // an OrlimarOrbitDotKind
};

// A scanned value's largest Lyapunov exponent.
struct OrlimarOrbitExponent {
    double x;
    double value;  // NaN: none (the run faulted)
};

// Texts are UTF-8 and NUL-terminated.
struct OrlimarOrbit {
    const char* title;
    const char* caption;  // the line under the title
    const char* xName;    // the axis titles
    const char* yName;
    const OrlimarOrbitDot* dots;
    std::size_t dotCount;
    const double* boundaries;  // x values
    std::size_t boundaryCount;
    const char* periodName;  // what the dots' periods are, as the legend names them
    int width;               // pixels
    int height;
    const OrlimarOrbitExponent* exponents;  // the panel under the dots; none (0): no panel
    std::size_t exponentCount;
    const char* exponentName;  // the panel's axis title
};

using OrlimarRenderOrbitFn = int(const OrlimarOrbit* orbit, int svg, OrlimarChartSinkFn* sink,
                                 void* context, char* error, std::size_t errorSize);

enum OrlimarBasinKind {
    OrlimarBasinSettled = 0,
    OrlimarBasinUnsettled = 1,
    OrlimarBasinFaulted = 2
};

// One class of one grid point.
struct OrlimarBasinBand {
    double x;         // the varying parameter's value
    double fraction;  // of the point's starts
    long long attractor;
    const char* label;  // what the legend says of the attractor
    int kind;           // an OrlimarBasinKind
};

struct OrlimarBasins {
    const char* title;
    const char* caption;
    const char* xName;
    const OrlimarBasinBand* bands;  // in grid order, a point's classes together
    std::size_t bandCount;
    int width;  // pixels
    int height;
};

using OrlimarRenderBasinsFn = int(const OrlimarBasins* basins, int svg, OrlimarChartSinkFn* sink,
                                  void* context, char* error, std::size_t errorSize);

// One parameter's values where the indicator holds and where not, each ascending.
struct OrlimarRsaParameter {
    const char* name;
    const double* holds;
    std::size_t holdsCount;
    const double* others;
    std::size_t othersCount;
    double ks;  // their Kolmogorov-Smirnov distance
};

struct OrlimarRsa {
    const char* title;
    const char* caption;
    const char* holdsName;  // the legend's names of the two groups
    const char* othersName;
    const OrlimarRsaParameter* parameters;
    std::size_t parameterCount;
    int width;  // pixels
    int height;
};

using OrlimarRenderRsaFn = int(const OrlimarRsa* rsa, int svg, OrlimarChartSinkFn* sink,
                               void* context, char* error, std::size_t errorSize);

// Texts are UTF-8 and NUL-terminated.
struct OrlimarModes {
    const char* title;
    const char* caption;
    const double* growth;  // per mode m = 0 .. modeCount - 1; NaN: none
    std::size_t modeCount;
    int width;  // pixels
    int height;
};

using OrlimarRenderModesFn = int(const OrlimarModes* modes, int svg, OrlimarChartSinkFn* sink,
                                 void* context, char* error, std::size_t errorSize);

// The ring's colour values after `step` steps, in cell order.
struct OrlimarMovieFrame {
    std::int64_t step;
    std::int32_t colors[24];
};

struct OrlimarMovie {
    const OrlimarMovieFrame* frames;  // in step order
    std::size_t frameCount;
    const double* populations;  // the chart's snapshots, as for OrlimarRenderChart
    std::size_t snapshotCount;
    const char* title;  // the line naming the run, UTF-8, NUL-terminated
    int fps;            // 1 to 50
};

using OrlimarRenderMovieFn = int(const OrlimarMovie* movie, OrlimarChartSinkFn* sink, void* context,
                                 char* error, std::size_t errorSize);
}

namespace orlimar {

inline constexpr const char* ChartPluginFile = "orlimar-chart-export.so";
inline constexpr const char* ChartRenderSymbol = "OrlimarRenderChart";
inline constexpr const char* MapRenderSymbol = "OrlimarRenderMap";
inline constexpr const char* SensitivityRenderSymbol = "OrlimarRenderSensitivity";
inline constexpr const char* ConvergenceRenderSymbol = "OrlimarRenderConvergence";
inline constexpr const char* OrbitRenderSymbol = "OrlimarRenderOrbit";
inline constexpr const char* MovieRenderSymbol = "OrlimarRenderMovie";
inline constexpr const char* BasinsRenderSymbol = "OrlimarRenderBasins";
inline constexpr const char* RsaRenderSymbol = "OrlimarRenderRsa";
inline constexpr const char* ModesRenderSymbol = "OrlimarRenderModes";

}  // namespace orlimar

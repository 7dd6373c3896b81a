/*
 * Simulates the whole run first, then encodes the frames it kept into a byte array in memory; the
 * same `stop` flag is handed to the simulation and polled as the frames are encoded.
 */
#include "ui/window_movie.h"

#include <stdexcept>
#include <string_view>

#include <QString>

#include "render/run_movie.h"

namespace orlimar {
namespace {

// A run's rows are not needed for its movie.
class NoRows : public RunRowSink {
  public:
    bool Row(const RunRow&) override { return true; }
};

}  // namespace

QByteArray MakeWindowMovie(const RunSettings& settings, const std::atomic<bool>& stop,
                           std::atomic<int>& permille) {
    const QString title = QString::fromStdString(RunTitle(settings.params, settings.start));
    const auto frames = static_cast<double>(RunFrameCount(settings));
    NoRows rows;
    const RunOutcome outcome = RunSimulation(settings, rows, stop);
    QByteArray movie;
    // Comes before the fault test, so a stopped run returns empty bytes and does not throw.
    if (stop.load()) {
        return movie;
    }
    // A fault that leaves at least one frame does not throw: those frames still become the movie.
    if (outcome.frames.empty() && outcome.steps.fault) {
        throw std::runtime_error("its setup faults: " + outcome.steps.fault->message);
    }
    permille.store(100);
    WriteRunMovie(
        MovieContent{outcome.frames, outcome.snapshots, title}, DefaultMovieFps,
        [&movie](std::string_view bytes) {
            movie.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
            return true;
        },
        [&](std::size_t done) {
            // With `frames` at 200, 50 done gives 100 + 225 = 325 and 200 done gives 1000.
            permille.store(100 + static_cast<int>(900.0 * done / frames));
            return !stop.load();
        });
    return movie;
}

}  // namespace orlimar

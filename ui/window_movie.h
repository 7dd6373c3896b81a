#pragma once
// The window's animation of its run: the run that `settings` describes (RunDriver::MovieSettings)
// made again from its setup, its frames encoded as a GIF at DefaultMovieFps under the run's title
// (render/run_movie.h). No widget: the window runs it on a worker thread (background_work.h).

#include <atomic>

#include <QByteArray>

#include "runner/run.h"

namespace orlimar {

// The GIF's bytes. `permille` tells how far it has come (the first tenth is the run, the rest the
// frames); once `stop` is set it returns soon with bytes to be thrown away. Throws
// std::runtime_error "its setup faults: <the model's message>" for a run without a first frame,
// and std::bad_alloc for a movie too large to be held.
QByteArray MakeWindowMovie(const RunSettings& settings, const std::atomic<bool>& stop,
                           std::atomic<int>& permille);

}  // namespace orlimar

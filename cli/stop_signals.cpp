#include "stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace orlimar::cli {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this, set] {
        // Polls `quit_` every 100 ms so the destructor can end the wait.
        const timespec timeout{0, 100'000'000};
        while (!quit_.load()) {
            if (sigtimedwait(&set, nullptr, &timeout) > 0) {
                stop_ = true;
            }
        }
    });
}

StopSignals::~StopSignals() {
    quit_ = true;
    watcher_.join();
}

}  // namespace orlimar::cli

#include "cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace orlimar::cli {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    ::signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this, set] {
        int signal = 0;
        while (sigwait(&set, &signal) == 0 && !quit_.load()) {
            stop_ = true;
        }
    });
}

StopSignals::~StopSignals() {
    // The watcher only wakes for its signals: send it one, marked as the call to end.
    quit_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

}  // namespace orlimar::cli

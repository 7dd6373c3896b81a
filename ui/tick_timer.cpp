/*
 * Calls onTick_ periodically from Qt's event loop. The constructor settles on one source, a
 * timerfd with its notifier or a QTimer, and a non-null fallback_ tells the other methods which it
 * is. Both sources end in Tick, and nothing fires before Start.
 */
#include "ui/tick_timer.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace orlimar {

TickTimer::TickTimer(int interval_ms, std::function<void()> on_tick, QObject* parent)
    : QObject(parent), intervalMs_(interval_ms), onTick_(std::move(on_tick)) {
#ifdef __linux__
    // Non-blocking, so that the read in Tick returns at once when nothing is due instead of
    // stalling the event loop.
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        // A new notifier is enabled; Start turns it on.
        notifier_->setEnabled(false);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { Tick(); });
        return;
    }
#endif
    fallback_ = new QTimer(this);
    fallback_->setTimerType(Qt::PreciseTimer);
    fallback_->setInterval(intervalMs_);
    connect(fallback_, &QTimer::timeout, this, [this] { Tick(); });
}

TickTimer::~TickTimer() {
    Stop();
#ifdef __linux__
    delete notifier_;  // before its descriptor goes
    if (fd_ >= 0) {
        ::close(fd_);
    }
#endif
}

void TickTimer::Start() {
    active_ = true;
    if (fallback_ != nullptr) {
        fallback_->start();
        return;
    }
#ifdef __linux__
    // tv_nsec must stay below one second: 1000 ms becomes {1, 0}, 500 ms {0, 500000000}. An
    // interval of 0 would disarm the timer.
    const long nanoseconds = static_cast<long>(intervalMs_) * 1'000'000L;
    const timespec period{nanoseconds / 1'000'000'000L, nanoseconds % 1'000'000'000L};
    const itimerspec schedule{period, period};
    timerfd_settime(fd_, 0, &schedule, nullptr);
    notifier_->setEnabled(true);
#endif
}

void TickTimer::Stop() {
    active_ = false;
    if (fallback_ != nullptr) {
        fallback_->stop();
        return;
    }
#ifdef __linux__
    // A zero it_value disarms a timerfd.
    const itimerspec disarmed{};
    timerfd_settime(fd_, 0, &disarmed, nullptr);
    notifier_->setEnabled(false);
#endif
}

void TickTimer::SetInterval(int interval_ms) {
    intervalMs_ = interval_ms;
    if (fallback_ != nullptr) {
        fallback_->setInterval(intervalMs_);
    }
    // A stopped timer only remembers the interval for its next Start.
    if (active_) {
        Start();
    }
}

void TickTimer::Tick() {
#ifdef __linux__
    if (fd_ >= 0) {
        std::uint64_t expirations = 0;
        // Consumes every expiration so far; they become this one tick.
        if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) {
            return;  // nothing due (a stale wake-up after Stop)
        }
    }
#endif
    if (active_) {
        onTick_();
    }
}

}  // namespace orlimar

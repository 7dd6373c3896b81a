#pragma once
// A periodic timer that keeps its period: ticks are due at fixed multiples of the interval from
// the start, not at "last tick + interval". QTimer reschedules from the moment it fired, which at a
// 1 ms interval loses about a tenth of the ticks to wake-up latency; on Linux this timer uses a
// timerfd watched by the event loop instead (elsewhere it falls back to a precise QTimer).
//
// Ticks that fall due while the program is busy are not queued: however many have passed, the next
// turn of the event loop delivers one tick.

#include <functional>

#include <QObject>

class QSocketNotifier;
class QTimer;

namespace orlimar {

class TickTimer : public QObject {
  public:
    TickTimer(int interval_ms, std::function<void()> on_tick, QObject* parent = nullptr);
    ~TickTimer() override;

    void Start();
    void Stop();
    bool IsActive() const { return active_; }
    int IntervalMs() const { return intervalMs_; }
    // A running timer restarts with the new period, its next tick one period from now.
    void SetInterval(int interval_ms);

  private:
    void Tick();

    int intervalMs_;
    std::function<void()> onTick_;
    bool active_ = false;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* fallback_ = nullptr;
};

}  // namespace orlimar

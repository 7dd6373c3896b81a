#pragma once
// Work that may take a while -- reading a large results file, making a movie -- run on a worker
// thread while the window stays responsive and the run goes on. A progress dialog over the window
// shows how far it got (once it takes longer than a moment) and offers to cancel; while it shows,
// it is modal, so nothing else can be started.
//
// Run() returns when the work has ended, having run the event loop meanwhile. The work gets the
// stop flag, which Cancel() and the dialog's Cancel button set, and a progress value from 0 to 1000
// to update. An exception the work throws is rethrown by Run() on the caller's thread.
//
// The work's thread, and every thread it starts, runs at a lower priority than the window's
// (on Linux, nice WorkNiceness above it): a sweep that keeps every core busy still leaves the
// window's run timer and its clicks the first claim on a core. On an otherwise idle machine the
// work is as fast as before.

#include <atomic>
#include <functional>

#include <QString>

class QWidget;

namespace orlimar {

class BackgroundWork {
  public:
    static constexpr int WorkNiceness = 10;

    using Work = std::function<void(const std::atomic<bool>& stop, std::atomic<int>& permille)>;

    BackgroundWork(QWidget* parent, QString text);

    // Runs `work` to its end. True when it ended without being cancelled.
    bool Run(const Work& work);

    // Asks the work to stop; Run() returns once it has.
    void Cancel() { stop_.store(true); }

  private:
    QWidget* parent_;
    QString text_;
    std::atomic<bool> stop_{false};
    std::atomic<int> permille_{0};
};

}  // namespace orlimar

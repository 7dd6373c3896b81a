/*
 * Runs a callable on a worker thread while a local event loop keeps the calling thread handling
 * events. Two atomics link the sides: stop_ carries a cancel to the work, and permille_ is polled
 * back into the dialog.
 */
#include "ui/background_work.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace orlimar {

namespace {

constexpr int kShowAfterMs = 400;
constexpr int kPollMs = 50;

// Threads inherit the nice value of the thread that starts them, which on Linux is a thread's
// own. Failing to lower it (a sandbox that refuses) only leaves the work as urgent as the window.
void LowerThisThreadsPriority(int niceness) {
#ifdef __linux__
    const auto thread = static_cast<id_t>(gettid());
    // A nice value of -1 is valid as well as the error result, so only errno, cleared beforehand,
    // tells them apart.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, thread, std::min(now + niceness, 19));
    }
#else
    static_cast<void>(niceness);
#endif
}

}  // namespace

BackgroundWork::BackgroundWork(QWidget* parent, QString text)
    : parent_(parent), text_(std::move(text)) {}

bool BackgroundWork::Run(const Work& work) {
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        LowerThisThreadsPriority(WorkNiceness);
        try {
            work(stop_, permille_);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QProgressDialog dialog(text_, QStringLiteral("Cancel"), 0, 1000, parent_);
    dialog.setObjectName(QStringLiteral("progressDialog"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(kShowAfterMs);
    // Otherwise the dialog would reset and hide itself on reaching 1000 while the work may still
    // be finishing.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, [this] { Cancel(); });
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] { dialog.setValue(permille_.load()); });

    QEventLoop loop;
    // Connected before the start and delivered through this thread's event queue, so even work
    // that ends before exec() ends the loop.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    poll.start();
    loop.exec();
    // The thread must have fully ended before failure is read and the QThread destroyed.
    worker->wait();
    poll.stop();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return !stop_.load();
}

}  // namespace orlimar

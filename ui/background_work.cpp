#include "ui/background_work.h"

#include <exception>
#include <memory>

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace orlimar {

namespace {

constexpr int kShowAfterMs = 400;
constexpr int kPollMs = 50;

}  // namespace

BackgroundWork::BackgroundWork(QWidget* parent, QString text)
    : parent_(parent), text_(std::move(text)) {}

bool BackgroundWork::Run(const Work& work) {
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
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
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, [this] { Cancel(); });
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, [&] { dialog.setValue(permille_.load()); });

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    poll.start();
    loop.exec();
    worker->wait();
    poll.stop();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return !stop_.load();
}

}  // namespace orlimar

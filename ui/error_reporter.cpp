#include "error_reporter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

namespace orlimar {

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().isLetterOrNumber()) {
        return message + QLatin1Char('.');
    }
    return message;
}

ErrorReporter MessageBoxReporter(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [owner](const QString& text) {
        QMessageBox::critical(owner.data(), QCoreApplication::applicationName(), text);
    };
}

}  // namespace orlimar

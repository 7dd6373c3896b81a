#include "ui/error_reporter.h"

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
        // Plain text: a field's content or a file name in the message must show as typed, never as
        // markup.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                        QMessageBox::Ok, owner.data());
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
}

}  // namespace orlimar

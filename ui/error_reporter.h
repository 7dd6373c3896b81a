#pragma once
// How the window tells the user about a failure. The window hands every failure's message to an
// ErrorReporter; the desktop program's reporter shows a modal critical message box, tests pass one
// that records the texts instead.

#include <functional>

#include <QString>

class QWidget;

namespace orlimar {

// Receives the text exactly as the user is to read it (see ErrorBoxText).
using ErrorReporter = std::function<void(const QString& text)>;

// A failure's message as the box shows it: with a full stop appended when it ends in a letter or a
// digit.
QString ErrorBoxText(const QString& message);

// A modal critical message box over parent, titled with the application's name, with an OK button;
// the text is shown as plain text, whatever tags it holds.
ErrorReporter MessageBoxReporter(QWidget* parent);

}  // namespace orlimar

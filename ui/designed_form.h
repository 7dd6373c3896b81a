#pragma once
// The main window as designed, built from its layout table (ui/window_layout.h): the window's name,
// title and font, and the client area with every control named, placed and labelled, the parameter
// fields showing the design values with the user's decimal separator, the tool tips, the
// accessible names and the tab order. The widgets are children of the window, which connects them.
//
// Labels grow to fit their text, as auto-sized labels do: in Tahoma every design text fits its
// design width, but a wider substitute font would cut the text off. A right-aligned label keeps its
// right edge.

#include <array>

#include <QString>

#include "model/model_params.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace orlimar {

class ChartView;

struct DesignedForm {
    QWidget* client = nullptr;  // the designed area, 800 x 468
    QLabel* stepLabel = nullptr;
    QFrame* ringPanel = nullptr;
    QWidget* ringPanelInside = nullptr;  // clips the 404 x 404 image to the panel's inside
    QPushButton* setupButton = nullptr;
    QPushButton* startStopButton = nullptr;
    std::array<QLineEdit*, ParamCount> parameterFields{};  // in ParamTable's order
    ChartView* chart = nullptr;
    QSlider* speedSlider = nullptr;  // its notches are RunSpeeds; screen readers hear them in words
    QLabel* speedLabel = nullptr;
    QLineEdit* seedField = nullptr;
    QLabel* replayLabel = nullptr;
};

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG): the fields show their
// numbers and read them with it.
char32_t SystemDecimalSeparator();

// Makes `window` the designed window; call it before anything else is put in it.
DesignedForm BuildDesignedForm(QWidget* window, char32_t decimalSeparator);

// Gives a label the width its text needs, when that is more than it has.
void FitToText(QLabel* label);

// The speed of notch `notch` in words: "10 steps per tick".
QString SpeedText(int notch);

}  // namespace orlimar

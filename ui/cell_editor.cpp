/*
 * Builds the editing row and translates its input into calls on two handlers. It stores no
 * population: Enter passes on the field's raw text, a button passes on a count of -1 or 1, and the
 * size of a step is asked for separately through Step(). Show() is the way back, writing the cell
 * and its value into the row.
 */
#include "ui/cell_editor.h"

#include <iterator>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "model/number_text.h"
#include "ui/float_text.h"

namespace orlimar {

CellEditor::CellEditor(char32_t decimalSeparator, QWidget* parent)
    : QWidget(parent), decimalSeparator_(decimalSeparator) {
    setObjectName(QStringLiteral("cellEditor"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    cellLabel_ = new QLabel(this);
    cellLabel_->setObjectName(QStringLiteral("selectedCell"));
    cellLabel_->setAccessibleName(QStringLiteral("Selected cell"));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("population"));
    field_->setAccessibleName(QStringLiteral("Population"));
    field_->setToolTip(QStringLiteral("Type a population and press Enter"));
    // Room for a share written out to the last bit.
    field_->setMinimumWidth(
        field_->fontMetrics().horizontalAdvance(QStringLiteral("0.00012345678901234567")));
    stepChooser_ = new QComboBox(this);
    stepChooser_->setObjectName(QStringLiteral("changeStep"));
    stepChooser_->setAccessibleName(QStringLiteral("Change step"));
    stepChooser_->setToolTip(QStringLiteral(
        "What Up / Down on the ring, a wheel notch, a drag of 4 pixels and − / + change"));
    // Items are added in the order of Steps, since Step() uses the chosen item's index directly as
    // an index into that array.
    for (const double step : Steps) {
        stepChooser_->addItem(QString::fromStdString(
            WithDecimalSeparator(ShortestRoundTrip(step), decimalSeparator)));
    }
    // Index 2 is 0.001, the same entry Step() falls back to.
    stepChooser_->setCurrentIndex(2);
    less_ = new QPushButton(QStringLiteral("−"), this);
    less_->setObjectName(QStringLiteral("less"));
    less_->setAccessibleName(QStringLiteral("Less"));
    more_ = new QPushButton(QStringLiteral("+"), this);
    more_->setObjectName(QStringLiteral("more"));
    more_->setAccessibleName(QStringLiteral("More"));
    auto* stepLabel = new QLabel(QStringLiteral("Step"), this);
    stepLabel->setBuddy(stepChooser_);
    row->addWidget(cellLabel_);
    row->addWidget(field_);
    row->addWidget(stepLabel);
    row->addWidget(stepChooser_);
    for (QPushButton* button : {less_, more_}) {
        button->setMaximumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("+")) * 6);
        row->addWidget(button);
    }
    row->addStretch(1);
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // Tested at each press, not when connecting, so handlers can be set or replaced after
        // construction, and input without one does nothing.
        if (typed_) {
            typed_(field_->text());
        }
    });
    for (const auto& [button, steps] : {std::pair{less_, -1}, std::pair{more_, 1}}) {
        // The count is captured by value because the pair it comes from is gone once the loop
        // ends.
        connect(button, &QPushButton::clicked, this, [this, steps] {
            if (stepped_) {
                stepped_(steps);
            }
        });
    }
}

void CellEditor::SetHandlers(std::function<void(const QString&)> typed,
                             std::function<void(int)> stepped) {
    typed_ = std::move(typed);
    stepped_ = std::move(stepped);
}

void CellEditor::Show(int cell, double population, bool replaceTyped) {
    cellLabel_->setText(QStringLiteral("Cell %1").arg(cell));
    // A screen reader reads the label by its name; what it says is its description.
    cellLabel_->setAccessibleDescription(cellLabel_->text());
    // The label changes in any case, but a half-typed number survives a refresh as long as the
    // field has the focus. Setting the text does not emit returnPressed, so showing a value never
    // calls the typed handler.
    if (replaceTyped || !field_->hasFocus()) {
        field_->setText(QString::fromStdString(
            WithDecimalSeparator(ShortestRoundTrip(population), decimalSeparator_)));
    }
}

double CellEditor::Step() const {
    const int index = stepChooser_->currentIndex();
    // A combo box with nothing chosen reports index -1, which must not reach the array.
    return Steps[index >= 0 && index < static_cast<int>(std::size(Steps)) ? index : 2];
}

}  // namespace orlimar

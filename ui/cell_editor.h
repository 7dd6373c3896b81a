#pragma once
// The row under the window that changes one cell's population by hand: which disc is selected,
// its population (type a value and press Enter), the step the keys, the wheel, a drag and the
// "−" / "+" buttons change it by, and those buttons. Hidden until a disc is selected.
//
// The editor only says what the user asked for, through its handlers; the window makes the change
// an event of the run and shows the population again.

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orlimar {

class CellEditor : public QWidget {
  public:
    // The steps offered, the third the first chosen.
    static constexpr double Steps[] = {0.1, 0.01, 0.001, 0.0001, 0.00001};

    explicit CellEditor(char32_t decimalSeparator, QWidget* parent = nullptr);

    // The text typed with Enter, and a change by `steps` of the chosen step (negative: less).
    void SetHandlers(std::function<void(const QString& typed)> typed,
                     std::function<void(int steps)> stepped);

    // Shows cell `cell` and its population; the field keeps what is typed while it has the focus,
    // unless `replaceTyped` (the typed value was just taken).
    void Show(int cell, double population, bool replaceTyped = false);

    double Step() const;
    QLineEdit* PopulationField() const { return field_; }
    QComboBox* StepChooser() const { return stepChooser_; }
    QPushButton* LessButton() const { return less_; }
    QPushButton* MoreButton() const { return more_; }

  private:
    char32_t decimalSeparator_;
    QLabel* cellLabel_ = nullptr;
    QLineEdit* field_ = nullptr;
    QComboBox* stepChooser_ = nullptr;
    QPushButton* less_ = nullptr;
    QPushButton* more_ = nullptr;
    std::function<void(const QString&)> typed_;
    std::function<void(int)> stepped_;
};

}  // namespace orlimar

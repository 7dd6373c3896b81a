#pragma once
// The window's "Sweep…": two parameters over ranges, the other three as the fields give them,
// a range of seeds and the steps, run by the sweep command (commands/sweep.h) into a file.
//
// SweepForm holds the dialog's texts; ReadSweepForm turns them into the command's request, or
// throws UsageError with a one-line message naming the field, so that a bad value starts
// nothing. An axis of N values from A to B takes A + (B - A) * i / (N - 1), the last B itself;
// the request's command line lists those values (as orlimar-sim sweep reads them back to the
// same doubles), so that the command given there writes the same bytes.
//
// Tests and screen readers find the dialog's controls by their object names -- sweepXParameter,
// sweepXFrom, sweepXTo, sweepXValues and the same with Y, sweepFirstSeed, sweepLastSeed,
// sweepSteps, sweepError, sweepButtons -- and their accessible names; both stay as they are.

#include <array>
#include <cstdint>
#include <string>

#include <QDialog>

#include "commands/sweep.h"
#include "model/model_params.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace orlimar {

struct SweepForm {
    struct Axis {
        std::size_t parameter = 0;  // into ParamTable
        std::string from, to, values;
    };
    std::array<Axis, 2> axes{Axis{0, "0.05", "1", "20"}, Axis{2, "0.05", "0.6", "12"}};
    std::string firstSeed = "1", lastSeed = "3";
    std::string steps = "39001";
};

// `others`: the parameters the fields give, for the three not swept; numbers in the fields'
// format with `separator`. `out` is the file.
SweepRequest ReadSweepForm(const SweepForm& form, const ModelParams& others, char32_t separator,
                           const std::string& out);

// The dialog over a form; Accepted only with values ReadSweepForm takes (a bad one is said in the
// dialog's message line, "Sweep error" to a screen reader, and the dialog stays open).
class SweepDialog : public QDialog {
  public:
    SweepDialog(SweepForm form, ModelParams others, char32_t separator, QWidget* parent = nullptr);
    const SweepForm& Form() const { return form_; }
    void accept() override;

  private:
    void ReadTexts();

    SweepForm form_;
    ModelParams others_;
    char32_t separator_;
    std::array<QComboBox*, 2> parameters_{};
    std::array<std::array<QLineEdit*, 3>, 2> ranges_{};
    QLineEdit* firstSeed_ = nullptr;
    QLineEdit* lastSeed_ = nullptr;
    QLineEdit* steps_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace orlimar

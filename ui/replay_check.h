#pragma once
// A row of a results file as the window replays it: where its run is compared and what the line
// under the chart says about it. No widget: the window shows these texts and runs the model.
//
// The run is set up from the row's start and parameters and compared at the row's step, once. The
// populations match when every one has the row's bits (a -0 does not match a 0); otherwise the
// first cell that differs is named with both values in the shortest form that reads back.

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

#include "model/model_params.h"
#include "model/ring_model.h"
#include "readback/results_file.h"

namespace orlimar {

class ReplayCheck {
  public:
    // `fileName` names the file in the texts (without its folder).
    ReplayCheck(RowReplay row, QString fileName);

    const RowReplay& Row() const { return row_; }
    const QString& FileName() const { return fileName_; }

    // The parameters as the fields show them, in ParamTable's order: the shortest form that reads
    // back to the same double, with the user's decimal separator, so that the setup reads exactly
    // the row's values from the fields.
    std::array<QString, ParamCount> FieldTexts(char32_t decimalSeparator) const;

    // The step the window's 32-bit counter compares at; none when the row's step is beyond it.
    std::optional<std::int32_t> CompareStep() const;

    // Said when the row is set up: "Row 3 of sw.csv: runs to step 3000", with what stands in the
    // way of the comparison (a step beyond the counter, the run's fault).
    QString SetUpText() const;
    // Said instead when the row's setup itself faults.
    QString SetUpFaultText() const;
    // Said at step `step` with populations `now`: "Step 3000 matches row 3 of sw.csv", or the
    // first cell that differs; a match tells when the row's run faults in the next step.
    QString Verdict(std::int32_t step, const PopulationArray& now) const;
    // What the window's title adds: "sw.csv, row 3".
    QString TitleText() const;

  private:
    RowReplay row_;
    QString fileName_;
};

// The row a file opened with `row` asks to replay: that row, or a run's last row when none is
// given; none for a sweep or a scan opened without a row. Throws UsageError for a row the file
// does not have.
std::optional<RowReplay> RowToReplay(const ResultsFile& results, std::optional<std::uint64_t> row);

}  // namespace orlimar

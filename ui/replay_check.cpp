/*
 * Holds one row of a results file with the file's name and words what is said about replaying it.
 * FieldTexts gives the parameters to set the run up with, CompareStep the step to compare at, and
 * Verdict the result of comparing the populations there. The methods change nothing, so they can
 * be called repeatedly and in any order. RowToReplay picks the row to build such a check from.
 */
#include "ui/replay_check.h"

#include <bit>
#include <limits>
#include <utility>

#include "model/number_text.h"
#include "ui/float_text.h"

namespace orlimar {

ReplayCheck::ReplayCheck(RowReplay row, QString fileName)
    : row_(std::move(row)), fileName_(std::move(fileName)) {}

std::array<QString, ParamCount> ReplayCheck::FieldTexts(char32_t decimalSeparator) const {
    std::array<QString, ParamCount> texts;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        texts[i] = QString::fromStdString(WithDecimalSeparator(
            ShortestRoundTrip(row_.params.*ParamTable[i].Member), decimalSeparator));
    }
    return texts;
}

std::optional<std::int32_t> ReplayCheck::CompareStep() const {
    // Step 2147483647 is the last that fits; 2147483648 gives no step, and SetUpText then says so.
    if (row_.step > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(row_.step);
}

QString ReplayCheck::SetUpText() const {
    QString text =
        QStringLiteral("Row %1 of %2: runs to step %3").arg(row_.row).arg(fileName_).arg(row_.step);
    if (!CompareStep()) {
        text += QStringLiteral(", beyond the window's step counter");
    }
    if (row_.fault) {
        text += QStringLiteral("; its run faulted at step %1 (%2)")
                    .arg(row_.fault->step)
                    .arg(QString::fromStdString(row_.fault->message));
    }
    return text;
}

QString ReplayCheck::SetUpFaultText() const {
    return QStringLiteral("Row %1 of %2: its setup faults, there is no run")
        .arg(row_.row)
        .arg(fileName_);
}

QString ReplayCheck::Verdict(std::int32_t step, const PopulationArray& now) const {
    const QString row = QStringLiteral("row %1 of %2").arg(row_.row).arg(fileName_);
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Compares bits because == would take -0 for 0 and would find a NaN different from itself.
        // The search ends at the first difference, so later cells that differ go unmentioned.
        if (std::bit_cast<std::uint64_t>(now[i]) !=
            std::bit_cast<std::uint64_t>(row_.populations[i])) {
            return QStringLiteral("Step %1 does not match %2: p%3 is %4 in the file, %5 here")
                .arg(step)
                .arg(row)
                .arg(i)
                .arg(QString::fromStdString(ShortestRoundTrip(row_.populations[i])),
                     QString::fromStdString(ShortestRoundTrip(now[i])));
        }
    }
    QString text = QStringLiteral("Step %1 matches %2").arg(step).arg(row);
    // The sum is made in 64 bits, since adding 1 to the largest 32-bit step would overflow. After
    // a match at step 3000 a fault at 3001 is told; one at 3002 is not.
    if (row_.fault && row_.fault->step == step + std::int64_t{1}) {
        text += QStringLiteral("; its run faults in the next step (%1)")
                    .arg(QString::fromStdString(row_.fault->message));
    }
    return text;
}

QString ReplayCheck::TitleText() const {
    return QStringLiteral("%1, row %2").arg(fileName_).arg(row_.row);
}

std::optional<RowReplay> RowToReplay(const ResultsFile& results, std::optional<std::uint64_t> row) {
    if (row) {
        return results.Replay(*row);
    }
    if (results.Kind() == ResultsKind::Run) {
        // Rows are counted from 1, so the number of rows is also the number of the last one.
        return results.Replay(results.Rows());  // the run's last row
    }
    return std::nullopt;
}

}  // namespace orlimar

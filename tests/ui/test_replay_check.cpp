// A results row as the window replays it, without a window: the texts the line under the chart
// shows, the bit check at the row's step, and the fields' texts that must read back to the row's
// parameters.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

#include "ui/float_text.h"
#include "ui/replay_check.h"

namespace orlimar {
namespace {

// Each cell gets a different nonzero share, from about 0.0033 in p0 up to 0.08 in p23, so a cell
// compared with the wrong neighbour shows as a mismatch.
RowReplay Row3(std::int64_t step = 3000) {
    RowReplay row;
    row.row = 3;
    row.step = step;
    for (std::size_t i = 0; i < row.populations.size(); ++i) {
        row.populations[i] = 0.1 * static_cast<double>(i + 1) / 30.0;
    }
    return row;
}

// The text holds an umlaut on purpose: it must come through unharmed inside the parentheses of the
// expected sentences.
StepFault Overflow(std::int64_t step) {
    return StepFault{step, "Gleitkommaüberlauf"};
}

TEST(ReplayCheck, TheVerdictComparesBitsAndNamesTheFirstCellThatDiffers) {
    struct Case {
        const char* what;
        // The step handed to Verdict, not the row's own, which stays 3000 in every case; the
        // wrapped case shows that the sentence prints this one.
        std::int32_t step;
        // Alters the row's shares, the window's or both; cells left alone stay equal to the bit.
        std::function<void(PopulationArray& file, PopulationArray& here)> change;
        std::optional<StepFault> fault;
        const char* said;
    };
    const auto nothing = [](PopulationArray&, PopulationArray&) {};
    // The fault is mentioned only when it lies directly after the step compared: with 3000, a
    // fault at 3001 is named and one at 3002 is not.
    const Case cases[] = {
        {"the same bits", 3000, nothing, std::nullopt, "Step 3000 matches row 3 of sw.csv"},
        {"one bit off in the last cell", 3000,
         [](PopulationArray& file, PopulationArray& here) {
             // Neighbouring doubles, told apart only in the 17th digit, and in the last cell, so a
             // comparison that stops early or prints fewer digits fails.
             file[23] = 0.1;
             here[23] = std::nextafter(0.1, 1.0);
         },
         std::nullopt,
         "Step 3000 does not match row 3 of sw.csv: p23 is 0.1 in the file, 0.10000000000000002 "
         "here"},
        {"a zero of the other sign", 3000,
         [](PopulationArray& file, PopulationArray& here) {
             // The two zeros are equal under ==, so only a comparison of bits reports this cell,
             // and the text has to keep the sign.
             file[7] = -0.0;
             here[7] = 0.0;
         },
         std::nullopt, "Step 3000 does not match row 3 of sw.csv: p7 is -0 in the file, 0 here"},
        {"two cells off: the first is named", 3000,
         [](PopulationArray& file, PopulationArray& here) {
             // Cell 4 is written first, yet p2 is expected: the lowest index counts.
             here[4] = 0.5;
             here[2] = 0.25;
             file[2] = 0.125;
         },
         std::nullopt,
         "Step 3000 does not match row 3 of sw.csv: p2 is 0.125 in the file, 0.25 here"},
        {"the run faults in the next step", 3000, nothing, Overflow(3001),
         "Step 3000 matches row 3 of sw.csv; its run faults in the next step (Gleitkommaüberlauf)"},
        {"the run faults later", 3000, nothing, Overflow(3002),
         "Step 3000 matches row 3 of sw.csv"},
        {"the counter wrapped", std::numeric_limits<std::int32_t>::min(), nothing, std::nullopt,
         "Step -2147483648 matches row 3 of sw.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowReplay row = Row3();
        row.fault = c.fault;
        // Copied before the change, so that the two sides differ only where the case makes them.
        PopulationArray here = row.populations;
        c.change(row.populations, here);
        const ReplayCheck check(row, QStringLiteral("sw.csv"));
        EXPECT_EQ(check.Verdict(c.step, here), QString::fromUtf8(c.said));
    }
}

TEST(ReplayCheck, TheSetUpTextSaysWhereTheRunStopsAndWhatStandsInTheWay) {
    // Held in 64 bits so that kLast + 1 is 2147483648 instead of an overflow.
    constexpr std::int64_t kLast = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int64_t step;
        std::optional<StepFault> fault;
        // Empty when the row's step does not fit the window's 32-bit counter: there is then no
        // step at which to compare.
        std::optional<std::int32_t> compareAt;
        const char* said;
    };
    // In the last case the fault at step 310 leaves 309 as the step to run to and compare at.
    const Case cases[] = {
        {3000, std::nullopt, 3000, "Row 3 of sw.csv: runs to step 3000"},
        {0, std::nullopt, 0, "Row 3 of sw.csv: runs to step 0"},
        {kLast, std::nullopt, 2147483647, "Row 3 of sw.csv: runs to step 2147483647"},
        {kLast + 1, std::nullopt, std::nullopt,
         "Row 3 of sw.csv: runs to step 2147483648, beyond the window's step counter"},
        {309, Overflow(310), 309,
         "Row 3 of sw.csv: runs to step 309; its run faulted at step 310 (Gleitkommaüberlauf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        RowReplay row = Row3(c.step);
        row.fault = c.fault;
        const ReplayCheck check(row, QStringLiteral("sw.csv"));
        EXPECT_EQ(check.CompareStep(), c.compareAt);
        EXPECT_EQ(check.SetUpText(), QString::fromUtf8(c.said));
    }
    const ReplayCheck check(Row3(), QStringLiteral("sw.csv"));
    EXPECT_EQ(check.SetUpFaultText(),
              QStringLiteral("Row 3 of sw.csv: its setup faults, there is no run"));
    EXPECT_EQ(check.TitleText(), QStringLiteral("sw.csv, row 3"));
}

// The setup reads the fields, so what they show must read back to the row's very bits, under
// either separator.
TEST(ReplayCheck, TheFieldsTextsReadBackToTheRowsParameters) {
    RowReplay row = Row3();
    // Values that rounding would spoil: 0.30000000000000004, a small power of ten, the double just
    // below 0.3 and the smallest positive double; 2.0 must show no fraction.
    row.params = {0.1 + 0.2, 1e-5, std::nextafter(0.3, 0.0), 5e-324, 2.0};
    const ReplayCheck check(row, QStringLiteral("sw.csv"));
    for (const char32_t separator : {U',', U'.'}) {
        const std::array<QString, ParamCount> texts = check.FieldTexts(separator);
        for (std::size_t i = 0; i < ParamCount; ++i) {
            const double shown = ParseFloatText(texts[i].toStdString(), separator);
            // The member pointer pairs text i with its parameter, so FieldTexts has to keep the
            // order of ParamTable.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(shown),
                      std::bit_cast<std::uint64_t>(row.params.*ParamTable[i].Member))
                << texts[i].toStdString();
        }
    }
    EXPECT_EQ(check.FieldTexts(U',')[0], QStringLiteral("0,30000000000000004"));
    EXPECT_EQ(check.FieldTexts(U',')[4], QStringLiteral("2"));
}

}  // namespace
}  // namespace orlimar

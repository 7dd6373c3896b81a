// Trajectories pinned bit for bit. golden_bits.txt comes from ring_reference.py, which computes the
// algorithm on its own, sharing no code with the model; the fast step, the literal step and
// orlimar-sim's CSV must all reproduce it, so a change made the same way to both steps shows here.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/fp_fault.h"
#include "model/ring_model.h"
#include "tests/support/cli_process.h"

namespace orlimar {
namespace {

// One case of golden_bits.txt: populations after some steps, and the state a fault leaves.
struct GoldenCase {
    std::map<std::int64_t, std::vector<std::string>> populations;  // step -> 24 hex bit patterns
    std::int64_t faultStep = 0;                                    // 0: no fault
    // One of the words KindName returns; the two spellings must stay the same.
    std::string faultKind;
    std::map<std::string, std::vector<std::string>> faultState;  // field -> 24 values
};

// Each line starts with a case name and a second word that decides the rest: "fault" is followed
// by a step and a kind, "state" by a field name and 24 values, and a step number by 24 values
// directly. Lines of one case may stand in any order, since the entry is created at first mention.
std::map<std::string, GoldenCase> ReadGolden() {
    std::ifstream file(ORLIMAR_GOLDEN_BITS);
    EXPECT_TRUE(file) << ORLIMAR_GOLDEN_BITS;
    std::map<std::string, GoldenCase> cases;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string name;
        std::string what;
        words >> name >> what;
        GoldenCase& golden = cases[name];
        std::vector<std::string> values;
        // A fault line carries no values, so it must leave the loop before the check for 24 of
        // them.
        if (what == "fault") {
            words >> golden.faultStep >> golden.faultKind;
            continue;
        }
        std::string field;
        if (what == "state") {
            words >> field;
        }
        for (std::string value; words >> value;) {
            values.push_back(value);
        }
        EXPECT_EQ(values.size(), 24u) << line;
        if (what == "state") {
            golden.faultState[field] = values;
        } else {
            golden.populations[std::stoll(what)] = values;
        }
    }
    return cases;
}

// Sixteen zero-padded lowercase digits and the closing NUL fill the 17 characters; 1.0 gives
// 3ff0000000000000. Comparing bit patterns as text also tells -0.0 from 0.0, which == would not.
std::string Hex(double value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return text;
}

template <class Field>
std::vector<std::string> Column(const RingModel& model, Field field) {
    std::vector<std::string> values;
    for (const Cell& cell : model.Cells()) {
        // The cell is const, so decltype of the member access through a pointer is const double&
        // for a double field. Such a field is given as its bits, another type as a decimal number,
        // and the golden file must use the same forms.
        if constexpr (std::is_same_v<decltype(cell.*field), const double&>) {
            values.push_back(Hex(cell.*field));
        } else {
            values.push_back(std::to_string(cell.*field));
        }
    }
    return values;
}

const char* KindName(FpFaultKind kind) {
    switch (kind) {
        case FpFaultKind::DivisionByZero:
            return "division";
        case FpFaultKind::InvalidOperation:
            return "invalid";
        case FpFaultKind::Overflow:
            return "overflow";
    }
    return "";
}

// The three pinned starts: design parameters from seed 1 and from equal shares, and seed 1 with a
// K1 so large that the second step overflows part-way through.
struct Start {
    const char* name;
    ModelParams params;
    bool seeded;
    // These options must describe the same start as params and seeded above, because the runner
    // test uses them in place of Prepared.
    std::vector<std::string> runArgs;
};

std::vector<Start> Starts() {
    ModelParams huge = DesignParams();
    huge.K1 = 1e308;
    return {{"seed1", DesignParams(), true, {"--seed", "1"}},
            {"uniform", DesignParams(), false, {"--init", "uniform"}},
            {"seed1-k1e308", huge, true, {"--seed", "1", "--k1", "1e308"}}};
}

RingModel Prepared(const Start& start) {
    RingModel model;
    model.SetParams(start.params);
    if (start.seeded) {
        SeededSource source(1);
        model.DrawRandomPopulation(source);
    } else {
        PopulationArray shares;
        shares.fill(1.0 / 24.0);
        model.SetupFromShares(shares);
    }
    return model;
}

class GoldenBits : public ::testing::TestWithParam<bool> {
  protected:
    // GoogleTest builds a new fixture for each test, so the file is read again every time and no
    // test sees another's changes.
    std::map<std::string, GoldenCase> golden = ReadGolden();
};

TEST_P(GoldenBits, TheStepReproducesTheReference) {
    const bool literal = GetParam();
    for (const Start& start : Starts()) {
        SCOPED_TRACE(start.name);
        const GoldenCase& expected = golden.at(start.name);
        RingModel model = Prepared(start);
        // The map is ordered by step, so its last key is the furthest pinned step. A case without
        // a fault therefore needs at least one pinned population.
        const std::int64_t last =
            expected.faultStep != 0 ? expected.faultStep : expected.populations.rbegin()->first;
        for (std::int64_t step = 1; step <= last; ++step) {
            try {
                literal ? model.SimStepLiteral() : model.SimStep();
            } catch (const FloatingPointFault& fault) {
                // A fault at any other step ends the test here. For a case without a fault the
                // expected step is 0, which the loop never reaches, so every fault fails it.
                ASSERT_EQ(step, expected.faultStep);
                EXPECT_EQ(KindName(fault.Kind()), expected.faultKind);
                // The fields are compared after the throw, which pins how far the step had got
                // when it stopped: both step variants must have stored the same values in the same
                // cells by then.
                EXPECT_EQ(Column(model, &Cell::Attraction), expected.faultState.at("att"));
                EXPECT_EQ(Column(model, &Cell::Repulsion), expected.faultState.at("rep"));
                EXPECT_EQ(Column(model, &Cell::Potential), expected.faultState.at("pot"));
                EXPECT_EQ(Column(model, &Cell::Population), expected.faultState.at("pop"));
                EXPECT_EQ(Column(model, &Cell::Color), expected.faultState.at("color"));
                break;
            }
            // Reached only when the step returned normally, so the step named as faulting must not
            // get this far.
            ASSERT_NE(step, expected.faultStep) << "no fault";
            const auto pinned = expected.populations.find(step);
            if (pinned != expected.populations.end()) {
                EXPECT_EQ(Column(model, &Cell::Population), pinned->second) << "step " << step;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FastAndLiteral, GoldenBits, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Literal" : "Fast"; });

// orlimar-sim's rows read back to the pinned bits.
TEST_F(GoldenBits, TheRunnerWritesThem) {
    for (const Start& start : Starts()) {
        SCOPED_TRACE(start.name);
        const GoldenCase& expected = golden.at(start.name);
        for (const auto& [step, populations] : expected.populations) {
            std::vector<std::string> args = {"run", "--steps", std::to_string(step), "--every",
                                             "1000000"};
            args.insert(args.end(), start.runArgs.begin(), start.runArgs.end());
            const cli::testing::ProcessResult result = cli::testing::RunSim(args);
            ASSERT_TRUE(result.exited && result.status == 0) << result.err;
            // The search starts at the second last character to skip the final newline: in
            // "a\nb\n" it finds the newline at index 1, and the row starts at index 2.
            const std::string lastRow =
                result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
            std::istringstream cells(lastRow);
            std::string cell;
            std::getline(cells, cell, ',');
            EXPECT_EQ(cell, std::to_string(step));
            std::vector<std::string> bits;
            while (std::getline(cells, cell, ',')) {
                double value = 0.0;
                // The last cell still ends in the newline, where from_chars stops. Parsing gives
                // the nearest double, so the bits match only if the CSV's digits identify the
                // value exactly.
                std::from_chars(cell.data(), cell.data() + cell.size(), value);
                bits.push_back(Hex(value));
            }
            EXPECT_EQ(bits, populations) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace orlimar

// Correctly rounded maths against decimal's, bit for bit. golden_exp.txt comes from
// exp_reference.py: the weights of the ring's 43 distances for a table of alphas, hard and extreme
// arguments of the exponential, and logarithms, each rounded once from sixty digits. The model's
// weight tables, its literal step's exponential and the rows orlimar-sim writes must all match.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/correct_maths.h"
#include "model/fp_fault.h"
#include "model/ring_model.h"
#include "model/step_kernel.h"
#include "tests/support/cli_process.h"

namespace orlimar {
namespace {

double FromBits(const std::string& hex) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(hex, nullptr, 16)));
}

std::uint64_t Bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

struct Golden {
    // alpha as typed -> distance -> weight
    std::map<std::string, std::map<double, double>> weights;
    std::vector<std::pair<double, double>> hard, near, exp, log10;
};

Golden ReadGolden() {
    std::ifstream file(ORLIMAR_GOLDEN_EXP);
    EXPECT_TRUE(file) << ORLIMAR_GOLDEN_EXP;
    Golden golden;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string kind, first, second, third;
        words >> kind >> first >> second;
        if (kind == "weight") {
            words >> third;
            golden.weights[first][FromBits(second)] = FromBits(third);
            continue;
        }
        auto& list = kind == "hard"   ? golden.hard
                     : kind == "near" ? golden.near
                     : kind == "exp"  ? golden.exp
                                      : golden.log10;
        list.emplace_back(FromBits(first), FromBits(second));
    }
    return golden;
}

RingModel RingWithDistances() {
    RingModel model;
    for (int i = 0; i < CellCount; ++i) {
        model.CalcDistances(i);
    }
    return model;
}

class GoldenExp : public ::testing::Test {
  protected:
    Golden golden = ReadGolden();
    RingModel ring = RingWithDistances();
};

TEST_F(GoldenExp, TheReferenceHasTheModelsDistances) {
    std::set<double> distances;
    for (const Cell& cell : ring.Cells()) {
        distances.insert(std::begin(cell.Dist), std::end(cell.Dist));
    }
    ASSERT_FALSE(golden.weights.empty());
    for (const auto& [alpha, weights] : golden.weights) {
        std::set<double> pinned;
        for (const auto& [distance, weight] : weights) {
            pinned.insert(distance);
        }
        EXPECT_EQ(pinned, distances) << alpha;
    }
}

// Both weight tables of the fast step and the literal step's exponential (with its fault).
TEST_F(GoldenExp, EveryWeightIsCorrectlyRounded) {
    auto tables = std::make_unique<StepWeights>();
    for (const auto& [text, weights] : golden.weights) {
        SCOPED_TRACE("alpha " + text);
        const double alpha = std::stod(text);
        FillStepWeights(*tables, alpha, alpha, ring.Cells().data());
        for (int j = 0; j < CellCount; ++j) {
            for (int i = 0; i < CellCount; ++i) {
                const double expected = weights.at(ring.Cells()[j].Dist[i]);
                ASSERT_EQ(Bits(tables->alpha[j][i]), Bits(expected)) << j << " " << i;
                ASSERT_EQ(Bits(tables->beta[j][i]), Bits(expected)) << j << " " << i;
            }
        }
        for (const auto& [distance, expected] : weights) {
            const double x = -1.0 * alpha * distance;
            if (std::isinf(expected)) {
                EXPECT_THROW(fp::Exp(x), FloatingPointFault) << distance;
            } else {
                EXPECT_EQ(Bits(fp::Exp(x)), Bits(expected)) << distance;
            }
        }
    }
}

// Hard arguments: both fast stages must decline them, and MPFR decides. Near ones: the first
// stage must decline them, the second decides. Extreme ones: exact results, the last finite
// value, overflow, the subnormal grid and its end.
TEST_F(GoldenExp, HardAndExtremeArguments) {
    ASSERT_FALSE(golden.hard.empty());
    ASSERT_FALSE(golden.near.empty());
    for (const auto& [x, expected] : golden.near) {
        EXPECT_FALSE(cr::ExpInDoubles(x).has_value()) << std::hexfloat << x;
        EXPECT_EQ(Bits(cr::ExpInDoubleDoubles(x).value_or(0.0)), Bits(expected))
            << std::hexfloat << x;
        EXPECT_EQ(Bits(cr::Exp(x)), Bits(expected)) << std::hexfloat << x;
    }
    for (const auto& [x, expected] : golden.hard) {
        EXPECT_FALSE(cr::ExpInDoubles(x).has_value()) << std::hexfloat << x;
        EXPECT_FALSE(cr::ExpInDoubleDoubles(x).has_value()) << std::hexfloat << x;
        EXPECT_EQ(Bits(cr::Exp(x)), Bits(expected)) << std::hexfloat << x;
    }
    for (const auto& [x, expected] : golden.exp) {
        EXPECT_EQ(Bits(cr::Exp(x)), Bits(expected)) << std::hexfloat << x;
        EXPECT_EQ(Bits(cr::ExpFromMpfr(x)), Bits(expected)) << std::hexfloat << x;
    }
}

TEST_F(GoldenExp, Logarithms) {
    ASSERT_FALSE(golden.log10.empty());
    for (const auto& [x, expected] : golden.log10) {
        EXPECT_EQ(Bits(cr::Log10(x)), Bits(expected)) << std::hexfloat << x;
        EXPECT_EQ(Bits(fp::Log10(x)), Bits(expected)) << std::hexfloat << x;
    }
}

// With the whole population in one cell and K1 = K2 = 1, the first step's attraction and repulsion
// of cell i are the weights of the distance from that cell to cell i themselves. The alphas and
// betas, and the cells, are ones whose weights the C library rounds wrongly on some processors
// (0.028 at distance 0.52, 0.056 at 0.26, 0.031 at 0.770..., 0.123 at 0.766... and 1.004...,
// 0.101 at 1.990... and 2.006...); the last case has weights above 1 and on the subnormal grid.
TEST_F(GoldenExp, OneCellRunShowsTheWeights) {
    struct Case {
        const char* alpha;
        const char* beta;
        int cell;
    };
    const Case cases[] = {{"0.028", "0.123", 1},
                          {"0.056", "0.031", 1},
                          {"0.101", "0.3", 2},
                          {"0.123", "0.028", 3},
                          {"-0.3", "371.5", 0}};
    for (const auto& [alpha, beta, cell] : cases) {
        SCOPED_TRACE(std::string("alpha ") + alpha + ", beta " + beta);
        std::string shares;
        for (int i = 0; i < CellCount; ++i) {
            shares += i == cell ? "1\n" : "0\n";
        }
        const cli::testing::ProcessResult result =
            cli::testing::RunSim({"run", "--init", "-", "--k1", "1", "--k2", "1", "--alpha", alpha,
                                  "--beta", beta, "--steps", "1", "--detail"},
                                 shares);
        ASSERT_TRUE(result.exited && result.status == 0) << result.err;
        std::istringstream rows(result.out);
        std::string header, row;
        std::getline(rows, header);
        while (std::getline(rows, row) && row.rfind("1,", 0) != 0) {
        }
        ASSERT_EQ(row.rfind("1,", 0), 0U) << result.out;
        std::map<std::string, double> values;
        std::istringstream names(header), cells(row);
        for (std::string name, text;
             std::getline(names, name, ',') && std::getline(cells, text, ',');) {
            double value = 0.0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            values[name] = value;
        }
        for (int i = 0; i < CellCount; ++i) {
            const double distance = ring.Cells()[static_cast<std::size_t>(cell)].Dist[i];
            const std::string name = std::to_string(i);
            EXPECT_EQ(Bits(values.at("att" + name)), Bits(golden.weights.at(alpha).at(distance)))
                << "cell " << i;
            EXPECT_EQ(Bits(values.at("rep" + name)), Bits(golden.weights.at(beta).at(distance)))
                << "cell " << i;
        }
    }
}

}  // namespace
}  // namespace orlimar

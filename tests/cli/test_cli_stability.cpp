// The stability of what a run settles on and its Lyapunov exponent, through orlimar-sim run.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cli_process.h"

namespace orlimar::cli::testing {
namespace {

TEST(CliStability, LyapunovExponentOfASettledRunIsItsMultipliersLogarithmPerStep) {
    struct Case {
        const char* growth;
        double visiblePeriod;
    };
    // A fixed point, and a cycle of period 4 whose visible period is 2.
    for (const Case& c : {Case{"2", 1.0}, Case{"3.5", 2.0}}) {
        ScratchFolder folder("stability");
        const std::string csv = folder.File("run.csv");
        const ProcessResult result =
            RunSim({"run", "--seed", "1", "--k1", "0.5", "--growth", c.growth, "--steps", "20000",
                    "--every", "20000", "--lyapunov", "100000", "--out", csv});
        ASSERT_TRUE(result.exited && result.status == 0) << result.err;
        EXPECT_NE(result.err.find(" (stable)\n"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("orlimar-sim: lyapunov -0."), std::string::npos) << result.err;
        const nlohmann::json record = nlohmann::json::parse(ReadFile(csv + ".json"));
        EXPECT_EQ(record["settled"]["visible_period"].get<double>(), c.visiblePeriod);
        const double multiplier = record["stability"]["multiplier"].get<double>();
        EXPECT_TRUE(record["stability"]["stable"].get<bool>());
        EXPECT_LT(multiplier, 1.0);
        EXPECT_NEAR(record["lyapunov"]["exponent"].get<double>(),
                    std::log(multiplier) / c.visiblePeriod, 1e-6);
    }
}

TEST(CliStability, NoExponentWithoutAnEndAndBadStepsRefused) {
    ScratchFolder folder("stability-bad");
    const std::string csv = folder.File("run.csv");
    for (const char* steps : {"0", "-3", "x"}) {
        const ProcessResult result = RunSim({"run", "--lyapunov", steps, "--out", csv});
        EXPECT_TRUE(result.exited && result.status == 2) << result.status;
        EXPECT_EQ(result.err.find("orlimar-sim: --lyapunov"), 0u) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_TRUE(folder.Names().empty());
    }
    // A run that faults has no exponent.
    const ProcessResult faulted =
        RunSim({"run", "--seed", "1", "--k1", "1e300", "--lyapunov", "10", "--out", csv});
    EXPECT_EQ(faulted.status, 3) << faulted.err;
    EXPECT_EQ(faulted.err.find("lyapunov"), std::string::npos) << faulted.err;
}

// A scan's rows carry their point's multiplier, stability and exponent; on a settled cycle the
// exponent (10000 steps) is the multiplier's logarithm per step to within 1e-5.
TEST(CliStability, ScanRowsCarryTheirAttractorsStability) {
    const ProcessResult result =
        RunSim({"scan", "--k1", "0.5,0.7,0.82", "--steps", "20000", "--out", "-"});
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    std::stringstream in(result.out);
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line.substr(line.size() - 31), ",p23,multiplier,stable,lyapunov");
    int settled = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line + ",");
        std::string cell;
        while (std::getline(row, cell, ',')) {
            cells.push_back(cell);
        }
        const std::size_t n = cells.size();
        ASSERT_GE(n, 3u);
        if (cells[7].empty()) {  // not settled: no multiplier, an exponent all the same
            EXPECT_EQ(cells[n - 3], "");
            EXPECT_NE(cells[n - 1], "");
            continue;
        }
        ++settled;
        const double multiplier = std::stod(cells[n - 3]);
        EXPECT_EQ(cells[n - 2], multiplier < 1.0 + 1e-9 ? "1" : "0");
        EXPECT_NEAR(std::stod(cells[n - 1]), std::log(multiplier) / std::stod(cells[9]), 1e-5)
            << line.substr(0, 40);
    }
    EXPECT_GT(settled, 0);
}

// The steps of a scan's exponents are its own: recorded in the sidecar, so that verify re-runs them
// with the same steps; a sidecar without them (written before they could be chosen) means 10000.
TEST(CliStability, AScansLyapunovStepsAreRecordedAndVerifiedWithThem) {
    ScratchFolder folder("stability-scan");
    const auto scan = [&](const std::string& name, std::vector<std::string> more) {
        const std::string csv = folder.File(name);
        std::vector<std::string> args{"scan",   "--k1", "0.805,0.835", "--steps", "3000",
                                      "--tail", "2",    "--out",       csv};
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult result = RunSim(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return csv;
    };
    const auto withoutSteps = [](const std::string& csv) {
        nlohmann::json sidecar = nlohmann::json::parse(ReadFile(csv + ".json"));
        sidecar["scan"].erase("lyapunov_steps");
        std::ofstream(csv + ".json", std::ios::trunc) << sidecar.dump(2) << '\n';
    };
    const std::string chosen = scan("chosen.csv", {"--lyapunov", "300"});
    const std::string plain = scan("plain.csv", {});
    EXPECT_NE(ReadFile(chosen), ReadFile(plain));
    for (const auto& [csv, steps] : {std::pair{chosen, 300}, std::pair{plain, 10000}}) {
        const nlohmann::json sidecar = nlohmann::json::parse(ReadFile(csv + ".json"));
        EXPECT_EQ(sidecar["scan"]["lyapunov_steps"], steps);
        EXPECT_EQ(RunSim({"verify", csv}).status, 0) << csv;
    }
    withoutSteps(plain);
    EXPECT_EQ(RunSim({"verify", plain}).status, 0);
    withoutSteps(chosen);
    const ProcessResult other = RunSim({"verify", chosen});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("row 1 does not match: lyapunov is "), std::string::npos) << other.err;
}

}  // namespace
}  // namespace orlimar::cli::testing

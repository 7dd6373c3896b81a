// The stability of what a run settles on and its Lyapunov exponent, through orlimar-sim run.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace
}  // namespace orlimar::cli::testing

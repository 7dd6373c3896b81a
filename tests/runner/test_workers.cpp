// The default number of workers: the CPUs this process may use, within a cgroup's CPU quota.

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string>
#include <thread>

#include "runner/workers.h"

namespace orlimar {
namespace {

TEST(DefaultJobs, QuotaTextsGiveTheCpusWorthOfTime) {
    // A quota is the first number divided by the second, so "150000 100000" gives 1.5. A lone
    // "50000" still gives 0.5, as if 100000 followed it. "max", text that is not a number and an
    // empty text give no quota.
    struct Case {
        std::string cpuMax;
        std::optional<double> quota;
    };
    for (const Case& c :
         {Case{"max 100000", std::nullopt}, Case{"max", std::nullopt}, Case{"200000 100000", 2.0},
          Case{"150000 100000", 1.5}, Case{"50000 100000\n", 0.5}, Case{"50000", 0.5},
          Case{"garbage 100000", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(QuotaFromCpuMax(c.cpuMax), c.quota) << c.cpuMax;
    }
    // A negative quota means no limit, and a period of zero gives no quota instead of a division
    // by zero.
    EXPECT_EQ(QuotaFromCfs(-1, 100000), std::nullopt);
    EXPECT_EQ(QuotaFromCfs(300000, 100000), 3.0);
    EXPECT_EQ(QuotaFromCfs(100000, 0), std::nullopt);
}

TEST(DefaultJobs, AQuotaLowersTheCpusAndAFractionCountsAsOne) {
    // A fraction rounds up, 1.5 to 2 and 0.1 to 1. A quota of 16 does not raise 2 CPUs, and even 0
    // CPUs leave one worker.
    EXPECT_EQ(JobsWithin(8, std::nullopt), 8u);
    EXPECT_EQ(JobsWithin(8, 2.0), 2u);
    EXPECT_EQ(JobsWithin(8, 1.5), 2u);
    EXPECT_EQ(JobsWithin(8, 0.1), 1u);
    EXPECT_EQ(JobsWithin(2, 16.0), 2u);
    EXPECT_EQ(JobsWithin(0, std::nullopt), 1u);
}

// On a thread of its own, so that the test's process keeps its mask.
TEST(DefaultJobs, FollowsTheAffinityMask) {
    unsigned allowed = 0;
    unsigned withOne = 0;
    // An ASSERT that fails in here leaves only the lambda; the checks after join() then still see
    // the zeros and fail.
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
        allowed = AllowedCpus();
        EXPECT_EQ(allowed, static_cast<unsigned>(CPU_COUNT(&set)));
        int first = 0;
        while (!CPU_ISSET(first, &set)) {
            ++first;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        withOne = DefaultJobs();
    }).join();
    EXPECT_GE(allowed, 1u);
    EXPECT_EQ(withOne, 1u);
}

}  // namespace
}  // namespace orlimar

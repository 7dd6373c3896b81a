// orlimar-sim verify where its inputs are not what they claim (a scan's boundaries that are a
// FIFO or a folder) and where it is asked to stop while it re-runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_process.h"

namespace orlimar::cli::testing {
namespace {

// A boundaries file that cannot be read is bad input (status 2, as a missing one), told before
// any bisection: a FIFO is not waited on, a folder is not a file whose header is missing.
TEST(CliVerify, ABoundariesFileThatIsNotAFileIsUnreadable) {
    ScratchFolder folder("verify-boundaries");
    const std::string scan = folder.File("refined.csv");
    const std::string boundaries = folder.File("refined.boundaries.csv");
    ASSERT_EQ(RunSim({"scan", "--k1", "0.8,0.83,0.86", "--steps", "9000", "--refine", "1e-3",
                      "--jobs", "2", "--out", scan})
                  .status,
              0);
    const std::string prefix =
        scan + ".json records refined boundaries, but cannot read '" + boundaries + "': ";
    const struct {
        const char* what;
        int (*make)(const char* path);
        std::string reason;
    } cases[] = {
        {"missing", [](const char*) { return 0; }, "No such file or directory"},
        {"a FIFO", [](const char* path) { return mkfifo(path, 0600); },
         "it is a FIFO, not a regular file"},
        {"a folder", [](const char* path) { return mkdir(path, 0700); },
         "it is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(boundaries);
        ASSERT_EQ(c.make(boundaries.c_str()), 0);
        const ProcessResult result = RunSim({"verify", scan});
        EXPECT_TRUE(result.exited) << result.status;
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err, "orlimar-sim: " + prefix + c.reason + "\n");
    }
}

// Whether the process's main thread blocks SIGINT, SIGTERM and SIGHUP: the stop signals are then
// watched, and a signal is a request to stop rather than sudden death.
bool WatchesStops(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) {
            return true;  // ended already: the wait tells how
        }
        if (line.rfind("SigBlk:", 0) == 0) {
            const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
            const std::uint64_t stops =
                (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1));
            return (mask & stops) == stops;
        }
    }
    return true;  // gone
}

// A re-run that cannot end within seconds anywhere (a census point of a million starts on two
// threads, as its edited record asks) ends at each stop signal with 130 and "stopped".
TEST(CliVerify, EveryStopSignalEndsAReRun) {
    ScratchFolder folder("verify-stop");
    const std::string census = folder.File("b.csv");
    ASSERT_EQ(RunSim({"basins", "--starts", "10", "--steps", "2000", "--out", census}).status, 0);
    const std::string sidecar = census + ".json";
    std::string record = ReadFile(sidecar);
    const std::string starts = "\"starts\": 10\n";
    const std::size_t at = record.find(starts);
    ASSERT_NE(at, std::string::npos) << record;
    record.replace(at, starts.size(), "\"starts\": 1000000\n");
    std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << record;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        SimProcess verify({"verify", census, "--jobs", "2"});
        while (!WatchesStops(verify.Pid())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(kill(verify.Pid(), signal), 0);
        const ProcessResult result = verify.Wait();
        EXPECT_TRUE(result.exited) << "killed by signal " << result.status;
        EXPECT_EQ(result.status, 130);
        EXPECT_EQ(result.err, "orlimar-sim: stopped\n");
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

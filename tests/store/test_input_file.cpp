// Inputs that may keep a reader waiting (a FIFO, a pipe) read while a stop request is watched.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "store/input_file.h"
#include "tests/support/test_folder.h"

namespace orlimar {
namespace {

// A FIFO without a writer is waited for, not taken as empty; its writer's bytes, however they
// arrive, are read to its end; a stop request while it waits is heard.
TEST(ReadWatchingStops, AFifoIsWaitedForUntilItsWriterEndsOrAStopIsAsked) {
    const TestFolder folder("input-file-");
    const std::string fifo = folder.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> stop{false};

    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reader waits first
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        for (const char* part : {"0.5, ", "0.25\n"}) {
            ASSERT_GT(::write(fd, part, std::char_traits<char>::length(part)), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ::close(fd);
    });
    int error = -1;
    EXPECT_EQ(ReadWatchingStops(fifo, 1000, stop, error), "0.5, 0.25\n");
    EXPECT_EQ(error, 0);
    writer.join();

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    EXPECT_THROW(ReadWatchingStops(fifo, 1000, stop, error), InputStopped);  // no writer ever
    stopper.join();
}

TEST(ReadWatchingStops, ReadsStopAfterTheLimitAndGiveTheSystemsReasons) {
    const TestFolder folder("input-file-");
    const std::atomic<bool> never{false};
    int error = -1;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string bytes(10000, 'x');
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), 10000);
    const std::string read = ReadWatchingStops(ends[0], 100, never, error);
    EXPECT_GT(read.size(), 100u);  // a text too long is told by its length
    EXPECT_LT(read.size(), bytes.size());
    ::close(ends[0]);
    ::close(ends[1]);

    EXPECT_EQ(ReadWatchingStops(folder.Path() + "/missing", 100, never, error), "");
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ReadWatchingStops(folder.Path(), 100, never, error), "");
    EXPECT_EQ(error, EISDIR);
}

}  // namespace
}  // namespace orlimar

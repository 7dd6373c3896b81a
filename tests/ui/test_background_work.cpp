// Work on a worker thread beside the window: it and the threads it starts run below the window's
// priority, and what it throws reaches the caller.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "ui/background_work.h"

namespace orlimar {
namespace {

#ifdef __linux__
int ThisThreadsNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(BackgroundWork, TheWorkAndTheThreadsItStartsYieldToTheWindow) {
    const int window = ThisThreadsNice();
    int work = window;
    int started = window;
    BackgroundWork background(nullptr, QStringLiteral("Working…"));
    ASSERT_TRUE(background.Run([&](const std::atomic<bool>&, std::atomic<int>&) {
        work = ThisThreadsNice();
        std::thread([&started] { started = ThisThreadsNice(); }).join();
    }));
    EXPECT_EQ(work, std::min(window + BackgroundWork::WorkNiceness, 19));
    EXPECT_EQ(started, work);
    EXPECT_EQ(ThisThreadsNice(), window);
}
#endif

TEST(BackgroundWork, WhatTheWorkThrowsReachesTheCaller) {
    BackgroundWork background(nullptr, QStringLiteral("Working…"));
    EXPECT_THROW(background.Run([](const std::atomic<bool>&, std::atomic<int>&) {
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
}

}  // namespace
}  // namespace orlimar

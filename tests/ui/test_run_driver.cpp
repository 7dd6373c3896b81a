// The window's run without the window: how a tick's batch is cut (at every due curve, at the stop,
// at a fault, when its slice of time is up) and that no step is lost or added on the way; the
// parameters read from the fields; the settings the window's movie is made from.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/run_driver.h"
#include "ui/run_speed.h"

namespace orlimar {
namespace {

using Clock = std::chrono::steady_clock;

// What the driver told the window, each with the step count at that moment.
struct Event {
    std::string what;
    std::int32_t step;
    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* out) {
    *out << e.what << "@" << e.step;
}

class Driver : public ::testing::Test {
  protected:
    // A driver on a steady run (K1 = K2 = 0, growth 1: no step changes a population, none faults)
    // right after a setup, its clock frozen unless a test moves it.
    void Make(double growth = 1.0) {
        driver = std::make_unique<RunDriver>(RunDriver::Hooks{
                                                 [this] {
                                                     events.push_back({"steps", Count()});
                                                 },
                                                 [this] {
                                                     events.push_back({"curve", Count()});
                                                     return curvesSucceed;
                                                 },
                                                 [this] {
                                                     events.push_back({"stop", Count()});
                                                 },
                                                 [this](const std::string& message) {
                                                     events.push_back({message, Count()});
                                                 },
                                             },
                                             [this] { return now(); });
        driver->Populate(StartFrom{std::nullopt, 7});
        driver->Model().SetParams(ModelParams{0.0, 0.0, 0.3, 0.05, growth});
        driver->Schedule().Restart();
    }
    std::int32_t Count() const { return driver->Schedule().StepCount; }
    std::vector<Event> Only(const std::string& what) const {
        std::vector<Event> picked;
        for (const Event& e : events) {
            if (e.what == what) {
                picked.push_back(e);
            }
        }
        return picked;
    }
    // Each reading of the clock is a slice later than the last: a batch yields at its first check.
    void Hurry() {
        now = [t = Clock::time_point{}]() mutable { return t += RunDriver::Slice; };
    }

    std::unique_ptr<RunDriver> driver;
    std::vector<Event> events;
    bool curvesSucceed = true;
    std::function<Clock::time_point()> now = [] { return Clock::time_point{}; };
};

// With time to spare a tick runs its speed's whole batch; the window hears of the steps where a
// curve is due (after step 1, then every 1000) and at the batch's end.
TEST_F(Driver, ATickRunsItsSpeedsBatchAndStopsAtEveryDueCurve) {
    for (const int notch : {0, 8, 9, 10, 12, 14}) {
        SCOPED_TRACE(notch);
        events.clear();
        Make();
        driver->SetSpeed(notch);
        driver->Tick();
        const int batch = RunSpeeds[static_cast<std::size_t>(notch)].StepsPerTick;
        EXPECT_EQ(Count(), batch);
        EXPECT_EQ(driver->DeliveredSteps(), static_cast<std::uint64_t>(batch));
        EXPECT_EQ(driver->BatchLeft(), 0);
        std::vector<Event> expected;
        for (std::int32_t curve = 1; curve <= batch; curve += 1000) {
            expected.push_back({"steps", curve});
            expected.push_back({"curve", curve});
        }
        if (expected.back().step != batch) {
            expected.push_back({"steps", batch});
        }
        EXPECT_EQ(events, expected);
    }
}

// Short of time, a batch yields at its first look at the clock, 256 steps into a stretch between
// curves, and goes on with the next tick until every one of its steps has run; the tick after
// that begins the next batch.
TEST_F(Driver, ABatchShortOfTimeGoesOnOverTicksWithoutLosingAStep) {
    Make();
    driver->SetSpeed(14);  // 100,000 steps a tick
    Hurry();
    driver->Tick();
    EXPECT_EQ(Count(), 1 + RunDriver::StepsPerClockCheck);  // the first curve's step, then 256
    int ticks = 1;
    while (driver->BatchLeft() > 0) {
        driver->Tick();
        ++ticks;
    }
    EXPECT_EQ(Count(), 100'000);
    EXPECT_GT(ticks, 100'000 / 1000);
    EXPECT_EQ(Only("curve").size(), 100u);  // after steps 1, 1001, ..., 99001
    EXPECT_EQ(Only("curve").back().step, 99'001);
    driver->Tick();
    EXPECT_EQ(Count(), 100'000 + 1 + RunDriver::StepsPerClockCheck);
}

// A speed set anew drops what is left of the batch begun at the old one; the same speed does not.
TEST_F(Driver, ANewSpeedDropsTheBatchBegun) {
    Make();
    EXPECT_EQ(driver->Speed(), static_cast<int>(DefaultRunSpeed));
    EXPECT_FALSE(driver->SetSpeed(static_cast<int>(DefaultRunSpeed)));
    driver->SetSpeed(14);
    Hurry();
    driver->Tick();
    const int left = driver->BatchLeft();
    EXPECT_GT(left, 0);
    for (const int same : {14, 99}) {  // beyond the fastest is the fastest
        EXPECT_FALSE(driver->SetSpeed(same));
        EXPECT_EQ(driver->BatchLeft(), left);
    }
    EXPECT_TRUE(driver->SetSpeed(13));
    EXPECT_EQ(driver->BatchLeft(), 0);
    EXPECT_TRUE(driver->SetSpeed(-3));
    EXPECT_EQ(driver->Speed(), 0);
}

// A curve that could not be drawn ends its batch after the step it follows; the next tick begins a
// new batch, and the next curve is due 1000 steps later as ever.
TEST_F(Driver, AFailedCurveEndsItsBatch) {
    Make();
    driver->SetSpeed(12);  // 1000 steps a tick
    curvesSucceed = false;
    driver->Tick();
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(driver->BatchLeft(), 0);
    driver->Tick();
    EXPECT_EQ(Count(), 1001);
    EXPECT_EQ(Only("curve"), (std::vector<Event>{{"curve", 1}, {"curve", 1001}}));
}

// The stop ends the batch at its step, after the curve due there, and is reached once.
TEST_F(Driver, TheStopEndsTheBatchAtItsStepOnce) {
    for (const std::int32_t stop : {1500, 1001, 1}) {
        SCOPED_TRACE(stop);
        events.clear();
        Make();
        driver->SetSpeed(14);
        driver->StopAt(stop);
        driver->Tick();
        EXPECT_EQ(Count(), stop);
        EXPECT_EQ(driver->BatchLeft(), 0);
        EXPECT_FALSE(driver->StopStep());
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.back(), (Event{"stop", stop}));
        if ((stop - 1) % 1000 == 0) {
            EXPECT_EQ(events[events.size() - 2], (Event{"curve", stop}));
        }
        driver->Tick();
        EXPECT_EQ(Count(), stop + 100'000);
        EXPECT_EQ(Only("stop").size(), 1u);
    }
    // At one step a tick it is reached at the tick that makes the step.
    events.clear();
    Make();
    driver->StopAt(5);
    for (int tick = 0; tick < 7; ++tick) {
        driver->Tick();
    }
    EXPECT_EQ(Only("stop"), (std::vector<Event>{{"stop", 5}}));
}

// Growth 10 overflows a few hundred steps in: in the middle of a batch it ends the batch with the
// steps before it handed on and the failing one counted nowhere, as when stepping one at a time.
TEST_F(Driver, AFaultingStepEndsTheBatchAndCountsNothing) {
    Make(10.0);
    std::int32_t single = 0;
    while (Only("Gleitkommaüberlauf").empty() && Count() < 10'000) {
        driver->StepOnce();
        single = Count();
    }
    ASSERT_EQ(Only("Gleitkommaüberlauf").size(), 1u);
    EXPECT_GT(single, 100);
    const PopulationArray populations = driver->Model().Populations();

    events.clear();
    Make(10.0);
    driver->SetSpeed(14);
    driver->Tick();
    EXPECT_EQ(Count(), single);
    EXPECT_EQ(driver->DeliveredSteps(), static_cast<std::uint64_t>(single));
    EXPECT_EQ(driver->BatchLeft(), 0);
    EXPECT_EQ(events.back(), (Event{"Gleitkommaüberlauf", single}));
    EXPECT_EQ(events[events.size() - 2], (Event{"steps", single}));
    EXPECT_EQ(driver->Model().Populations(), populations);
}

// The fields are read in ParamTable's order: the one that does not convert and those after it keep
// their values.
TEST_F(Driver, ParametersAreReadUpToTheFieldThatDoesNotConvert) {
    struct Case {
        std::array<std::string, ParamCount> texts;  // k1, k2, alpha, beta, growth
        const char* message;
        ModelParams stored;
    };
    const Case cases[] = {
        {{"0,5", "1,5", "0,7", "0,06", "3"}, nullptr, {0.5, 1.5, 0.7, 0.06, 3.0}},
        {{"0,5", "1E400", "0,7", "0,06", "3"}, "Gleitkommaüberlauf", {0.5, 0.0, 0.3, 0.05, 1.0}},
        {{"0,5", "1,5", "0,7", "0,06", "abc"},
         "'abc' ist kein gültiger Gleitkommawert",
         {0.5, 1.5, 0.7, 0.06, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts[1] + " " + c.texts[4]);
        Make();
        driver->Model().SetParams({0.0, 0.0, 0.3, 0.05, 1.0});
        if (c.message == nullptr) {
            driver->ReadParams(c.texts, U',');
        } else {
            try {
                driver->ReadParams(c.texts, U',');
                ADD_FAILURE() << "no failure";
            } catch (const std::exception& failure) {
                EXPECT_STREQ(failure.what(), c.message);
            }
        }
        EXPECT_EQ(driver->Model().Params(), c.stored);
    }
}

// The movie replays the run to the counter's step, or at step 0 to the row's step or the default
// run; a frame per curve, fewer for a long run so that it keeps to about a thousand frames.
TEST_F(Driver, TheMoviesRunAndItsFrameCadence) {
    struct Case {
        std::int32_t count;
        std::optional<std::int64_t> planned;
        std::int64_t steps;
        std::int64_t frameEvery;
    };
    const Case cases[] = {
        {0, std::nullopt, DefaultSteps, 1000},
        {0, 1500, 1500, 1000},
        {2500, 1500, 2500, 1000},
        {1'000'000, std::nullopt, 1'000'000, 1000},
        {1'000'001, std::nullopt, 1'000'001, 2000},
        {2'000'000'000, std::nullopt, 2'000'000'000, 2'000'000},
    };
    Make();
    driver->Populate(StartFrom{std::nullopt, 42});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        driver->Schedule().StepCount = c.count;
        const RunSettings settings = driver->MovieSettings(c.planned);
        EXPECT_EQ(settings.steps, c.steps);
        EXPECT_EQ(settings.frameEvery, c.frameEvery);
        EXPECT_EQ(settings.every, c.steps);  // rows at the start and the end only
        EXPECT_TRUE(settings.snapshots);
        EXPECT_EQ(settings.start.seed, 42u);
        EXPECT_EQ(settings.params, driver->Model().Params());
    }
    driver->Schedule().StepCount = -5;
    EXPECT_THROW(driver->MovieSettings(std::nullopt), std::runtime_error);
}

}  // namespace
}  // namespace orlimar

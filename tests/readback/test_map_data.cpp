// Reading a sweep for a regime map: columns by name, reduction per point, grid or scattered,
// colour scale choice, and the one-line refusals.

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "readback/map_data.h"
#include "store/input_text.h"
#include "tests/support/usage_message.h"

namespace orlimar {
namespace {

// Turns CSV text into a map the way a sweep file would be read, through a string stream and under
// the made-up name "s.csv", which is why the expected refusals begin with that name. The tests
// build a request with Request, pass it here with a small table and check the resulting points,
// scale and caption; refusals are caught by wrapping the same call in UsageMessage. Points are
// compared by position, so the tables of expected points depend on the order in which ReadSweepMap
// returns them.
MapData Read(const std::string& csv, MapRequest request) {
    std::istringstream in(csv);
    return ReadSweepMap(in, "s.csv", request);
}

// The reduction is left unset on purpose: the tests below check which one ReadSweepMap picks for a
// column, and a test that wants a particular one sets it on the returned request.
MapRequest Request(const std::string& value = "peaks", bool log = false) {
    MapRequest request;
    request.x = "k1";
    request.y = "alpha";
    request.value = value;
    request.log = log;
    return request;
}

// The two tables go through two overloads of Reduce, one taking plain values and one taking pairs
// of a value and its count. Exact comparison works because the expected results are picked from
// the input or come from one rounded division, as in 7.0 / 3.0.
TEST(MapReduce, EachReductionOnItsOwnCases) {
    const struct {
        Reduction reduction;
        std::vector<double> values;
        double expected;
    } cases[] = {
        {Reduction::Mode, {2, 1, 2}, 2},
        {Reduction::Mode, {3, 2, 3, 2}, 2},  // a tie goes to the smaller value
        {Reduction::Mode, {5, 4, 3}, 3},     // all different: the smallest
        {Reduction::Mode, {7}, 7},
        {Reduction::Median, {3, 1, 2}, 2},
        {Reduction::Median, {4, 1, 3, 2}, 2.5},
        {Reduction::Median, {-1, 1}, 0},
        {Reduction::Mean, {1, 2, 4}, 7.0 / 3.0},
        {Reduction::Min, {0.5, -2, 3}, -2},
        {Reduction::Max, {0.5, -2, 3}, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reduce(c.reduction, c.values), c.expected) << ReductionName(c.reduction);
    }
    // Values that stand for several runs each reduce as the runs repeated would.
    const struct {
        Reduction reduction;
        // The second number is how many runs the value stands for. {1, 3}, {5, 1} is 1, 1, 1, 5,
        // whose two middle values give the median 1, while {1, 2}, {5, 2} is 1, 1, 5, 5 and gives
        // 3. A value may occur in more than one pair, and then its counts add up.
        std::vector<std::pair<double, std::uint64_t>> values;
        double expected;
    } weighted[] = {
        {Reduction::Mode, {{1, 1}, {3, 2}, {2, 1}}, 3},
        {Reduction::Mode, {{1, 2}, {3, 1}, {1, 1}, {3, 2}}, 1},  // 3 each: the smaller
        {Reduction::Median, {{1, 3}, {5, 1}}, 1},
        {Reduction::Median, {{1, 2}, {5, 2}}, 3},
        {Reduction::Median, {{4, 1}, {1, 1}, {2, 2}}, 2},
        {Reduction::Mean, {{1, 3}, {5, 1}}, 2},
        {Reduction::Min, {{0.5, 4}, {-2, 1}}, -2},
        {Reduction::Max, {{0.5, 4}, {-2, 1}}, 0.5},
    };
    for (const auto& c : weighted) {
        EXPECT_EQ(Reduce(c.reduction, c.values), c.expected) << ReductionName(c.reduction);
    }
    // Name and parser must agree in both directions, since the caption prints the name of a
    // reduction that the option accepts.
    for (const char* name : {"mean", "median", "min", "max", "mode"}) {
        EXPECT_STREQ(ReductionName(ParseReduction("--reduce", name)), name);
    }
    EXPECT_EQ(UsageMessage([] { ParseReduction("--reduce", "average"); }),
              "--reduce: 'average' must be mean, median, min, max or mode");
}

// Six points of a 3 x 2 grid, three seeds each, in the sweep's own column order:
//   k1 \ alpha   0.1                       0.2
//   0.1          peaks 1,1,2               every run faulted
//   0.2          peaks 2,3,3               peaks 4,4,4; never settled
//   0.3          peaks 1,2 + a fault       peaks 2,3 tie + an empty cell
const std::string kGridSweep =
    "k1,k2,alpha,beta,growth,seed,status,steps,sum,max,peaks,settled,period\n"
    "0.1,1,0.1,0.05,2,1,ok,100,1,0.5,1,40,1\n"
    "0.1,1,0.1,0.05,2,2,ok,100,1,0.7,1,50,1\n"
    "0.1,1,0.1,0.05,2,3,ok,100,1,0.6,2,60,2\n"
    "0.1,1,0.2,0.05,2,1,Overflow,7,1,0.5,1,,\n"
    "0.1,1,0.2,0.05,2,2,Overflow,9,1,0.5,1,,\n"
    "0.1,1,0.2,0.05,2,3,Overflow,8,1,0.5,1,,\n"
    "0.2,1,0.1,0.05,2,1,ok,100,1,0.1,2,10,1\n"
    "0.2,1,0.1,0.05,2,2,ok,100,1,0.2,3,20,1\n"
    "0.2,1,0.1,0.05,2,3,ok,100,1,0.4,3,30,1\n"
    "0.2,1,0.2,0.05,2,1,ok,100,1,0.3,4,,\n"
    "0.2,1,0.2,0.05,2,2,ok,100,1,0.3,4,,\n"
    "0.2,1,0.2,0.05,2,3,ok,100,1,0.3,4,,\n"
    "0.3,1,0.1,0.05,2,1,ok,100,1,0.9,1,70,1\n"
    "0.3,1,0.1,0.05,2,2,ok,100,1,0.8,2,80,1\n"
    "0.3,1,0.1,0.05,2,3,Overflow,5,1,0.1,5,,\n"
    "0.3,1,0.2,0.05,2,1,ok,100,1,0.2,2,90,3\n"
    "0.3,1,0.2,0.05,2,2,ok,100,1,0.2,3,,\n"
    "0.3,1,0.2,0.05,2,3,ok,100,1,0.2,,100,3\n";

// What a point must be. `rows` counts the faulted runs and the empty cells too, and in a census it
// counts starts. `value` matters only in the state Value; the 0 beside a faulted or empty point is
// a filler.
struct ExpectedPoint {
    double x;
    double y;
    MapPoint::State state;
    double value;
    std::uint64_t rows;
};

// Compares points in order: by rising y, and by rising x within one y, whatever the order of the
// file's rows. A new table of expected points must be written in that order.
void ExpectPoints(const MapData& data, const std::vector<ExpectedPoint>& expected) {
    // The size check must end the helper before the loop indexes data.points. It ends only this
    // helper, so the calling test still goes on to its own checks.
    ASSERT_EQ(data.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MapPoint& point = data.points[i];
        const ExpectedPoint& e = expected[i];
        SCOPED_TRACE(testing::Message() << "point " << e.x << ", " << e.y);
        EXPECT_EQ(point.x, e.x);
        EXPECT_EQ(point.y, e.y);
        EXPECT_EQ(point.state, e.state);
        EXPECT_EQ(point.rows, e.rows);
        // A point without a value promises nothing about its `value` field, so the field is left
        // unread here.
        if (e.state == MapPoint::State::Value) {
            EXPECT_EQ(point.value, e.value);
        }
    }
}

constexpr auto kValue = MapPoint::State::Value;
constexpr auto kFaulted = MapPoint::State::Faulted;
constexpr auto kEmpty = MapPoint::State::Empty;

// Peaks are whole numbers, so with no reduction asked for the map takes the mode and is discrete.
// At (0.3, 0.1) the runs left are 1 and 2, a tie that goes to 1; at (0.3, 0.2) the empty cell has
// no vote, 2 and 3 tie, and 2 wins, yet the point still counts 3 rows.
TEST(MapData, WholeNumbersTakeTheModeOfTheRunsThatDidNotFault) {
    const MapData data = Read(kGridSweep, Request());
    EXPECT_TRUE(data.grid);
    EXPECT_TRUE(data.discrete);
    EXPECT_FALSE(data.log);
    EXPECT_EQ(data.reduction, Reduction::Mode);
    ExpectPoints(data, {{0.1, 0.1, kValue, 1, 3},
                        {0.2, 0.1, kValue, 3, 3},
                        {0.3, 0.1, kValue, 1, 3},  // the faulted run's 5 is left out
                        {0.1, 0.2, kFaulted, 0, 3},
                        {0.2, 0.2, kValue, 4, 3},
                        {0.3, 0.2, kValue, 2, 3}});
    // The two counts differ in kind. faultedPoints counts points where no run is left, here (0.1,
    // 0.2). The caption counts runs left out at points that still have a value, so it names the
    // one at (0.3, 0.1) and not the three of the faulted point.
    EXPECT_EQ(data.faultedPoints, 1u);
    EXPECT_EQ(MapCaption(data), "mode of 3 rows per point; 1 faulted run left out");
}

// A census: one row per class, standing for its starts. Classes that did not settle are runs
// like any other; a fault's class is its starts' faults.
//   k1 \ alpha   0.1                                  0.2
//   0.1          clusters 1 (3 starts), 2 (2)         3 (4 starts, not settled)
//   0.2          2 (1), a fault (4)                   a fault (5 starts)
const std::string kCensus =
    "k1,k2,alpha,beta,growth,attractor,starts,fraction,status,period,visible_period,clusters,"
    "first_seed,entropy\n"
    "0.1,1,0.1,0.05,2,1,3,0.6,ok,2,1,1,1,0.673\n"
    "0.1,1,0.1,0.05,2,2,2,0.4,ok,1,1,2,2,0.673\n"
    "0.1,1,0.2,0.05,2,3,4,1,not settled,,,3,1,0\n"
    "0.2,1,0.1,0.05,2,2,1,0.2,ok,4,2,2,3,0.5\n"
    "0.2,1,0.1,0.05,2,4,4,0.8,Overflow,,,9,1,0.5\n"
    "0.2,1,0.2,0.05,2,4,5,1,Overflow,,,9,1,0\n";

// The `starts` column is the weight of a row: at (0.1, 0.1) clusters 1 has 3 starts against 2, so
// 1 wins and the point has 5 rows. A status of "not settled" is no fault here, so the 3 clusters
// at (0.1, 0.2) count.
TEST(MapData, ACensusCountsEachClassByItsStarts) {
    const MapData clusters = Read(kCensus, Request("clusters"));
    EXPECT_EQ(clusters.reduction, Reduction::Mode);
    ExpectPoints(clusters, {{0.1, 0.1, kValue, 1, 5},
                            {0.2, 0.1, kValue, 2, 5},  // the faulted starts left out
                            {0.1, 0.2, kValue, 3, 4},
                            {0.2, 0.2, kFaulted, 0, 5}});
    EXPECT_EQ(clusters.faultedPoints, 1u);
    // The 4 are the faulted starts at (0.2, 0.1), which keeps a value from its one good start. The
    // 5 starts of the wholly faulted point are not among them.
    EXPECT_EQ(MapCaption(clusters), "mode of 4 to 5 starts per point; 4 faulted runs left out");
    // A lambda called on the spot, so that the request can be changed and still be passed as one
    // argument.
    const MapData mean = Read(kCensus, [] {
        MapRequest request = Request("period");
        request.reduction = Reduction::Mean;
        return request;
    }());
    // Period 2 with 3 starts and period 1 with 2 give 8 / 5 = 1.6; a mean over the two rows
    // without weights would give 1.5.
    EXPECT_EQ(mean.points[0].value, (2.0 * 3 + 1.0 * 2) / 5);
    EXPECT_EQ(mean.points[2].state, kEmpty);  // not settled: no period
    const MapData entropy = Read(kCensus, Request("entropy"));
    // Both classes of this point carry the same entropy, so the weighted median is that very
    // number and can be compared exactly.
    EXPECT_EQ(entropy.points[0].value, 0.673);

    std::string zero = kCensus;
    zero.replace(zero.find(",3,0.6,"), 7, ",0,0.6,");
    EXPECT_EQ(UsageMessage([&] { Read(zero, Request("clusters")); }),
              "s.csv line 2, starts: '0' is not a count of starts (a whole number from 1)");
    // The refusal adds up starts, 4 + 2 = 6, although the file has only two rows.
    EXPECT_EQ(UsageMessage([&] {
                  Read(
                      "k1,k2,alpha,beta,growth,attractor,starts,status,clusters\n"
                      "0.1,1,0.1,0.05,2,1,4,Overflow,1\n0.2,1,0.1,0.05,2,1,2,Overflow,1\n",
                      Request("clusters"));
              }),
              "s.csv: every run faulted (6 starts, none ok or not settled); nothing to map");
}

TEST(MapData, RealsTakeTheMedianAndEmptyCellsAreNoValue) {
    const MapData max = Read(kGridSweep, Request("max"));
    EXPECT_EQ(max.reduction, Reduction::Median);
    EXPECT_FALSE(max.discrete);
    EXPECT_EQ(max.points[0].value, 0.6);
    EXPECT_DOUBLE_EQ(max.points[2].value, 0.85);  // median of the two runs that did not fault

    const MapData settled = Read(kGridSweep, Request("settled"));
    EXPECT_EQ(settled.points[4].state, kEmpty);  // ran without settling
    // The settled cells of this point are empty as well, but a point whose runs all faulted is
    // Faulted rather than Empty.
    EXPECT_EQ(settled.points[3].state, kFaulted);
    // Step counts take the median too, not the mode (the smallest of all-distinct counts); the
    // empty cell is no value.
    EXPECT_EQ(settled.reduction, Reduction::Median);
    // The median of 90 and 100. Had the empty cell been read as 0, the middle of 0, 90 and 100
    // would have been 90.
    EXPECT_EQ(settled.points[5].value, 95.0);

    MapRequest mean = Request();
    mean.reduction = Reduction::Mean;
    const MapData means = Read(kGridSweep, mean);
    EXPECT_EQ(means.points[0].value, 4.0 / 3.0);
    // Whether a map is discrete depends on the reduced values and not on the column: the same
    // peaks are discrete under the mode.
    EXPECT_FALSE(means.discrete);  // 4/3 is not a whole number
}

TEST(MapData, AScatteredDesignIsNotAGridAndColumnsAreFoundByName) {
    // A design sweep: a leading point column, a spreadsheet's quotes and line ends.
    const std::string design =
        "point,k1,k2,alpha,beta,growth,seed,status,steps,sum,max,peaks\r\n"
        "1,0.15,1,0.52,0.05,2,1,ok,10,1,0.5,1\r\n"
        "2,0.42,1,0.11,0.05,2,1,\"Overflow, at step 3\",3,1,0.5,2\r\n"
        "3,0.88,1,0.37,0.05,2,1,ok,10,1,0.5,3\r\n";
    // The three points share no k1 and no alpha, so they fill 3 of the 9 places a grid would have.
    // The comma inside the quoted status must not split the cell, or the peaks of that row would
    // be looked up one cell too early.
    const MapData data = Read(design, Request());
    EXPECT_FALSE(data.grid);
    ExpectPoints(
        data,
        {{0.42, 0.11, kFaulted, 0, 1}, {0.88, 0.37, kValue, 3, 1}, {0.15, 0.52, kValue, 1, 1}});
    // With one row at each point nothing is reduced, so no reduction is named. The faulted run is
    // not mentioned either, as it has its point to itself.
    EXPECT_EQ(MapCaption(data), "1 row per point");
}

TEST(MapData, LogScaleAboveThreeDecadesOrWhenAsked) {
    // Two runs that differ in both k1 and alpha, so that both axes vary and only the two given
    // values decide the scale.
    const auto sweep = [](double a, double b) {
        return "k1,k2,alpha,beta,growth,status,max\n0.1,1,0.1,1,1,ok," + std::to_string(a) +
               "\n0.2,1,0.2,1,1,ok," + std::to_string(b) + "\n";
    };
    // 501 / 0.5 is 1002, just above three decades. The next line's 1000 is the limit itself and
    // stays linear.
    EXPECT_TRUE(Read(sweep(0.5, 501), Request("max")).log);
    EXPECT_FALSE(Read(sweep(0.5, 500), Request("max")).log);  // exactly three decades
    // A value below zero rules out a log scale that was not asked for, however far apart the sizes
    // are.
    EXPECT_FALSE(Read(sweep(-0.001, 10), Request("max")).log);
    const MapData forced = Read(sweep(2, 3), Request("max", true));
    EXPECT_TRUE(forced.log);
    EXPECT_FALSE(forced.discrete);  // a log scale is a colour bar, even for whole numbers
    EXPECT_EQ(MapCaption(forced), "1 row per point, log scale");
    // Without the option a 0 just keeps the scale linear. With it the user has asked for something
    // impossible, so the map is refused.
    EXPECT_EQ(UsageMessage([&] { Read(sweep(0, 3), Request("max", true)); }),
              "--log: the values of 'max' include 0, and a log scale needs values above 0");
}

// A run that faulted reports the state before its fault, which may have overflowed: its cells are
// not read. In a run that did not fault, inf and -inf are values at the ends of the scale.
TEST(MapData, FaultedRunsAreNotReadAndInfinitiesAreValues) {
    const std::string header = "k1,k2,alpha,beta,growth,seed,status,sum\n";
    // A 2 x 2 grid of one run each, the last point's value given by each case.
    const auto sweep = [&](const std::string& last, const std::string& lastStatus = "ok") {
        return header +
               "0.1,1,0.1,1,2,1,ok,1\n0.2,1,0.1,1,2,1,Overflow,inf\n0.1,1,0.2,1,2,1,ok,3\n" +
               "0.2,1,0.2,1,2,1," + lastStatus + "," + last + "\n";
    };
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        std::string csv;
        MapRequest request;
        // An empty list also decides how the loop below treats the case: it then expects a refusal
        // with captionOrMessage as the whole message.
        std::vector<ExpectedPoint> points;  // empty when refused
        std::string captionOrMessage;
        // Only one case expects a log scale: 1 and 1e300 have the median 5e299, which lies far
        // more than three decades above the other finite value, 3.
        bool log = false;
    } cases[] = {
        {sweep("2"),
         Request("sum"),
         {{0.1, 0.1, kValue, 1, 1},
          {0.2, 0.1, kFaulted, 0, 1},
          {0.1, 0.2, kValue, 3, 1},
          {0.2, 0.2, kValue, 2, 1}},
         "1 row per point"},
        {sweep("-inf", "Gleitkommaüberlauf"),
         Request("sum"),
         {{0.1, 0.1, kValue, 1, 1},
          {0.2, 0.1, kFaulted, 0, 1},
          {0.1, 0.2, kValue, 3, 1},
          {0.2, 0.2, kFaulted, 0, 1}},
         "1 row per point"},
        {sweep("garbage", "Overflow"),
         Request("sum"),
         {{0.1, 0.1, kValue, 1, 1},
          {0.2, 0.1, kFaulted, 0, 1},
          {0.1, 0.2, kValue, 3, 1},
          {0.2, 0.2, kFaulted, 0, 1}},
         "1 row per point"},
        // Drawn at the top of a scale that still spans 1 to 3, linear.
        {sweep("inf"),
         Request("sum"),
         {{0.1, 0.1, kValue, 1, 1},
          {0.2, 0.1, kFaulted, 0, 1},
          {0.1, 0.2, kValue, 3, 1},
          {0.2, 0.2, kValue, kInf, 1}},
         "1 row per point; 1 point holds inf"},
        {sweep("-inf"),
         Request("sum"),
         {{0.1, 0.1, kValue, 1, 1},
          {0.2, 0.1, kFaulted, 0, 1},
          {0.1, 0.2, kValue, 3, 1},
          {0.2, 0.2, kValue, -kInf, 1}},
         "1 row per point; 1 point holds -inf"},
        {sweep("+inf") + "0.1,1,0.1,1,2,2,ok,1e300\n",
         Request("sum"),
         {{0.1, 0.1, kValue, 5e299, 2},
          {0.2, 0.1, kFaulted, 0, 1},
          {0.1, 0.2, kValue, 3, 1},
          {0.2, 0.2, kValue, kInf, 1}},
         "median of 1 to 2 rows per point, log scale; 1 point holds inf",
         true},
        // inf and -inf at one point have no median: no value.
        {sweep("inf") + "0.2,1,0.2,1,2,2,ok,-inf\n0.1,1,0.2,1,2,2,ok,inf\n",
         Request("sum"),
         {{0.1, 0.1, kValue, 1, 1},
          {0.2, 0.1, kFaulted, 0, 1},
          {0.1, 0.2, kValue, kInf, 2},
          {0.2, 0.2, kEmpty, 0, 2}},
         "median of 1 to 2 rows per point; 1 point holds inf"},
        {header + "0.1,1,0.1,1,2,1,Overflow,inf\n0.2,1,0.2,1,2,1,Overflow,-inf\n",
         Request("sum"),
         {},
         "s.csv: every run faulted (2 rows, none with status ok); nothing to map"},
        {sweep("-inf"),
         Request("sum", true),
         {},
         "--log: the values of 'sum' include -inf, and a log scale needs values above 0"},
        {sweep("nan"), Request("sum"), {}, "s.csv line 5, sum: 'nan' is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        if (c.points.empty()) {
            EXPECT_EQ(UsageMessage([&] { Read(c.csv, c.request); }), c.captionOrMessage);
            continue;
        }
        // In the case with inf and -inf at one point, the neighbour holding 3 and inf still has a
        // median, (3 + inf) / 2 = inf, and so counts as a point that holds inf.
        const MapData data = Read(c.csv, c.request);
        ExpectPoints(data, c.points);
        EXPECT_EQ(MapCaption(data), c.captionOrMessage);
        EXPECT_EQ(data.log, c.log);
        // An infinite point rules out the discrete scale, even where the finite values are whole
        // numbers such as 1 and 3.
        EXPECT_FALSE(data.discrete && data.infinitePoints + data.negativeInfinitePoints > 0);
    }
}

// Some cases also fix the order of the checks. The file for `sum` has a single row, so neither
// axis varies, yet the missing column is reported first; likewise a short row or a bad k1 is
// reported before any complaint about an axis.
TEST(MapData, BadInputGetsOneLine) {
    const std::string header = "k1,k2,alpha,beta,growth,seed,status,peaks\n";
    const struct {
        std::string csv;
        MapRequest request;
        const char* message;
    } cases[] = {
        {"", Request(), "s.csv is empty, not a sweep"},
        {"step,p0,p1\n0,0.5,0.5\n", Request(),
         "s.csv is not a sweep: its header lacks k1, k2, alpha, beta, growth, status"},
        {header + "0.1,1,0.1,1,1,1,ok,2\n", Request("sum"), "--value: s.csv has no column 'sum'"},
        {header + "0.1,1,0.1,1,1,1,ok,2\n0.2,1,0.1,1,1,1,ok,2\n", Request(),
         "--y: alpha does not vary in s.csv (always 0.1)"},
        {header + "0.1,1,0.1,1,1,1,ok,2\n0.1,1,0.2,1,1,1,ok,2\n", Request(),
         "--x: k1 does not vary in s.csv (always 0.1)"},
        {header + "0.1,1,0.1,1,1,1,ok,2\n0.2,1,0.2,1,1,1,ok,2\n", Request("status"),
         "--value: column 'status' of s.csv has no numbers"},
        {header + "0.1,1,0.1,1,1,1,ok,\n0.2,1,0.2,1,1,1,ok,\n", Request(),
         "--value: column 'peaks' of s.csv has no numbers"},
        {header + "0.1,1,0.1,1,1,1,ok,2\n0.2,1,0.2,1,1,1,ok,many\n", Request(),
         "s.csv line 3, peaks: 'many' is not a number"},
        {header + "0.1,1,0.1,1,1,1,ok\n", Request(), "s.csv line 2 has 7 cells, the header 8"},
        {header + "0.1,1,0.1,1,1,1,ok,2\nx,1,0.2,1,1,1,ok,2\n", Request(),
         "s.csv line 3, k1: 'x' is not a number"},
    };
    // The whole message is compared. A text in a column without a single number is blamed on the
    // column, as for 'status', while 'many' among numbers is blamed on its line.
    for (const auto& c : cases) {
        EXPECT_EQ(UsageMessage([&] { Read(c.csv, c.request); }), c.message) << c.csv;
    }

    // CheckMapAxes needs only the request, so wrong axes are found without reading a file.
    MapRequest same = Request();
    same.y = "k1";
    EXPECT_EQ(UsageMessage([&] { CheckMapAxes(same); }),
              "--y: 'k1' is also --x; a map needs two parameters");
    MapRequest unknown = Request();
    // `seed` is a column of a sweep, but only the five parameters can be axes.
    unknown.x = "seed";
    EXPECT_EQ(UsageMessage([&] { CheckMapAxes(unknown); }),
              "--x: 'seed' is not a parameter (k1, k2, alpha, beta or growth)");
}

}  // namespace
}  // namespace orlimar

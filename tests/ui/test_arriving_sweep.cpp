// A sweep's rows read as its regime map while they arrive: the lattice is whole from the first
// row, its points blank until their rows are there, and once every row has arrived the map is
// the one orlimar-sim map reads from the finished file.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "files/csv_format.h"
#include "readback/map_data.h"
#include "store/input_text.h"
#include "ui/arriving_sweep.h"

namespace orlimar {
namespace {

// k1 0.1, 0.2, 0.3 by alpha 0.3, 0.4, seeds 1 and 2: 12 rows in grid order.
SweepSettings Lattice() {
    SweepSettings settings;
    settings.Axis(&ModelParams::K1) = {0.1, 0.2, 0.3};
    settings.Axis(&ModelParams::Alpha) = {0.3, 0.4};
    settings.seeds = {1, 2};
    settings.steps = 600;
    return settings;
}

// Alpha 0.3, 0.4 by growth 2 and 10, where every run faults in its first step: rows in the order
// of the points, alpha outermost.
SweepSettings Faulting() {
    SweepSettings settings;
    settings.Axis(&ModelParams::K1) = {0.5};
    settings.Axis(&ModelParams::Alpha) = {0.3, 0.4};
    settings.Axis(&ModelParams::Growth) = {2.0, 10.0};
    settings.seeds = {2, 2};
    settings.steps = 1000;
    return settings;
}

std::vector<std::string> CsvLines(const SweepSettings& settings) {
    std::ostringstream csv;
    const std::atomic<bool> stop{false};
    WriteSweepCsv(settings, csv, stop, {});
    std::vector<std::string> lines;
    std::istringstream in(csv.str());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

MapData FileMap(const std::vector<std::string>& lines, const MapRequest& request) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    std::istringstream in(text);
    return ReadSweepMap(in, "sweep.csv", request);
}

ArrivingSweep Arriving(const SweepSettings& settings, const std::vector<std::string>& lines,
                       const std::string& value = "clusters") {
    return ArrivingSweep("sweep.csv", lines.front(), settings.axes, lines.size() - 1, value);
}

auto PointFields(const MapPoint& point) {
    return std::tuple(point.x, point.y, point.state, point.value, point.rows, point.faultedRows);
}

void ExpectSameMap(const MapData& arrived, const MapData& file) {
    ASSERT_EQ(arrived.points.size(), file.points.size());
    for (std::size_t i = 0; i < file.points.size(); ++i) {
        EXPECT_EQ(PointFields(arrived.points[i]), PointFields(file.points[i])) << "point " << i;
    }
    EXPECT_EQ(std::tuple(arrived.reduction, arrived.grid, arrived.discrete, arrived.log,
                         arrived.minRows, arrived.maxRows, arrived.faultedPoints),
              std::tuple(file.reduction, file.grid, file.discrete, file.log, file.minRows,
                         file.maxRows, file.faultedPoints));
    EXPECT_EQ(MapCaption(arrived), MapCaption(file));
}

MapRequest Request(const char* x, const char* y, const char* value) {
    MapRequest request;
    request.x = x;
    request.y = y;
    request.value = value;
    return request;
}

// However the rows arrive, all of them make the file's map, for any two swept axes and value.
TEST(ArrivingSweep, EveryRowArrivedIsTheFinishedFilesMap) {
    for (const auto& [settings, x] :
         {std::pair{Lattice(), "k1"}, std::pair{Faulting(), "growth"}}) {
        const std::vector<std::string> lines = CsvLines(settings);
        for (const MapRequest& request :
             {Request(x, "alpha", "clusters"), Request("alpha", x, "max"),
              Request(x, "alpha", "peaks"), Request("alpha", x, "p3")}) {
            SCOPED_TRACE(request.x + " by " + request.y + ": " + request.value);
            ArrivingSweep oneByOne = Arriving(settings, lines, request.value);
            ArrivingSweep inTwoBatches = Arriving(settings, lines, request.value);
            for (std::size_t row = 1; row < lines.size(); ++row) {
                oneByOne.Add({lines[row]});
            }
            inTwoBatches.Add({lines.begin() + 1, lines.begin() + 4});
            inTwoBatches.Add({lines.begin() + 4, lines.end()});
            ASSERT_TRUE(oneByOne.Complete());
            ExpectSameMap(oneByOne.Map(request), FileMap(lines, request));
            ExpectSameMap(inTwoBatches.Map(request), FileMap(lines, request));
        }
    }
}

// On the way: the whole lattice, the points reached as the rows so far make them, the others
// blank -- a faulted point too, as soon as its rows are there.
TEST(ArrivingSweep, PointsNotReachedYetAreBlankOnTheWholeLattice) {
    const SweepSettings settings = Faulting();
    const std::vector<std::string> lines = CsvLines(settings);
    const MapRequest request = Request("growth", "alpha", "clusters");
    const MapData file = FileMap(lines, request);
    ASSERT_EQ(file.points.size(), 4u);
    ASSERT_EQ(file.faultedPoints, 2u);  // growth 10

    // Points are ordered by alpha, then growth, as the rows are: row r is point r - 1.
    ArrivingSweep sweep = Arriving(settings, lines);
    for (std::size_t arrived = 0; arrived <= 3; ++arrived) {
        SCOPED_TRACE(std::to_string(arrived) + " rows");
        if (arrived > 0) {
            sweep.Add({lines[arrived]});
        }
        const MapData map = sweep.Map(request);
        EXPECT_TRUE(map.grid);
        ASSERT_EQ(map.points.size(), file.points.size());
        for (std::size_t i = 0; i < map.points.size(); ++i) {
            EXPECT_EQ(std::tuple(map.points[i].x, map.points[i].y),
                      std::tuple(file.points[i].x, file.points[i].y));
            EXPECT_EQ(map.points[i].state,
                      i < arrived ? file.points[i].state : MapPoint::State::Empty)
                << "point " << i;
            EXPECT_EQ(map.points[i].value, i < arrived ? file.points[i].value : 0.0);
        }
    }
}

// What the finished file will not map either is said on the way too; a row that is not one of
// the sweep's is refused, and a value column it does not keep is not mapped.
TEST(ArrivingSweep, WhatTheFileCannotMapIsSaidAndAStrangeRowRefused) {
    const SweepSettings settings = Lattice();
    const std::vector<std::string> lines = CsvLines(settings);
    ArrivingSweep sweep = Arriving(settings, lines);
    sweep.Add({lines[1]});
    const auto message = [&](const MapRequest& request) {
        try {
            ArrivingSweep other = Arriving(settings, lines, request.value);
            other.Add({lines[1]});
            other.Map(request);
        } catch (const UsageError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(Request("k1", "k2", "clusters")),
              "--y: k2 does not vary in sweep.csv (always 1)");
    EXPECT_EQ(message(Request("k1", "k1", "clusters")),
              "--y: 'k1' is also --x; a map needs two parameters");
    EXPECT_EQ(message(Request("k1", "alpha", "nothing")),
              "--value: sweep.csv has no column 'nothing'");
    std::string strange = lines[2];
    strange.replace(0, strange.find(','), "x");
    EXPECT_THROW(sweep.Map(Request("k1", "alpha", "peaks")), std::logic_error);  // not kept
    EXPECT_THROW(sweep.Add({"0.1,1"}), UsageError);
    EXPECT_THROW(sweep.Add({strange}), UsageError);
    EXPECT_EQ(sweep.Arrived(), 1u);
}

}  // namespace
}  // namespace orlimar

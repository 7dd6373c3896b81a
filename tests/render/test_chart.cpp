// The chart model, its renderer's layout and the plotting rule; runs with a QGuiApplication only.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include "model/correct_maths.h"
#include "model/fp_fault.h"
#include "model/ring_model.h"
#include "render/chart.h"

namespace orlimar {
namespace {

// Compares the whole QRgb, alpha included. qRgb sets alpha to 255, so a pixel passes only when it
// is opaque and exactly black; an antialiased grey fails.
bool IsBlack(const QImage& image, int x, int y) {
    return image.pixel(x, y) == qRgb(0, 0, 0);
}
bool IsWhite(const QImage& image, int x, int y) {
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// The window's configuration: x 0..25 onto columns 50..349, y -30..5 onto rows 280..20.
class ChartPixels : public ::testing::Test {
  protected:
    // The ranges give 299 / 25 = 11.96 columns per x unit and 260 / 35 = 7.43 rows per y unit,
    // with y growing upwards. So x = 1 lands at 50 + 11.96, column 62, and y = 0 at 20 + 5 * 7.43,
    // row 57. The pixel numbers in the tests below come from this mapping and change with it.
    ChartPixels() {
        chart.SetRange(1, ChartAxis::X, 0.0, 25.0);
        chart.SetRange(1, ChartAxis::Y, -30.0, 5.0);
    }
    void Line(double x1, double y1, double x2, double y2) {
        chart.MoveTo(x1, y1);
        chart.LineTo(x2, y2);
    }
    ChartModel chart;
};

TEST_F(ChartPixels, EmptyChartHasFrameTicksAndSurround) {
    const QImage image = ChartPicture(chart).Image();
    ASSERT_EQ(image.size(), QSize(ChartWidth, ChartHeight));
    // The four corners of the frame, then one pixel each inside its top and right edges. The white
    // checks that follow start one pixel in from the corners, so they also hold the frame to a
    // width of one pixel.
    for (auto [x, y] :
         {std::pair{50, 20}, {349, 20}, {50, 280}, {349, 280}, {200, 20}, {349, 150}}) {
        EXPECT_TRUE(IsBlack(image, x, y)) << x << "," << y;
    }
    EXPECT_TRUE(IsWhite(image, 51, 21));
    EXPECT_TRUE(IsWhite(image, 348, 279));
    EXPECT_TRUE(IsWhite(image, 200, 150));
    // The area around the plot takes the application palette's window colour, so the expected
    // value is read from the palette rather than fixed here.
    const QRgb surround = QGuiApplication::palette().color(QPalette::Window).rgb();
    EXPECT_EQ(image.pixel(360, 150), surround);
    EXPECT_EQ(image.pixel(20, 300), surround);

    // x: major tick at 0 (7 px), minor tick at 1 (4 px), both below the axis
    for (int y = 281; y <= 287; ++y) {
        EXPECT_TRUE(IsBlack(image, 50, y)) << y;
    }
    // The row just past the tick must not be black, which pins the length from both sides: 281 to
    // 287 is exactly 7 pixels.
    EXPECT_FALSE(IsBlack(image, 50, 288));
    for (int y = 281; y <= 284; ++y) {
        EXPECT_TRUE(IsBlack(image, 62, y)) << y;
    }
    EXPECT_FALSE(IsBlack(image, 62, 285));
    // y: major tick at 0 (row 57, 6 px), minor tick at -2 (row 72, 4 px), left of the axis
    for (int x = 44; x <= 49; ++x) {
        EXPECT_TRUE(IsBlack(image, x, 57)) << x;
    }
    EXPECT_FALSE(IsBlack(image, 43, 57));
    for (int x = 46; x <= 49; ++x) {
        EXPECT_TRUE(IsBlack(image, x, 72)) << x;
    }
    EXPECT_FALSE(IsBlack(image, 45, 72));
}

TEST_F(ChartPixels, CaptionEndsAtTheDataAreasLastColumn) {
    const QImage image = ChartPicture(chart).Image();
    // Starting from -1 makes the test fail when no caption is drawn at all, since the right edge
    // would never be reached.
    int right = -1;
    int top = ChartDataTop;
    for (int y = 0; y < ChartDataTop; ++y) {
        for (int x = 0; x < ChartWidth; ++x) {
            // Text may be smoothed, so a pixel counts as caption once it is darker than mid-grey
            // instead of having to be pure black.
            if (qGray(image.pixel(x, y)) < 128) {
                right = std::max(right, x);
                top = std::min(top, y);
            }
        }
    }
    EXPECT_EQ(right, ChartDataRight);
    EXPECT_GE(top, 4);
}

TEST_F(ChartPixels, APointLandsOnItsPixel) {
    // A line of zero length must still draw its one pixel. The position is rounded to the nearest,
    // 109.8 to column 110 and 57.14 to row 57, and the four neighbours stay white.
    Line(5.0, 0.0, 5.0, 0.0);        // (109.8, 57.14)
    Line(10.0, -10.0, 20.0, -10.0);  // row 131.43, columns 169.6 .. 289.2
    const QImage image = ChartPicture(chart).Image();
    EXPECT_TRUE(IsBlack(image, 110, 57));
    for (auto [x, y] : {std::pair{109, 57}, {111, 57}, {110, 56}, {110, 58}}) {
        EXPECT_TRUE(IsWhite(image, x, y)) << x << "," << y;
    }
    EXPECT_TRUE(IsBlack(image, 170, 131));
    EXPECT_TRUE(IsBlack(image, 289, 131));
    EXPECT_TRUE(IsWhite(image, 169, 131));
    EXPECT_TRUE(IsWhite(image, 290, 131));
    EXPECT_TRUE(IsWhite(image, 230, 130));
    EXPECT_TRUE(IsWhite(image, 230, 132));
}

TEST_F(ChartPixels, LinesAreCutAtTheDataArea) {
    Line(1.0, -20.0, 1.0, 100.0);    // column 62, out at the top
    Line(5.0, -5.0, -100.0, -5.0);   // row 94, out at the left
    Line(21.5, -5.0, 21.5, -100.0);  // column 307, out at the bottom
    Line(30.0, -10.0, 40.0, -10.0);  // wholly right of the area
    const QImage image = ChartPicture(chart).Image();
    // Stops at row 21 because row 20 belongs to the frame, which is black with or without the
    // line.
    for (int y = 21; y <= 205; ++y) {  // from row 205.7 up to the frame
        EXPECT_TRUE(IsBlack(image, 62, y)) << y;
    }
    for (int y = 0; y < 20; ++y) {
        EXPECT_FALSE(IsBlack(image, 62, y)) << y;
    }
    EXPECT_TRUE(IsBlack(image, 51, 94));
    for (int x = 0; x < 50; ++x) {
        EXPECT_FALSE(IsBlack(image, x, 94)) << x;
    }
    EXPECT_TRUE(IsBlack(image, 307, 279));
    // Rows start below the frame's row 280.
    for (int y = 281; y < ChartHeight; ++y) {
        EXPECT_FALSE(IsBlack(image, 307, y)) << y;
    }
    // Row 131 is where y = -10 falls, so this covers the line from x = 30 to 40, which has no part
    // inside the range.
    for (int x = 350; x < ChartWidth; ++x) {
        EXPECT_FALSE(IsBlack(image, x, 131)) << x;
    }
}

TEST_F(ChartPixels, ElementsKeepDataCoordinatesAndColour) {
    chart.SetDataColor(Qt::red);
    Line(5.0, 0.0, 5.0, 0.0);
    // Elements are stored in data coordinates and mapped when the picture is made. Doubling the x
    // range after the line was added halves its distance from the axis, from 59.8 to 29.9 columns,
    // and the old pixel turns white.
    chart.SetRange(1, ChartAxis::X, 0.0, 50.0);  // re-maps what is already there: 79.9
    QImage image = ChartPicture(chart).Image();
    EXPECT_EQ(image.pixel(80, 57), qRgb(255, 0, 0));
    EXPECT_TRUE(IsWhite(image, 110, 57));

    // Each layer has its own ranges. With layer 1's y range of -30 to 5 a point at y = 50 would be
    // cut off, so the black pixel shows that layer 2's ranges were used.
    chart.SetRange(2, ChartAxis::X, 0.0, 100.0);
    chart.SetRange(2, ChartAxis::Y, 0.0, 100.0);
    chart.SelectLayer(2);
    chart.SetDataColor(Qt::black);
    Line(50.0, 50.0, 50.0, 50.0);  // layer 2: (199.5, 150)
    image = ChartPicture(chart).Image();
    EXPECT_TRUE(IsBlack(image, 200, 150));
    // Layers are numbered from 1, and both ends are checked: 3 is refused by SelectLayer and 0 by
    // SetRange.
    EXPECT_THROW(chart.SelectLayer(3), std::out_of_range);
    EXPECT_THROW(chart.SetRange(0, ChartAxis::X, 0.0, 1.0), std::out_of_range);
}

TEST(ChartModel, OnlyClearAndRenderNotify) {
    ChartModel chart;
    int notified = 0;
    // The handler runs inside the call that triggers it, so the counter can be read directly
    // afterwards without an event loop.
    chart.SetChangeHandler([&notified] { ++notified; });
    chart.SelectLayer(1);
    chart.SetDataColor(Qt::black);
    chart.MoveTo(0.0, 0.0);
    chart.LineTo(1.0, 1.0);
    chart.SetRange(1, ChartAxis::X, 0.0, 2.0);
    EXPECT_EQ(notified, 0);
    chart.Render();
    EXPECT_EQ(notified, 1);
    chart.Clear();
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(chart.Elements().empty());
}

// The plotting rule over a ring whose shares tell the cells apart: cell i holds (i + 1) / 300.
class Plotting : public ::testing::Test {
  protected:
    Plotting() {
        for (int i = 0; i < CellCount; ++i) {
            // The 24 shares add up to 1, as 1 + 2 + ... + 24 = 300. They are all different and
            // above zero, so a curve that reads the wrong cell shows a wrong y and no logarithm
            // faults.
            populations[static_cast<std::size_t>(i)] = (i + 1) / 300.0;
        }
        schedule.Restart();
        // Counts every change notification, and adding elements sends none, so in these tests it
        // counts the renders.
        chart.SetChangeHandler([this] { ++renders; });
    }
    double& Cell(int i) { return populations[static_cast<std::size_t>(i)]; }

    PopulationArray populations{};
    ChartModel chart;
    RunSchedule schedule;
    int renders = 0;
};

TEST_F(Plotting, ACurveRunsFromCell23ThroughAllCells) {
    PlotPopulation(chart, populations, schedule);
    const auto& elements = chart.Elements();
    ASSERT_EQ(elements.size(), 25U);
    EXPECT_EQ(elements[0].Type, ChartElement::Kind::MoveTo);
    EXPECT_EQ(elements[0].X, 0.0);
    // The ring is closed, so the curve starts at x = 0 with the last cell and reaches the same
    // cell again at x = 24. The comparison is exact: the plotting code has to get the same double
    // as cr::Log10 does here.
    EXPECT_EQ(elements[0].Y, cr::Log10(100.0 * Cell(23)));
    for (int i = 0; i < CellCount; ++i) {
        const ChartElement& e = elements[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(e.Type, ChartElement::Kind::LineTo);
        EXPECT_EQ(e.X, i + 1.0);
        EXPECT_EQ(e.Y, cr::Log10(100.0 * Cell(i))) << i;
        EXPECT_EQ(e.Layer, 1);
        EXPECT_EQ(e.Color, QColor(Qt::black));
    }
    EXPECT_EQ(schedule.PlottedItems, 25);
    EXPECT_TRUE(schedule.PlotEnabled);
    EXPECT_EQ(renders, 1);
}

TEST_F(Plotting, TheThirtyNinthCurveIsTheLast) {
    // Each curve adds 25 elements, so 38 curves make 950, still below the limit of 970. The 39th
    // crosses it, is drawn to its end and rendered, and only then is plotting switched off at 975.
    for (int curve = 1; curve <= 38; ++curve) {
        PlotPopulation(chart, populations, schedule);
    }
    EXPECT_EQ(schedule.PlottedItems, 950);
    EXPECT_TRUE(schedule.PlotEnabled);
    PlotPopulation(chart, populations, schedule);
    EXPECT_EQ(schedule.PlottedItems, 975);
    EXPECT_FALSE(schedule.PlotEnabled);
    EXPECT_EQ(chart.Elements().size(), 975U);
    EXPECT_EQ(renders, 39);
}

struct PlotFault {
    int cell;
    double population;
    FpFaultKind kind;
    int elementsBefore;  // elements added before the faulting one
};

class PlottingFault : public Plotting, public ::testing::WithParamInterface<PlotFault> {};

TEST_P(PlottingFault, KeepsWhatWasAddedAndNeitherDisablesNorRenders) {
    const PlotFault& c = GetParam();
    Cell(c.cell) = c.population;
    // A complete curve would end at 993 and switch plotting off. With a fault at cell 5 the count
    // stops at 974, already past 970, yet plotting stays enabled: the limit is checked only after
    // a whole curve.
    schedule.PlottedItems = 968;  // the fault's curve would pass 970
    try {
        PlotPopulation(chart, populations, schedule);
        FAIL() << "no fault";
    } catch (const FloatingPointFault& fault) {
        EXPECT_EQ(fault.Kind(), c.kind);
    }
    EXPECT_EQ(chart.Elements().size(), static_cast<std::size_t>(c.elementsBefore));
    // The count goes up with each element and not once per curve, so it stays in step with the
    // chart when a fault cuts the curve short.
    EXPECT_EQ(schedule.PlottedItems, 968 + c.elementsBefore);
    EXPECT_TRUE(schedule.PlotEnabled);
    EXPECT_EQ(renders, 0);
}

// A zero share, of either sign, faults as a division by zero and a negative one as an invalid
// operation. Cell 23 is read first, for the MoveTo, so nothing is added before its fault. Cell 22
// comes after the MoveTo and cells 0 to 21, which makes 23 elements.
INSTANTIATE_TEST_SUITE_P(Faults, PlottingFault,
                         ::testing::Values(PlotFault{5, 0.0, FpFaultKind::DivisionByZero, 6},
                                           PlotFault{5, -1e-3, FpFaultKind::InvalidOperation, 6},
                                           PlotFault{23, 0.0, FpFaultKind::DivisionByZero, 0},
                                           PlotFault{22, -0.0, FpFaultKind::DivisionByZero, 23}));

TEST_F(Plotting, HugePopulationsStillHaveALogarithm) {
    Cell(0) = 1e307;  // 100 x 1e307 is beyond a double
    PlotPopulation(chart, populations, schedule);
    // Element 0 is the MoveTo for cell 23, so cell 0 is element 1. Its logarithm is 2 + 307 = 309,
    // although the product itself would overflow to infinity.
    EXPECT_DOUBLE_EQ(chart.Elements()[1].Y, 309.0);
}

TEST_F(Plotting, CountWrapsAroundWithoutDisabling) {
    // The first element takes the count from INT_MAX to INT_MIN and the other 24 raise it to
    // INT_MIN + 24. That is far below 970, so plotting stays enabled.
    schedule.PlottedItems = INT_MAX;
    PlotPopulation(chart, populations, schedule);
    EXPECT_EQ(schedule.PlottedItems, INT_MIN + 24);
    EXPECT_TRUE(schedule.PlotEnabled);
}

}  // namespace
}  // namespace orlimar

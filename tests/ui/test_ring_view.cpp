// The ring image: the discs' exact pixels, their gray levels, and what reaches the screen.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/ring_view.h"

namespace orlimar {
namespace {

constexpr QRgb kOutline = qRgb(128, 128, 128);
constexpr QRgb kWhite = qRgb(255, 255, 255);

Cell CellAt(int x, int y, std::int32_t color) {
    Cell cell(x, y, 8);
    cell.Color = color;
    return cell;
}

// The smallest rectangle holding every pixel that is not white.
QRect PaintedArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kWhite) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

TEST(RingView, StartsWhiteAt404Square) {
    RingView view;
    EXPECT_EQ(view.Image().size(), QSize(404, 404));
    EXPECT_EQ(view.size(), QSize(404, 404));
    EXPECT_TRUE(PaintedArea(view.Image()).isNull());
}

TEST(RingView, ADiscCoversExactlySixteenBySixteenPixels) {
    RingView view;
    view.PaintCells(std::vector{CellAt(100, 60, 0)});
    const QImage& image = view.Image();
    EXPECT_EQ(PaintedArea(image), QRect(92, 52, 16, 16));
    // the outline is gray 128 on all four sides, the inside the fill
    EXPECT_EQ(image.pixel(92, 60), kOutline);
    EXPECT_EQ(image.pixel(107, 60), kOutline);
    EXPECT_EQ(image.pixel(100, 52), kOutline);
    EXPECT_EQ(image.pixel(100, 67), kOutline);
    EXPECT_EQ(image.pixel(100, 60), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(93, 60), qRgb(0, 0, 0));
    // symmetric about the box's middle: the disc is not shifted by a pixel
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(image.pixel(92 + d, 60), image.pixel(107 - d, 60)) << d;
        EXPECT_EQ(image.pixel(100, 52 + d), image.pixel(100, 67 - d)) << d;
    }
}

TEST(RingView, FillIsTheLowByteOfTheColourValue) {
    const std::pair<std::int32_t, int> cases[] = {
        {0, 0}, {255, 255}, {256, 0}, {300, 44}, {382, 126}, {6120, 232}, {-1, 255}, {-56, 200},
    };
    for (auto [color, gray] : cases) {
        RingView view;
        view.PaintCells(std::vector{CellAt(200, 300, color)});
        EXPECT_EQ(view.Image().pixel(200, 300), qRgb(gray, gray, gray)) << color;
    }
}

TEST(RingView, RepaintingFollowsEveryChangeOfGray) {
    RingView view;
    std::vector<Cell> cells = {CellAt(50, 50, 10), CellAt(100, 50, 20)};
    for (std::int32_t color : {100, 356, 200, 100}) {
        cells[0].Color = color;
        view.PaintCells(cells);
        EXPECT_EQ(view.Image().pixel(50, 50), qRgb(color & 255, color & 255, color & 255));
        EXPECT_EQ(view.Image().pixel(100, 50), qRgb(20, 20, 20));
    }
}

TEST(RingView, ScreenGetsOnlyWhatChanged) {
    RingView view;
    std::vector<Cell> cells = {CellAt(50, 50, 10)};
    EXPECT_FALSE(view.HasChanges());
    view.PaintCells(cells);
    EXPECT_TRUE(view.HasChanges());
    view.ShowChanges();
    EXPECT_FALSE(view.HasChanges());
    view.PaintCells(cells);  // the same picture again
    EXPECT_FALSE(view.HasChanges());
    cells[0].Color = 11;
    view.PaintCells(cells);
    EXPECT_TRUE(view.HasChanges());
}

}  // namespace
}  // namespace orlimar

// The regime map's picture: every cell or marker in the colour of its value, the legend's entries,
// hatching of faulted points, and SVG drawn like PNG.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <limits>
#include <set>

#include "render/regime_map.h"

namespace orlimar {
namespace {

using State = RegimeMapPoint::State;

QPoint Centre(const QRectF& area) {
    // Rounds to the nearest whole pixel, so two centres that are compared with each other can each
    // be off by half a pixel.
    return area.center().toPoint();
}

// A 3 x 2 grid of whole numbers with one faulted and one empty point; uneven parameter steps,
// which a grid still draws as even cells.
RegimeMap GridMap() {
    RegimeMap map;
    map.Title = QStringLiteral("peaks over k1 and alpha");
    map.Caption = QStringLiteral("mode of 2 rows per point");
    map.XName = QStringLiteral("k1");
    map.YName = QStringLiteral("alpha");
    map.ValueName = QStringLiteral("peaks");
    // Points go from left to right and then upwards, so index 0 is the lower left cell and index 5
    // the upper right one. The faulted and empty points carry the value 0, which must appear
    // neither as a colour nor in the legend. The values come as 1, 3, 1, 2 so that the legend has
    // to sort them and list 1 once.
    map.Points = {{0.1, 0.1, 1, State::Value}, {0.2, 0.1, 3, State::Value},
                  {0.5, 0.1, 1, State::Value}, {0.1, 0.3, 0, State::Faulted},
                  {0.2, 0.3, 2, State::Value}, {0.5, 0.3, 0, State::Empty}};
    return map;
}

// Colours of the pixels inside `area`, its outermost pixel left out.
std::set<QRgb> ColoursIn(const QImage& image, const QRectF& area) {
    std::set<QRgb> colours;
    // An area's edges can be fractional, and the border pixel may belong to a neighbour or an
    // outline. Without it a solid area gives a set of exactly one colour. An area two pixels wide
    // or less gives an empty set.
    const QRect inner = area.toRect().adjusted(1, 1, -1, -1);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            // The alpha byte is masked off, so expected colours must go through Rgb() to compare
            // equal.
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
        }
    }
    return colours;
}

// What an XML parser reads from an SVG: the <title> and every <text>; a parse error fails the
// test.
std::vector<QString> SvgTexts(const QByteArray& svg) {
    std::vector<QString> texts;
    QXmlStreamReader reader(svg);
    // Ends on a parse error, which readNext reports as Invalid, or at the end of the document.
    while (reader.readNext() != QXmlStreamReader::Invalid && !reader.atEnd()) {
        if (reader.isStartElement() &&
            (reader.name() == QLatin1String("title") || reader.name() == QLatin1String("text"))) {
            // Text may sit in child elements of <text>, and IncludeChildElements joins it in; by
            // default the reader would raise an error at a child element.
            texts.push_back(reader.readElementText(QXmlStreamReader::IncludeChildElements));
        }
    }
    // The check does not stop the helper: a broken SVG fails the test, and the texts read up to
    // that point are still returned.
    EXPECT_FALSE(reader.hasError())
        << reader.errorString().toStdString() << " at line " << reader.lineNumber();
    return texts;
}

QRgb Rgb(const QColor& colour) {
    return colour.rgb() & 0xFFFFFF;
}

TEST(RegimeMap, GridCellsTileThePlotInTheColourOfTheirValue) {
    const RegimeMap map = GridMap();
    const QImage image = RegimeMapPicture(map).Image();
    ASSERT_EQ(image.size(), QSize(800, 600));

    const QRect plot = RegimeMapPlotArea(map.Size);
    const QRectF lowerLeft = RegimeMapPointArea(map, 0);
    const QRectF upperRight = RegimeMapPointArea(map, 5);
    EXPECT_EQ(lowerLeft.left(), plot.left());
    // QRect's bottom() and right() give the last pixel inside, one less than top + height or left
    // + width. The cells are QRectF, whose edges are the true borders, so the plot's far edges are
    // computed from its size.
    EXPECT_EQ(lowerLeft.bottom(), plot.top() + plot.height());
    EXPECT_EQ(upperRight.right(), plot.left() + plot.width());
    EXPECT_EQ(upperRight.top(), plot.top());
    // Even columns although k1 steps by 0.1 and then by 0.3.
    EXPECT_NEAR(RegimeMapPointArea(map, 1).width(), RegimeMapPointArea(map, 2).width(), 1.0);

    std::set<QRgb> valueColours;
    for (std::size_t i = 0; i < map.Points.size(); ++i) {
        const RegimeMapPoint& point = map.Points[i];
        const std::set<QRgb> inside = ColoursIn(image, RegimeMapPointArea(map, i));
        SCOPED_TRACE(testing::Message() << "point " << point.X << ", " << point.Y);
        if (point.PointState == State::Value) {
            // Comparing the whole set, not one pixel, means the cell must be filled evenly, with
            // no grid line or smoothing inside it.
            EXPECT_EQ(inside, std::set<QRgb>{Rgb(RegimeMapColor(map, point.Value))});
            valueColours.insert(Rgb(RegimeMapColor(map, point.Value)));
        } else if (point.PointState == State::Faulted) {
            // Both colours and nothing else: the hatch lines are drawn without antialiasing in the
            // image, since blended pixels would add further colours to the set.
            EXPECT_EQ(inside, (std::set<QRgb>{Rgb(MapFaultedFill), Rgb(MapFaultedHatch)}));
        } else {
            EXPECT_EQ(inside, std::set<QRgb>{Rgb(Qt::white)});
        }
    }
    // Collected over the cells above, so this proves that different values can be told apart,
    // while the two checks after it keep faulted and empty points from looking like a value.
    EXPECT_EQ(valueColours.size(), 3u);  // 1, 2 and 3 apart; the two 1s alike
    EXPECT_EQ(valueColours.count(Rgb(MapFaultedFill)), 0u);
    EXPECT_EQ(valueColours.count(Rgb(Qt::white)), 0u);
}

TEST(RegimeMap, LegendListsEachValueThenTheFaultedAndEmptyPoints) {
    const RegimeMap map = GridMap();
    const QImage image = RegimeMapPicture(map).Image();
    const std::vector<RegimeMapLegendEntry> legend = RegimeMapLegend(map);
    // Values come in increasing order, each once however many points have it. The entries for
    // faulted and empty points follow, with the number of such points in brackets.
    const QStringList expected{"1", "2", "3", "faulted (1)", "no value (1)"};
    ASSERT_EQ(legend.size(), static_cast<std::size_t>(expected.size()));
    const QRect plot = RegimeMapPlotArea(map.Size);
    for (std::size_t i = 0; i < legend.size(); ++i) {
        const RegimeMapLegendEntry& entry = legend[i];
        EXPECT_EQ(entry.Label, expected[static_cast<int>(i)]);
        EXPECT_GT(entry.Swatch.left(), plot.right());
        EXPECT_LE(entry.Swatch.right(), map.Size.width());
        // Entries run downwards without touching, so no swatch can cover part of the one before
        // it.
        if (i > 0) {
            EXPECT_GT(entry.Swatch.top(), legend[i - 1].Swatch.bottom());
        }
        if (entry.Kind == State::Value) {
            // The value is read back from the label, "2" giving 2.0, which ties the text of an
            // entry to the colour beside it.
            EXPECT_EQ(ColoursIn(image, entry.Swatch),
                      std::set<QRgb>{Rgb(RegimeMapColor(map, entry.Label.toDouble()))});
        }
    }
    EXPECT_EQ(ColoursIn(image, legend[3].Swatch),
              (std::set<QRgb>{Rgb(MapFaultedFill), Rgb(MapFaultedHatch)}));
}

TEST(RegimeMap, MarkersOfAScatteredDesignSitAtTheirCoordinates) {
    RegimeMap map = GridMap();
    // Without the grid a point is placed by its coordinates instead of by its column and row, so
    // the area returned for it is a marker around that place.
    map.Grid = false;
    map.Points = {{0.0, 0.0, 1, State::Value},
                  {0.5, 0.5, 2, State::Value},
                  {1.0, 1.0, 3, State::Value},
                  {1.0, 0.0, 0, State::Faulted}};
    const QImage image = RegimeMapPicture(map).Image();
    const QRect plot = RegimeMapPlotArea(map.Size);
    const QPoint a = Centre(RegimeMapPointArea(map, 0));
    const QPoint b = Centre(RegimeMapPointArea(map, 1));
    const QPoint c = Centre(RegimeMapPointArea(map, 2));
    const QPoint d = Centre(RegimeMapPointArea(map, 3));
    for (const QPoint& p : {a, b, c, d}) {
        EXPECT_TRUE(plot.contains(p)) << p.x() << "," << p.y();
    }
    // A linear scale: equal steps in value are equal steps in pixels; y grows upwards.
    EXPECT_NEAR(b.x() - a.x(), c.x() - b.x(), 1);
    EXPECT_NEAR(a.y() - b.y(), b.y() - c.y(), 1);
    EXPECT_GT(a.y(), c.y());
    EXPECT_EQ(d.x(), c.x());
    EXPECT_EQ(d.y(), a.y());
    for (std::size_t i = 0; i < 3; ++i) {
        const QPoint p = Centre(RegimeMapPointArea(map, i));
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, Rgb(RegimeMapColor(map, map.Points[i].Value)));
    }
    EXPECT_EQ(image.pixel((a + b) / 2) & 0xFFFFFF, Rgb(Qt::white));  // between markers
    const std::set<QRgb> faulted =
        ColoursIn(image, RegimeMapPointArea(map, 3).adjusted(5, 5, -5, -5));
    EXPECT_TRUE(faulted.count(Rgb(MapFaultedFill)) && faulted.count(Rgb(MapFaultedHatch)));
}

TEST(RegimeMap, ContinuousScaleRunsFromDarkToLightLinearlyOrByDecades) {
    RegimeMap map = GridMap();
    map.Discrete = false;
    map.Points = {{0.1, 0.1, 1, State::Value},
                  {0.2, 0.1, 10, State::Value},
                  {0.1, 0.2, 100, State::Value},
                  {0.2, 0.2, 10000, State::Value}};
    // Holds the map by reference, so it uses the map's settings at the time of the call.
    const auto lightness = [&map](double value) { return RegimeMapColor(map, value).lightness(); };
    EXPECT_LT(lightness(1), lightness(5000));
    EXPECT_LT(lightness(5000), lightness(10000));
    // 5000.5 is the middle of the linear scale, (1 + 10000) / 2. With Log set the scale runs over
    // the exponents 0 to 4, and 100 has exponent 2, so it must take this same colour.
    const QColor linearMiddle = RegimeMapColor(map, 5000.5);
    map.Log = true;
    EXPECT_EQ(RegimeMapColor(map, 100), linearMiddle);  // half way in decades
    EXPECT_TRUE(RegimeMapLegend(map).empty());          // a colour bar, no entries
    const QImage image = RegimeMapPicture(map).Image();
    EXPECT_EQ(image.pixel(Centre(RegimeMapPointArea(map, 2))) & 0xFFFFFF, Rgb(linearMiddle));

    // inf and -inf take the ends of the scale, which still spans the finite values.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const bool log : {false, true}) {
        map.Log = log;
        // The three colours are taken before the infinite points are added. If an infinity were
        // let into the scale's range, the finite value 100 would change its colour and the
        // comparison with middle would fail.
        const QColor top = RegimeMapColor(map, 10000);
        const QColor bottom = RegimeMapColor(map, 1);
        const QColor middle = RegimeMapColor(map, 100);
        RegimeMap withInfinities = map;
        withInfinities.Points.push_back({0.3, 0.1, kInf, State::Value});
        withInfinities.Points.push_back({0.3, 0.2, -kInf, State::Value});
        EXPECT_EQ(RegimeMapColor(withInfinities, kInf), top);
        EXPECT_EQ(RegimeMapColor(withInfinities, -kInf), bottom);
        EXPECT_EQ(RegimeMapColor(withInfinities, 100), middle);
        const QImage drawn = RegimeMapPicture(withInfinities).Image();
        // Indices 4 and 5 are the two points just added, +inf and -inf, so the drawn cells are
        // checked as well as the colour function.
        EXPECT_EQ(drawn.pixel(Centre(RegimeMapPointArea(withInfinities, 4))) & 0xFFFFFF, Rgb(top));
        EXPECT_EQ(drawn.pixel(Centre(RegimeMapPointArea(withInfinities, 5))) & 0xFFFFFF,
                  Rgb(bottom));
    }
}

TEST(RegimeMap, SvgAndPngAgreeOnTheLayout) {
    RegimeMap map = GridMap();
    // Differs from the default of 800 x 600, so a writer that ignored the map's size would be
    // caught by the size and viewBox checks.
    map.Size = QSize(1000, 700);
    QByteArray png;
    QBuffer pngBuffer(&png);
    ASSERT_TRUE(pngBuffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(WritePicturePng(RegimeMapPicture(map), pngBuffer));
    QByteArray svg;
    QBuffer svgBuffer(&svg);
    ASSERT_TRUE(svgBuffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(WritePictureSvg(RegimeMapPicture(map), svgBuffer));

    const QImage fromPng = QImage::fromData(png, "PNG");
    ASSERT_EQ(fromPng.size(), map.Size);
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), map.Size));
    QImage fromSvg(map.Size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the renderer paints only what the SVG contains.
    fromSvg.fill(Qt::white);
    QPainter painter(&fromSvg);
    renderer.render(&painter);
    // Painting has to be finished before the image's pixels are read below.
    painter.end();

    // Hatch lines may be smoothed differently; solid areas must match exactly.
    std::vector<QPoint> probes;
    // One probe in the middle of each value or empty cell, and below one in each such legend
    // swatch; these lie well inside solid areas, where smoothing of edges cannot reach.
    for (std::size_t i = 0; i < map.Points.size(); ++i) {
        if (map.Points[i].PointState != State::Faulted) {
            probes.push_back(Centre(RegimeMapPointArea(map, i)));
        }
    }
    for (const RegimeMapLegendEntry& entry : RegimeMapLegend(map)) {
        if (entry.Kind != State::Faulted) {
            probes.push_back(entry.Swatch.center());
        }
    }
    for (const QPoint& p : probes) {
        EXPECT_EQ(fromSvg.pixel(p) & 0xFFFFFF, fromPng.pixel(p) & 0xFFFFFF)
            << p.x() << "," << p.y();
    }
    // Point 3 is the faulted one. Only its fill colour is asked for, because smoothed hatch lines
    // may not contain the exact hatch colour.
    EXPECT_TRUE(ColoursIn(fromSvg, RegimeMapPointArea(map, 3)).count(Rgb(MapFaultedFill)));
}

TEST(RegimeMap, SvgIsWellFormedXmlWhateverItsTexts) {
    const QString markup = QString::fromUtf8("R&D <b>\"x\"</b> 'y' \x01");
    const QString shown = QStringLiteral("R&D <b>\"x\"</b> 'y' ");  // the control left out
    // The spaces at positions 1, 3 and 5 are replaced by U+0000, U+001F and U+FFFE. XML 1.0 allows
    // none of them, not even as a character reference, so the writer has to drop them, which
    // leaves "abcd".
    QString controls = QStringLiteral("a b c d");
    controls[1] = QChar(0);
    controls[3] = QChar(0x1F);
    controls[5] = QChar(0xFFFE);
    // Each case names a text field of the map by pointer to member, so one loop covers the title,
    // caption, axis names and value name. Text that already looks escaped, such as &amp;, must
    // come back letter for letter, which means its ampersand is escaped once more when written.
    const struct {
        QString RegimeMap::*field;
        QString text;
        QString expected;
    } cases[] = {
        {&RegimeMap::Title, markup, shown},
        {&RegimeMap::Title, controls, QStringLiteral("abcd")},
        {&RegimeMap::Title, QStringLiteral("]]> <!-- &amp; -->"),
         QStringLiteral("]]> <!-- &amp; -->")},
        {&RegimeMap::Caption, markup, shown},
        {&RegimeMap::XName, QStringLiteral("<k1>&"), QStringLiteral("<k1>&")},
        {&RegimeMap::YName, QString::fromUtf8("\"\x02\xce\xb1'"), QString::fromUtf8("\"\xce\xb1'")},
        {&RegimeMap::ValueName, QStringLiteral("a&<\"'>"), QStringLiteral("a&<\"'>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        RegimeMap map = GridMap();
        // The member access c.field binds tighter than .*, so this assigns to the field of map
        // that the case points at.
        map.*c.field = c.text;
        QByteArray svg;
        QBuffer buffer(&svg);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(WritePictureSvg(RegimeMapPicture(map), buffer));
        // The title is also the file's <title>. How many <text> elements carry a drawn text is
        // the font system's business (a fallback font splits it), so the drawn texts are read
        // joined.
        const std::vector<QString> texts = SvgTexts(svg);
        // Stops the case here when nothing was read, since texts.front() on an empty vector is
        // undefined.
        ASSERT_FALSE(texts.empty());
        QString drawn;
        // Starts at 1 to leave out the <title> element, so a title case passes only if the title
        // is also drawn in the picture.
        for (std::size_t i = 1; i < texts.size(); ++i) {
            drawn += texts[i];
        }
        if (c.field == &RegimeMap::Title) {
            EXPECT_EQ(texts.front(), c.expected);
        }
        // On failure the start of the SVG is printed, cut to 1500 bytes to keep the message
        // readable.
        EXPECT_TRUE(drawn.contains(c.expected)) << svg.left(1500).toStdString();
    }
}

}  // namespace
}  // namespace orlimar

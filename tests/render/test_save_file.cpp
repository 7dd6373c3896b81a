// Files written whole or not at all, and the chart's PNG and SVG exports built on it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "render/chart.h"
#include "render/save_file.h"
#include "tests/support/small_disk.h"

namespace orlimar {
namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a test that must
// tell them apart has to check for existence as well.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SaveFile : public ::testing::Test {
  protected:
    // The line stays within both ranges, from (0, 0) to (24, -20), so the exports have a curve to
    // show.
    SaveFile() {
        chart.SetRange(1, ChartAxis::X, 0.0, 25.0);
        chart.SetRange(1, ChartAxis::Y, -30.0, 5.0);
        chart.MoveTo(0.0, 0.0);
        chart.LineTo(24.0, -20.0);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Each test gets its own fixture and so its own directory, which is removed with its contents
    // when the fixture is destroyed.
    QTemporaryDir dir;
    ChartModel chart;
};

TEST_F(SaveFile, PngHoldsTheRenderedChart) {
    // An empty string means success; otherwise the result is the error text. The second argument
    // chooses SVG when true and PNG when false.
    ASSERT_EQ(SavePicture(ChartPicture(chart), false, Path("chart.png")), QString());
    const QImage saved(Path("chart.png"));
    // PNG is lossless, so the pixels must match exactly once the loaded image has the same format
    // as the rendered one.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), ChartPicture(chart).Image());
}

TEST_F(SaveFile, SvgIsADrawingOfTheChart) {
    ASSERT_EQ(SavePicture(ChartPicture(chart), true, Path("chart.svg")), QString());
    const QByteArray svg = Contents(Path("chart.svg"));
    EXPECT_TRUE(svg.contains("<svg"));
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 369 320\""));
    // The axis label must be found as readable text in the SVG, not only as drawn shapes.
    EXPECT_TRUE(svg.contains("nr Zelle"));
}

TEST_F(SaveFile, AFailedWriteLeavesTheTargetAsItWas) {
    const QString target = Path("keep.csv");
    ASSERT_EQ(SaveFileAtomically(target, [](QIODevice& d) { return d.write("old") == 3; }),
              QString());
    // The writer puts bytes on the device and then returns false, so the save has to be given up
    // after data has already been written.
    const QString error = SaveFileAtomically(target, [](QIODevice& d) {
        d.write("half of the new");
        return false;
    });
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(target)));
    EXPECT_EQ(Contents(target), QByteArray("old"));
    // The directory may list the target alone: a partial file left beside it would fail here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.csv")});
}

TEST_F(SaveFile, AnUnwritablePlaceIsReportedNotThrown) {
    // The directory "missing" is not created, so the target cannot be opened for either format.
    const QString target = Path("missing/chart.png");
    const QString error = SavePicture(ChartPicture(chart), false, target);
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(target)));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(SavePicture(ChartPicture(chart), true, target).isEmpty());
}

// The last buffer's write fails only when the file is closed; that failure must still be reported
// with the system's reason, and the file must not appear.
TEST_F(SaveFile, AFullDiskIsReportedForEverySave) {
    const testing::SmallDisk disk("save_file");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    disk.Fill(62 << 10);
    const QByteArray csv(4000, 'x');
    // The pixels are left unset because only the error matters, not the picture.
    const QImage ring(300, 300, QImage::Format_RGB32);
    const auto path = [&disk](const char* name) { return QString::fromStdString(disk.File(name)); };
    // The initialisers run from top to bottom, so the four saves meet the same disk one after
    // another.
    const QString errors[] = {
        SavePicture(ChartPicture(chart), false, path("chart.png")),
        SavePicture(ChartPicture(chart), true, path("chart.svg")),
        SaveImagePng(ring, path("ring.png")),
        SaveFileAtomically(path("data.csv"),
                           [&csv](QIODevice& d) { return d.write(csv) == csv.size(); }),
    };
    for (const QString& error : errors) {
        EXPECT_TRUE(error.endsWith(QStringLiteral(": No space left on device")))
            << error.toStdString();
    }
    // Checked after all four saves, so neither a target nor a partial file from any of them may
    // remain.
    EXPECT_TRUE(disk.Names().empty());
}

}  // namespace
}  // namespace orlimar

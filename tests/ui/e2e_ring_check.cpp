// Checks a screenshot of the running program: 24 discs with a gray outline and a gray fill at the
// ring positions, on the white ring image. Arguments: the screenshot and the window's client origin
// on it. Prints what is wrong and exits non-zero when anything is.
#include <cstdio>
#include <cstdlib>

#include <QImage>

#include "ring_model.h"

namespace {

bool IsGray(QRgb pixel) {
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_ring_check screenshot.png window-x window-y\n");
        return 2;
    }
    const QImage shot(QString::fromLocal8Bit(argv[1]));
    if (shot.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // The image's origin: the panel at (8, 9) in the window, inside its 2-pixel border.
    const int originX = std::atoi(argv[2]) + 8 + 2;
    const int originY = std::atoi(argv[3]) + 9 + 2;
    const auto at = [&](int x, int y) { return shot.pixel(originX + x, originY + y); };

    orlimar::RingModel ring;
    int discs = 0;
    for (const orlimar::TCell& cell : ring.Cells) {
        const QRgb centre = at(cell.X, cell.Y);
        const QRgb outline = at(cell.X - cell.Radius, cell.Y);
        const QRgb outside = at(cell.X - cell.Radius - 1, cell.Y);
        if (IsGray(centre) && outline == qRgb(128, 128, 128) && outside == qRgb(255, 255, 255)) {
            ++discs;
        } else {
            std::fprintf(stderr, "no disc at (%d, %d): centre %08x outline %08x outside %08x\n",
                         cell.X, cell.Y, centre, outline, outside);
        }
    }
    const bool background = at(200, 200) == qRgb(255, 255, 255);
    std::printf("%d gray discs, ring centre %s\n", discs, background ? "white" : "not white");
    return discs == orlimar::CellCount && background ? 0 : 1;
}

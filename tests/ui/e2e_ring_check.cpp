// Checks a screenshot of the running program: 24 discs with a gray outline and a gray fill at the
// ring positions, on the white ring image. Arguments: the screenshot and the window's client origin
// on it, and optionally a run -- --seed S [--k1 X] --steps N -- whose ring the discs must show
// exactly: the seeded setup with the design parameters (K1 as given), stepped N times. Prints what
// is wrong and exits non-zero when anything is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <QImage>

#include "model/model_params.h"
#include "model/ring_model.h"
#include "model/uniform_source.h"

namespace {

bool IsGray(QRgb pixel) {
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr,
                     "usage: e2e_ring_check screenshot.png client-x client-y "
                     "[--seed S] [--k1 X] [--steps N]\n");
        return 2;
    }
    const QImage shot(QString::fromLocal8Bit(argv[1]));
    if (shot.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::optional<unsigned long long> seed;
    orlimar::ModelParams params = orlimar::DesignParams();
    long steps = 0;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0) {
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--k1") == 0) {
            params.K1 = std::strtod(argv[i + 1], nullptr);
        } else if (std::strcmp(argv[i], "--steps") == 0) {
            steps = std::strtol(argv[i + 1], nullptr, 10);
        }
    }
    // The image's origin: the panel at (8, 9) in the client area, inside its 2-pixel border.
    const int originX = std::atoi(argv[2]) + 8 + 2;
    const int originY = std::atoi(argv[3]) + 9 + 2;
    const auto at = [&](int x, int y) { return shot.pixel(originX + x, originY + y); };

    orlimar::RingModel ring;
    if (seed) {
        orlimar::SeededSource source(*seed);
        ring.DrawRandomPopulation(source);
        ring.SetParams(params);
        for (long step = 0; step < steps; ++step) {
            ring.SimStep();
        }
    }
    int discs = 0;
    for (const orlimar::Cell& cell : ring.Cells()) {
        const QRgb centre = at(cell.X, cell.Y);
        const QRgb outline = at(cell.X - cell.Radius, cell.Y);
        const QRgb outside = at(cell.X - cell.Radius - 1, cell.Y);
        const bool fill = seed
                              ? centre == qRgb(cell.GrayLevel(), cell.GrayLevel(), cell.GrayLevel())
                              : IsGray(centre);
        if (fill && outline == qRgb(128, 128, 128) && outside == qRgb(255, 255, 255)) {
            ++discs;
        } else {
            std::fprintf(stderr, "no disc at (%d, %d): centre %08x outline %08x outside %08x\n",
                         cell.X, cell.Y, centre, outline, outside);
        }
    }
    const bool background = at(200, 200) == qRgb(255, 255, 255);
    std::printf("%d %s discs, ring centre %s\n", discs, seed ? "expected" : "gray",
                background ? "white" : "not white");
    return discs == orlimar::CellCount && background ? 0 : 1;
}

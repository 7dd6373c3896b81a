/*
 * Turns a picture into an image, a PNG, an SVG or a file. Each route ends in the picture's own
 * painting: PNG goes through Image, while SVG hands Paint to WriteSvg, so a subclass that
 * overrides Image changes its PNG but not its SVG.
 */
#include "render/picture.h"

#include <QPainter>

#include "render/save_file.h"

namespace orlimar {

QImage Picture::Image() const {
    return PaintImage(Size(), [this](QPainter& painter) { Paint(painter); });
}

bool WritePicturePng(const Picture& picture, QIODevice& device) {
    return picture.Image().save(&device, "PNG");
}

bool WritePictureSvg(const Picture& picture, QIODevice& device) {
    return WriteSvg(device, picture.Size(), picture.Title(),
                    [&picture](QPainter& painter) { picture.Paint(painter); });
}

bool WritePicture(const Picture& picture, bool svg, QIODevice& device) {
    return svg ? WritePictureSvg(picture, device) : WritePicturePng(picture, device);
}

QString SavePicture(const Picture& picture, bool svg, const QString& path) {
    return SaveFileAtomically(
        path, [&](QIODevice& device) { return WritePicture(picture, svg, device); });
}

}  // namespace orlimar

#include "render/ring_picture.h"

#include <QPainter>

namespace orlimar {
namespace {

QColor ToQColor(Rgb color) {
    return QColor(color.red, color.green, color.blue);
}

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter) : painter_(painter) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void PainterCanvas::SetPen(Rgb color, int width) {
    QPen pen(ToQColor(color));
    pen.setWidth(width);  // 0: cosmetic, one pixel
    pen.setStyle(Qt::SolidLine);
    painter_.setPen(pen);
}

void PainterCanvas::SetBrush(Rgb color) {
    painter_.setBrush(QBrush(ToQColor(color)));
}

void PainterCanvas::Ellipse(int left, int top, int right, int bottom) {
    // Qt's outline covers one pixel more to the right and below than the rectangle's width and
    // height, which is exactly the excluded right and bottom edge.
    painter_.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

QImage BlankRingImage() {
    QImage image(RingImageSize, RingImageSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage RenderRingImage(std::span<const Cell> cells) {
    QImage image = BlankRingImage();
    QPainter painter(&image);
    PainterCanvas canvas(painter);
    for (const Cell& cell : cells) {
        cell.Draw(canvas);
    }
    painter.end();
    return image;
}

}  // namespace orlimar

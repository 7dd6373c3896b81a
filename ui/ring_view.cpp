#include "ring_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace orlimar {
namespace {

QColor ToQColor(Rgb color) {
    return QColor(color.red, color.green, color.blue);
}

QRect DiscBox(const TCell& cell) {
    return QRect(QPoint(cell.X - cell.Radius, cell.Y - cell.Radius),
                 QPoint(cell.X + cell.Radius - 1, cell.Y + cell.Radius - 1));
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

RingView::RingView(QWidget* parent)
    : QWidget(parent), image_(ImageSize, ImageSize, QImage::Format_RGB32) {
    image_.fill(Qt::white);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(ImageSize, ImageSize);
}

void RingView::PaintCells(std::span<const TCell> cells) {
    if (painted_.size() != cells.size()) {
        painted_.assign(cells.size(), PaintedDisc{});
    }
    QPainter painter;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TCell& cell = cells[i];
        const QRect box = DiscBox(cell);
        PaintedDisc& last = painted_[i];
        if (last.box == box && last.gray == cell.GrayLevel()) {
            continue;
        }
        if (!painter.isActive()) {
            painter.begin(&image_);
        }
        PainterCanvas canvas(painter);
        cell.Draw(canvas);
        last = PaintedDisc{box, cell.GrayLevel()};
        pending_ |= box;
    }
}

void RingView::ShowChanges() {
    if (!pending_.isEmpty()) {
        update(pending_);
        pending_ = QRect();
    }
}

void RingView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
}

}  // namespace orlimar

#include "ui/ring_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace orlimar {
namespace {

QRect DiscBox(const Cell& cell) {
    return QRect(QPoint(cell.X - cell.Radius, cell.Y - cell.Radius),
                 QPoint(cell.X + cell.Radius - 1, cell.Y + cell.Radius - 1));
}

}  // namespace

RingView::RingView(QWidget* parent) : QWidget(parent), image_(BlankRingImage()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(ImageSize, ImageSize);
}

void RingView::PaintCells(std::span<const Cell> cells) {
    if (painted_.size() != cells.size()) {
        painted_.assign(cells.size(), PaintedDisc{});
    }
    QPainter painter;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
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

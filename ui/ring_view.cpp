/*
 * Keeps a picture of the cells in an image and turns mouse, wheel and key input into requests to
 * its owner. PaintCells redraws changed discs and gathers their area in pending_, ShowChanges
 * passes that area to Qt, and paintEvent copies the image to the screen and rings the selected
 * disc. Input goes to the two handlers only; the selection moves when SetSelected is called. Hit
 * testing and the ring read painted_, so neither finds a disc before the first PaintCells.
 */
#include "ui/ring_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace orlimar {
namespace {

// QRect includes both corners, hence the - 1: X 50 and Radius 10 span 40 to 59, a width of 20.
QRect DiscBox(const Cell& cell) {
    return QRect(QPoint(cell.X - cell.Radius, cell.Y - cell.Radius),
                 QPoint(cell.X + cell.Radius - 1, cell.Y + cell.Radius - 1));
}

}  // namespace

RingView::RingView(QWidget* parent) : QWidget(parent), image_(BlankRingImage()) {
    // Qt then skips erasing the background, so paintEvent has to fill the exposed area from the
    // image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Ring"));
    setAccessibleDescription(QStringLiteral("Click a disc, or Left / Right, to select a cell"));
    resize(ImageSize, ImageSize);
}

void RingView::SetHandlers(std::function<void(int)> selected, std::function<void(int)> stepped) {
    selectedHandler_ = std::move(selected);
    steppedHandler_ = std::move(stepped);
}

void RingView::SetSelected(std::optional<int> cell) {
    // The margin of 3 covers the ring, drawn 2 pixels out with a pen 2 wide; a smaller one could
    // leave traces of the old ring. An index outside painted_ gives an empty box.
    const auto box = [this](std::optional<int> which) {
        return which && static_cast<std::size_t>(*which) < painted_.size()
                   ? painted_[static_cast<std::size_t>(*which)].box.adjusted(-3, -3, 3, 3)
                   : QRect();
    };
    update(box(selected_));
    selected_ = cell;
    update(box(selected_));
}

std::optional<int> RingView::CellAt(const QPoint& point) const {
    for (std::size_t i = 0; i < painted_.size(); ++i) {
        const QRect& box = painted_[i].box;
        const QPoint offset = point - box.center();
        const int radius = box.width() / 2;
        if (offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

void RingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();  // the panel's menu
        return;
    }
    dragY_ = event->position().toPoint().y();
    if (const std::optional<int> cell = CellAt(event->position().toPoint());
        cell && selectedHandler_) {
        selectedHandler_(*cell);
    }
}

void RingView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !selected_ || !steppedHandler_) {
        return;
    }
    const int y = event->position().toPoint().y();
    const int steps = (dragY_ - y) / DragPixels;  // up is more
    if (steps != 0) {
        // Moves the anchor by whole steps, so the rest counts towards the next move: from 100 to
        // 93 is 7 / 4 = 1 step, and dragY_ becomes 96.
        dragY_ -= steps * DragPixels;
        steppedHandler_(steps);
    }
}

void RingView::wheelEvent(QWheelEvent* event) {
    if (!selected_ || !steppedHandler_) {
        event->ignore();
        return;
    }
    wheelAngle_ += event->angleDelta().y();
    const int notches = wheelAngle_ / 120;
    // Keeps the remainder for later events: three turns of 50 make 150, one notch, with 30 left
    // over.
    wheelAngle_ -= notches * 120;
    if (notches != 0) {
        steppedHandler_(notches);
    }
}

void RingView::keyPressEvent(QKeyEvent* event) {
    const int cells = static_cast<int>(painted_.size());
    int move = 0;
    int steps = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            move = -1;
            break;
        case Qt::Key_Right:
            move = 1;
            break;
        case Qt::Key_Up:
            steps = 1;
            break;
        case Qt::Key_Down:
            steps = -1;
            break;
        case Qt::Key_PageUp:
            steps = 10;
            break;
        case Qt::Key_PageDown:
            steps = -10;
            break;
        default:
            event->ignore();  // the window's keys
            return;
    }
    if (move != 0 && cells > 0 && selectedHandler_) {
        // Adding cells keeps the sum from going negative: with 12 cells, Left from 0 gives 11.
        // With none selected, either key picks cell 0.
        selectedHandler_(selected_ ? (*selected_ + move + cells) % cells : 0);
    } else if (steps != 0 && selected_ && steppedHandler_) {
        steppedHandler_(steps);
    }
}

void RingView::PaintCells(std::span<const Cell> cells) {
    if (painted_.size() != cells.size()) {
        // A new count forgets what was painted, so the comparison below finds no match and the
        // discs are drawn again.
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
    if (selected_ && static_cast<std::size_t>(*selected_) < painted_.size()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(200, 0, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(
            painted_[static_cast<std::size_t>(*selected_)].box.adjusted(-2, -2, 2, 2));
    }
}

}  // namespace orlimar

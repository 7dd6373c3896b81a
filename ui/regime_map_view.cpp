/*
 * Renders a regime map or a message into an off-screen image and lets the user pick points with
 * mouse or keys. SetMap and SetMessage replace the content and call Redraw; paintEvent then copies
 * the image and draws the frames over it, so moving a frame needs no new rendering. A click goes
 * through PointAt to ChoosePoint, an arrow key through Neighbour to SetCurrent, and only
 * ChoosePoint calls the handler. Points, their areas and the current and chosen indices share one
 * numbering.
 */
#include "ui/regime_map_view.h"

#include <algorithm>
#include <set>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "model/number_text.h"

namespace orlimar {

namespace {

// The smallest picture the map can be drawn in, as orlimar-sim map allows.
constexpr int kMinSide = 200;

QString Number(double value) {
    return QString::fromStdString(ShortestRoundTrip(value));
}

}  // namespace

RegimeMapView::RegimeMapView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt that paintEvent covers every pixel itself, so the background is not erased first.
    // paintEvent must therefore go on filling the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(kMinSide, kMinSide);
    setAccessibleName(QStringLiteral("Regime map"));
}

void RegimeMapView::SetMap(RegimeMap map) {
    map_ = std::move(map);
    hasMap_ = true;
    message_.clear();
    std::set<double> xs;
    for (const RegimeMapPoint& point : map_.Points) {
        xs.insert(point.X);
    }
    // On a lattice the row length is the number of distinct x values: 12 points with x at 0.1,
    // 0.2, 0.3 or 0.4 make 4 columns. The value 0 makes Neighbour go from point to point instead.
    columns_ = map_.Grid ? xs.size() : 0;
    // The old indices mean nothing in the new map, and paintEvent would look up an area with them.
    chosen_.reset();
    current_ = 0;
    Redraw();
    setAccessibleDescription(map_.Points.empty() ? QString() : DescribePoint(0));
}

void RegimeMapView::SetMessage(const QString& message) {
    map_ = RegimeMap();
    hasMap_ = false;
    message_ = message;
    // Without areas PointAt finds nothing, so a click on the message chooses no point.
    areas_.clear();
    chosen_.reset();
    current_ = 0;
    Redraw();
    setAccessibleDescription(message);
}

void RegimeMapView::Redraw() {
    // Each side is at least kMinSide, so a widget of 150 by 400 still gets a picture of 200 by
    // 400, of which it shows the left part.
    picture_ =
        QImage(std::max(width(), kMinSide), std::max(height(), kMinSide), QImage::Format_RGB32);
    picture_.fill(Qt::white);
    if (hasMap_) {
        // The size has to be set before the next two calls. The areas and the picture must come
        // from the same size, or clicks and frames would miss the points as drawn.
        map_.Size = picture_.size();
        areas_ = RegimeMapPointAreas(map_);
        QPainter painter(&picture_);
        RenderRegimeMap(map_, painter);
    } else {
        QPainter painter(&picture_);
        painter.drawText(picture_.rect().adjusted(12, 12, -12, -12),
                         Qt::AlignCenter | Qt::TextWordWrap, message_);
    }
    update();
}

// Searches in index order, so where areas overlap the point with the lower index is found.
std::optional<std::size_t> RegimeMapView::PointAt(QPoint position) const {
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        if (areas_[i].contains(QPointF(position))) {
            return i;
        }
    }
    return std::nullopt;
}

// An index outside the map is ignored. The handler runs last, when CurrentPoint() and
// ChosenPoint() already give the new point; choosing the same point again calls it again.
void RegimeMapView::ChoosePoint(std::size_t index) {
    if (!hasMap_ || index >= map_.Points.size()) {
        return;
    }
    SetCurrent(index);
    chosen_ = index;
    update();
    if (onChoose_) {
        onChoose_(index);
    }
}

void RegimeMapView::SetCurrent(std::size_t index) {
    current_ = index;
    setAccessibleDescription(DescribePoint(index));
    update();
}

QString RegimeMapView::DescribePoint(std::size_t index) const {
    // An index out of range throws here, so callers check it first; SetMap does not ask for point
    // 0 of an empty map.
    const RegimeMapPoint& point = map_.Points.at(index);
    QString text = QStringLiteral("%1 %2, %3 %4: ")
                       .arg(map_.XName, Number(point.X), map_.YName, Number(point.Y));
    switch (point.PointState) {
        case RegimeMapPoint::State::Value:
            return text + map_.ValueName + QLatin1Char(' ') + Number(point.Value);
        case RegimeMapPoint::State::Faulted:
            return text + QStringLiteral("every run faulted");
        case RegimeMapPoint::State::Empty:
            return text + QStringLiteral("no value");
    }
    return text;
}

// The map must have at least one point, which keyPressEvent checks: with none, Home would name a
// missing point and End would wrap below zero.
std::optional<std::size_t> RegimeMapView::Neighbour(int key) const {
    const std::size_t count = map_.Points.size();
    // The index passed in may have wrapped round in an unsigned subtraction such as 0 - 1;
    // `allowed` is tested first, so such a value is never returned.
    const auto at = [count](std::size_t index, bool allowed) -> std::optional<std::size_t> {
        return allowed && index < count ? std::optional(index) : std::nullopt;
    };
    if (key == Qt::Key_Home) {
        return 0;
    }
    if (key == Qt::Key_End) {
        return count - 1;
    }
    if (columns_ == 0) {  // scattered: the previous or the next point
        const bool back = key == Qt::Key_Left || key == Qt::Key_Down;
        return back ? at(current_ - 1, current_ > 0) : at(current_ + 1, true);
    }
    // Points lie row by row from the lowest y, so moving up adds a whole row. With 4 columns,
    // point 5 is in column 1: Left gives 4, Right 6, Up 9 and Down 1. Left from point 4 gives
    // nothing rather than the end of the row below.
    const std::size_t column = current_ % columns_;
    switch (key) {
        case Qt::Key_Left:
            return at(current_ - 1, column > 0);
        case Qt::Key_Right:
            return at(current_ + 1, column + 1 < columns_);
        case Qt::Key_Up:
            return at(current_ + columns_, true);
        case Qt::Key_Down:
            return at(current_ - columns_, current_ >= columns_);
        default:
            return std::nullopt;
    }
}

void RegimeMapView::keyPressEvent(QKeyEvent* event) {
    if (!hasMap_ || map_.Points.empty() || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (const auto next = Neighbour(event->key())) {
                SetCurrent(*next);
            }
            // Accepted even at the edge of the map, where there is no neighbour, so that the key
            // does not go on to a parent widget.
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            ChoosePoint(current_);
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void RegimeMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto point = PointAt(event->position().toPoint())) {
            ChoosePoint(*point);
        }
    }
    QWidget::mousePressEvent(event);
}

void RegimeMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, picture_);
    if (!hasMap_) {
        return;
    }
    painter.setBrush(Qt::NoBrush);
    if (chosen_) {
        painter.setPen(QPen(Qt::black, 3));
        // Indexing is unchecked: chosen_ is only set to an index within the map's points and is
        // reset with each new map. This frame is widened by 1 pixel and the focus frame by 3, so
        // both can be seen on the same point.
        painter.drawRect(areas_[*chosen_].adjusted(-1, -1, 1, 1));
    }
    if (hasFocus() && current_ < areas_.size()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
        painter.drawRect(areas_[current_].adjusted(-3, -3, 3, 3));
    }
}

void RegimeMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The picture and areas depend on the widget's size. The map stays the same, so the current
    // and chosen points are kept.
    Redraw();
}

void RegimeMapView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The dashed frame depends on the focus, so gaining or losing it needs a repaint but no new
    // picture.
    update();
}

void RegimeMapView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace orlimar

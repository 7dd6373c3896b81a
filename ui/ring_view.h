#pragma once
// The ring view: a persistent 404 x 404 image the cells paint themselves into (ring_picture.h),
// shown by a widget.
//
// Painting into the image and showing it on screen are separate on purpose: the run paints after
// every step (up to a thousand times a second) while the screen needs the picture at most once per
// refresh, so PaintCells only collects the changed area and ShowChanges hands it to Qt's repaint.
// The image starts white and is never cleared; every disc is repainted at its fixed place.
//
// One disc can be selected, to change its population by hand: a click selects it, Left / Right
// move the selection round the ring while the view has the focus; Up / Down (Page Up / Page Down:
// ten times), the wheel and a drag up or down (one step every DragPixels) ask for a change in
// steps. The selection's ring is drawn over the image on screen, never into it. Other keys go on
// to the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <QImage>
#include <QRect>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

#include "model/cell.h"
#include "render/ring_picture.h"

namespace orlimar {

class RingView : public QWidget {
  public:
    static constexpr int ImageSize = RingImageSize;

    explicit RingView(QWidget* parent = nullptr);

    // Paints every cell into the image, in order. A disc whose gray level is the one painted last
    // time at the same place would come out pixel for pixel the same, so it is left as it is.
    void PaintCells(std::span<const Cell> cells);

    // Asks Qt to repaint the area changed since the last call; cheap when nothing changed.
    void ShowChanges();
    bool HasChanges() const { return !pending_.isEmpty(); }

    const QImage& Image() const { return image_; }

    static constexpr int DragPixels = 4;
    // A disc chosen (click or keys) and a change asked for, in steps (negative: less).
    void SetHandlers(std::function<void(int cell)> selected,
                     std::function<void(int steps)> stepped);
    void SetSelected(std::optional<int> cell);
    std::optional<int> Selected() const { return selected_; }
    // The disc under `point` (the widget's coordinates), if any.
    std::optional<int> CellAt(const QPoint& point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct PaintedDisc {
        QRect box;
        std::uint8_t gray = 0;
    };

    QImage image_;
    std::vector<PaintedDisc> painted_;
    QRect pending_;
    std::optional<int> selected_;
    std::function<void(int)> selectedHandler_;
    std::function<void(int)> steppedHandler_;
    int dragY_ = 0;
    int wheelAngle_ = 0;  // eighths of a degree not yet a notch
};

}  // namespace orlimar

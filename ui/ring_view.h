#pragma once
// The ring view: a persistent 404 x 404 image the cells paint themselves into (ring_picture.h),
// shown by a widget.
//
// Painting into the image and showing it on screen are separate on purpose: the run paints after
// every step (up to a thousand times a second) while the screen needs the picture at most once per
// refresh, so PaintCells only collects the changed area and ShowChanges hands it to Qt's repaint.
// The image starts white and is never cleared; every disc is repainted at its fixed place.

#include <cstdint>
#include <span>
#include <vector>

#include <QImage>
#include <QRect>
#include <QWidget>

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

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct PaintedDisc {
        QRect box;
        std::uint8_t gray = 0;
    };

    QImage image_;
    std::vector<PaintedDisc> painted_;
    QRect pending_;
};

}  // namespace orlimar

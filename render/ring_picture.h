#pragma once
// The ring as a picture: the cells paint themselves (Cell::Draw) through a canvas over QPainter.
//
// The window's ring view and the frames of a run's movie both paint with this, so a frame shows
// the discs exactly as the window does. QtGui only.

#include <span>

#include <QImage>

#include "model/canvas.h"
#include "model/cell.h"

class QPainter;

namespace orlimar {

// The side of the ring image, in pixels: the cells' coordinates are pixels of it.
inline constexpr int RingImageSize = 404;

// The cells' canvas over a QPainter: solid cosmetic pen, solid brush, no antialiasing, and the
// ellipse's right and bottom edges excluded, so a 16 x 16 box gives a 16 x 16 disc.
class PainterCanvas : public Canvas {
  public:
    explicit PainterCanvas(QPainter& painter);
    void SetPen(Rgb color, int width) override;
    void SetBrush(Rgb color) override;
    void Ellipse(int left, int top, int right, int bottom) override;

  private:
    QPainter& painter_;
};

// A white ring image.
QImage BlankRingImage();

// The ring image with every cell painted on white, in cell order: pixel for pixel what the
// window's image shows once it has painted these cells, whatever it showed before (the discs
// never overlap and each covers its own box whole).
QImage RenderRingImage(std::span<const Cell> cells);

}  // namespace orlimar

/*
 * Sets pen and brush before drawing the ellipse, whose box extends Radius pixels either side of X
 * and Y.
 */
#include "model/cell.h"

#include "model/canvas.h"

namespace orlimar {

void Cell::Draw(Canvas& canvas) const {
    const std::uint8_t g = GrayLevel();
    canvas.SetPen(Rgb{128, 128, 128}, 0);
    canvas.SetBrush(Rgb{g, g, g});
    canvas.Ellipse(X - Radius, Y - Radius, X + Radius, Y + Radius);
}

}  // namespace orlimar

#pragma once
// The small canvas the cells draw themselves on, and the colours it takes.
//
// The canvas is the model's only window to the screen: a front end implements it (over QPainter in
// the desktop program). Coordinates are integer pixels of the drawing area, y growing downwards;
// the canvas clips, the model never does.

#include <cstdint>

namespace orlimar {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Canvas {
  public:
    virtual ~Canvas() = default;
    // Outline colour; width 0 draws a solid one-pixel line.
    virtual void SetPen(Rgb color, int width) = 0;
    // Fill colour.
    virtual void SetBrush(Rgb color) = 0;
    // A filled, outlined ellipse in the box [left, right) x [top, bottom).
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
};

}  // namespace orlimar

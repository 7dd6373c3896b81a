#pragma once
// One cell of the ring, and the small canvas it draws itself on.
//
// The canvas is the model's only window to the screen: a front end implements it (over QPainter in
// the desktop program). Coordinates are integer pixels of the drawing area, y growing downwards;
// the canvas clips, the model never does.

#include <array>
#include <cstdint>

namespace orlimar {

inline constexpr int CellCount = 24;

// One value per cell, in cell-number order.
using PopulationArray = std::array<double, CellCount>;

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

class TCell {
  public:
    TCell(std::int32_t x, std::int32_t y, std::int32_t radius) : X(x), Y(y), Radius(radius) {}

    // Paints the cell as a disc with a gray outline, filled with the gray level of the low 8 bits
    // of Color.
    void Draw(Canvas& canvas) const;

    // The gray level the cell is painted with: Color modulo 256.
    std::uint8_t GrayLevel() const { return static_cast<std::uint8_t>(Color & 0xFF); }

    double Population = 0.0;
    double Attraction = 0.0;
    double Repulsion = 0.0;
    double Potential = 0.0;
    std::array<double, CellCount> Dist{};  // distance to every cell, in ring units
    std::int32_t Color = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Radius = 0;
};

}  // namespace orlimar

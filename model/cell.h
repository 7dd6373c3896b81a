#pragma once
// One cell of the ring: its population, the forces on it, its colour and its place on the screen,
// where it draws itself through a Canvas (canvas.h).

#include <array>
#include <cstdint>

namespace orlimar {

inline constexpr int CellCount = 24;

// One value per cell, in cell-number order.
using PopulationArray = std::array<double, CellCount>;

class Canvas;

class Cell {
  public:
    Cell(std::int32_t x, std::int32_t y, std::int32_t radius) : X(x), Y(y), Radius(radius) {}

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

#pragma once
// The regime map on screen: the picture orlimar-sim map draws (render/regime_map.h), at the
// widget's size, and the way to choose one of its points -- a click on its cell or marker, or the
// arrow keys and Enter or Space while the map has the focus. The chosen point is framed in black;
// the current one, which the keys move, in a dashed frame while the map has the focus. Screen
// readers hear the current point as the map's description ("k1 0.1, alpha 0.3: peaks 2").
//
// On a lattice the arrows move across and up the lattice; between scattered markers left and down
// go to the previous point, right and up to the next (points are ordered by y, then x).

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QImage>
#include <QString>
#include <QWidget>

#include "render/regime_map.h"

namespace orlimar {

class RegimeMapView : public QWidget {
  public:
    explicit RegimeMapView(QWidget* parent = nullptr);

    // A new map (its size is the widget's), or a message in its place; no point is chosen then.
    void SetMap(RegimeMap map);
    void SetMessage(const QString& message);

    const RegimeMap& Map() const { return map_; }
    bool HasMap() const { return hasMap_; }

    // The point drawn under `position`, if any.
    std::optional<std::size_t> PointAt(QPoint position) const;
    // Where point `index` is drawn.
    QRectF PointArea(std::size_t index) const { return areas_.at(index); }

    // Makes point `index` the current and the chosen one and hands it to the handler.
    void ChoosePoint(std::size_t index);
    std::optional<std::size_t> ChosenPoint() const { return chosen_; }
    std::size_t CurrentPoint() const { return current_; }
    void SetChooseHandler(std::function<void(std::size_t)> handler) {
        onChoose_ = std::move(handler);
    }

    // The point in words, as the map's description gives it.
    QString DescribePoint(std::size_t index) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void Redraw();
    void SetCurrent(std::size_t index);
    std::optional<std::size_t> Neighbour(int key) const;

    RegimeMap map_;
    bool hasMap_ = false;
    QString message_;
    QImage picture_;
    std::vector<QRectF> areas_;
    std::size_t columns_ = 0;  // distinct x values, on a lattice
    std::size_t current_ = 0;
    std::optional<std::size_t> chosen_;
    std::function<void(std::size_t)> onChoose_;
};

}  // namespace orlimar

#pragma once
// The attractors of one parameter set, from a census (commands/basins.h): a bar of the fractions
// of the starts each class takes, and a list of the classes (fraction, period, visible period,
// clusters, first seed) in the census's order, largest first. Choosing one (Enter or a double
// click on its line, or "Run it") hands its first seed to the window, which sets it up and runs it.

#include <cstdint>
#include <functional>
#include <vector>

#include <QWidget>

#include "runner/basins.h"

class QListWidget;
class QPushButton;

namespace orlimar {

class CensusPanel : public QWidget {
  public:
    explicit CensusPanel(QWidget* parent = nullptr);

    void SetChooser(std::function<void(std::uint64_t seed)> choose) { choose_ = std::move(choose); }
    void Show(const BasinPoint& point);

    // "34% (12 of 35 starts): period 1, visible period 1, 1 clusters, first seed 4".
    static QString ClassText(const BasinClass& basin, std::uint64_t starts);
    QListWidget* List() const { return list_; }
    QPushButton* RunButton() const { return run_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ChooseCurrent();

    std::function<void(std::uint64_t)> choose_;
    BasinPoint point_;
    QListWidget* list_ = nullptr;
    QPushButton* run_ = nullptr;
};

}  // namespace orlimar

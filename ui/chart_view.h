#pragma once
// The population chart on screen: owns the chart model and repaints from it whenever the model is
// cleared or rendered. The picture itself comes from RenderChart, the same code the exports use.

#include <QWidget>

#include "render/chart.h"

namespace orlimar {

class ChartView : public QWidget {
  public:
    explicit ChartView(QWidget* parent = nullptr);

    ChartModel& Model() { return model_; }
    const ChartModel& Model() const { return model_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ChartModel model_;
};

}  // namespace orlimar

/*
 * Repaints a widget from its chart model through RenderChart, asking Qt for an update whenever the
 * model reports a change.
 */
#include "ui/chart_view.h"

#include <QPainter>

namespace orlimar {

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(ChartWidth, ChartHeight);
    model_.SetChangeHandler([this] { update(); });
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    RenderChart(model_, painter, palette().color(QPalette::Window));
}

}  // namespace orlimar

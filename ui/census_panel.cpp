/*
 * Shows how the starts of a point divide among its classes, as a gray bar and as a list, and
 * passes on the first seed of the class the user picks. Show() copies the point into point_, which
 * the list, the painting and the choice all draw on. List row, bar segment and entry in
 * point_.classes share one index, so sorting or filtering the list alone would run the wrong
 * class.
 */
#include "ui/census_panel.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace orlimar {
namespace {

constexpr int kBarHeight = 18;

}  // namespace

CensusPanel::CensusPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("censusPanel"));
    // The bar is painted on the panel itself, so the panel is what a screen reader finds it by.
    setAccessibleName(QStringLiteral("Attractor fractions"));
    auto* column = new QVBoxLayout(this);
    // The bar covers 4 to 22 pixels from the top and the layout begins at 26, so the list never
    // lies over it.
    column->setContentsMargins(8, kBarHeight + 8, 8, 4);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("attractors"));
    list_->setAccessibleName(QStringLiteral("Attractors"));
    list_->setMaximumHeight(110);
    run_ = new QPushButton(QStringLiteral("Run it"), this);
    run_->setObjectName(QStringLiteral("runAttractor"));
    run_->setAccessibleName(QStringLiteral("Run the chosen attractor"));
    auto* row = new QHBoxLayout;
    row->addWidget(list_, 1);
    row->addWidget(run_, 0, Qt::AlignTop);
    column->addLayout(row);
    connect(list_, &QListWidget::itemActivated, this, [this] { ChooseCurrent(); });
    connect(run_, &QPushButton::clicked, this, [this] { ChooseCurrent(); });
}

QString CensusPanel::ClassText(const BasinClass& basin, std::uint64_t starts) {
    const QString share =
        QStringLiteral("%1% (%2 of %3 starts)")
            .arg(QString::number(
                100.0 * static_cast<double>(basin.starts) / static_cast<double>(starts), 'f', 0))
            .arg(basin.starts)
            .arg(starts);
    QString end;
    switch (basin.end.kind) {
        case BasinEnd::Kind::Settled:
            end = QStringLiteral("period %1, visible period %2, %3 clusters")
                      .arg(basin.end.period)
                      .arg(basin.end.visiblePeriod)
                      .arg(basin.end.clusters);
            break;
        case BasinEnd::Kind::NotSettled:
        case BasinEnd::Kind::Faulted:
            end = QString::fromStdString(basin.end.status);
            break;
    }
    return share + QStringLiteral(": ") + end +
           QStringLiteral(", first seed %1").arg(basin.firstSeed);
}

void CensusPanel::Show(const BasinPoint& point) {
    point_ = point;
    list_->clear();
    QStringList shares;
    for (const BasinClass& basin : point_.classes) {
        const QString text = ClassText(basin, point_.starts);
        list_->addItem(text);
        // Takes the text before the first " (", such as "33%", and so depends on the wording in
        // ClassText.
        shares.append(text.section(QStringLiteral(" ("), 0, 0));
    }
    setAccessibleDescription(shares.join(QStringLiteral(", ")));
    // Choosing the first row lets the button work at once; an empty list keeps row -1, which
    // ChooseCurrent ignores.
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
    }
    list_->setAccessibleDescription(
        QStringLiteral("%1 attractors over %2 starts").arg(list_->count()).arg(point_.starts));
    // The list redraws itself, but the bar belongs to the panel and needs its own repaint.
    update();
}

void CensusPanel::ChooseCurrent() {
    const int row = list_->currentRow();
    if (row >= 0 && static_cast<std::size_t>(row) < point_.classes.size() && choose_) {
        choose_(point_.classes[static_cast<std::size_t>(row)].firstSeed);
    }
}

// The bar: one segment a class, as wide as its share, in grays from dark to light.
void CensusPanel::paintEvent(QPaintEvent*) {
    // The segment widths divide by this count.
    if (point_.starts == 0) {
        return;
    }
    QPainter painter(this);
    const QRect bar(8, 4, width() - 16, kBarHeight);
    // Kept fractional so that rounding does not add up from segment to segment. In a bar of 400
    // pixels, 30 of 120 starts take 100.
    double left = bar.left();
    const auto count = static_cast<int>(point_.classes.size());
    for (int i = 0; i < count; ++i) {
        const double width =
            bar.width() * static_cast<double>(point_.classes[static_cast<std::size_t>(i)].starts) /
            static_cast<double>(point_.starts);
        // Runs from 40 to 220: three classes get 40, 130 and 220. The max keeps a single class
        // from dividing by zero and gives it 40.
        const int gray = 40 + 180 * i / std::max(1, count - 1);
        painter.fillRect(QRectF(left, bar.top(), width, bar.height()), QColor(gray, gray, gray));
        painter.setPen(Qt::white);
        painter.drawRect(QRectF(left, bar.top(), width, bar.height()));
        left += width;
    }
}

}  // namespace orlimar

// The manual's picture of the window (docs/window-sweep.png), made as a user would make it: a
// sweep opened with row 92 set up, the speed five notches up, the run started and left to stop at
// the row's step (where the window says that the row matches), then a click on the map's cell at
// k1 0.15, alpha 0.35, which lists its rows. Drawn offscreen, so it needs no display, in DejaVu
// Sans named as the application's font (the pictures the window draws name theirs), so that the
// picture does not depend on which font a machine's settings make the default.
//   window_picture SWEEP.csv OUT.png
// A report the window would show in a box is printed instead, and the status is 1.

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QFont>
#include <QMouseEvent>

#include "ui/main_window.h"
#include "ui/regime_map_view.h"
#include "ui/results_view.h"

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "window_picture: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    if (argc != 3) {
        return Fail(QStringLiteral("usage: window_picture SWEEP.csv OUT.png"));
    }
    orlimar::MainWindowOptions options;
    options.Reporter = [](const QString& text) { std::exit(Fail(text)); };
    orlimar::MainWindow window(std::move(options));
    window.show();
    if (!window.openResults(QString::fromLocal8Bit(argv[1]), 92)) {
        return Fail(QStringLiteral("the sweep could not be opened"));
    }
    for (int notch = 0; notch < 5; ++notch) {
        window.setSpeed(window.speed() + 1);
    }
    window.toggleRun();
    while (window.isRunning()) {
        window.runTick();
    }
    if (!window.replayText().contains(QStringLiteral("matches"))) {
        return Fail(QStringLiteral("the run stopped saying: ") + window.replayText());
    }

    orlimar::RegimeMapView* map = window.mapPanel()->MapView();
    const auto& points = map->Map().Points;
    std::size_t cell = points.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].X == 0.15 && points[i].Y == 0.35) {
            cell = i;
        }
    }
    if (cell == points.size()) {
        return Fail(QStringLiteral("the map has no cell at k1 0.15, alpha 0.35"));
    }
    const QPoint centre = map->PointArea(cell).center().toPoint();
    QMouseEvent click(QEvent::MouseButtonPress, centre, map->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &click);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, map->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(map, &release);

    window.refreshScreen();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        return Fail(QStringLiteral("cannot write ") + QString::fromLocal8Bit(argv[2]));
    }
    return 0;
}

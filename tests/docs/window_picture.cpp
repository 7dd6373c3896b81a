// The manual's picture of the window (docs/window-sweep.png), made as a user would make it: a
// sweep opened with row 92 set up, the speed five notches up, the run started and left to stop at
// the row's step (where the window says that the row matches), then a click on the map's cell at
// k1 0.15, alpha 0.35, which lists its rows. Drawn offscreen, so it needs no display, in DejaVu
// Sans named as the application's font (the pictures the window draws name theirs), so that the
// picture does not depend on which font a machine's settings make the default.
//   window_picture SWEEP.csv OUT.png
// With --perturb, the picture of a change made by hand (docs/window-perturb.png): the design
// parameters, seed 7, stepped to step 3000, cell 11 selected and set to 0.5 as typed, 2000 steps
// more.
//   window_picture --perturb OUT.png
// With --census, the attractors of the current parameters (docs/window-census.png): seed 7 set up,
// stopped and stepped to step 2000, K1 0.8 typed in its field, File > Basins… with 12 starts of
// 5000 steps.
//   window_picture --census OUT.png
// With --sweep-dialog, File > Sweep…'s dialog (docs/window-sweep-dialog.png): seed 7 stepped to
// step 2000, the dialog's first values swept from the window into window-dialog-sweep.csv (its map
// beside the ring), and the dialog opened again over the window.
//   window_picture --sweep-dialog OUT.png
// A report the window would show in a box is printed instead, and the status is 1.

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "ui/cell_editor.h"
#include "ui/main_window.h"
#include "ui/regime_map_view.h"
#include "ui/results_view.h"
#include "ui/sweep_dialog.h"

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "window_picture: %s\n", qPrintable(message));
    return 1;
}

int Save(QWidget& window, const char* path) {
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(path), "PNG")) {
        return Fail(QStringLiteral("cannot write ") + QString::fromLocal8Bit(path));
    }
    return 0;
}

int PerturbPicture(orlimar::MainWindow& window, const char* path) {
    window.setUpSeed(7);
    window.toggleRun();
    for (const int step : {3000, 5000}) {
        while (window.stepCount() < step) {
            window.stepOnce();
        }
        if (step == 3000) {
            window.selectCell(11);
            window.cellEditor()->PopulationField()->setText(QStringLiteral("0.5"));
            if (!window.setSelectedCell(QStringLiteral("0.5"))) {
                return Fail(QStringLiteral("the change was refused"));
            }
        }
    }
    window.refreshScreen();
    return Save(window, path);
}

// Seed 7 stepped to step 2000 and stopped there, so that no tick moves the run while the picture
// is made.
bool StoppedAtStep2000(orlimar::MainWindow& window) {
    window.setUpSeed(7);
    if (window.isRunning()) {
        window.toggleRun();
    }
    while (!window.isRunning() && window.stepCount() < 2000) {
        window.stepOnce();
    }
    return !window.isRunning() && window.stepCount() == 2000;
}

int CensusPicture(orlimar::MainWindow& window, const char* path) {
    if (!StoppedAtStep2000(window)) {
        return Fail(QStringLiteral("the run did not stop at step 2000"));
    }
    auto* k1 = window.findChild<QLineEdit*>(QStringLiteral("E_K1"));
    if (k1 == nullptr) {
        return Fail(QStringLiteral("the window has no K1 field"));
    }
    k1->setText(QStringLiteral("0.8"));
    if (!window.census(QStringLiteral("12"), QStringLiteral("5000"))) {
        return Fail(QStringLiteral("the census did not run"));
    }
    window.refreshScreen();
    return Save(window, path);
}

int SweepDialogPicture(orlimar::MainWindow& window, const char* path) {
    if (!StoppedAtStep2000(window)) {
        return Fail(QStringLiteral("the run did not stop at step 2000"));
    }
    const orlimar::SweepForm form;
    if (!window.sweep(form, QStringLiteral("window-dialog-sweep.csv"))) {
        return Fail(QStringLiteral("the sweep did not end: ") + window.replayText());
    }
    window.refreshScreen();
    QApplication::processEvents();
    QImage picture = window.grab().toImage();
    // The dialog where it opens, centred over the window, with the frame a window manager would
    // draw reduced to a line.
    orlimar::SweepDialog dialog(form, window.model().Params(), U'.', &window);
    dialog.show();
    QApplication::processEvents();
    const QImage shown = dialog.grab().toImage();
    const QPoint corner((picture.width() - shown.width()) / 2,
                        (picture.height() - shown.height()) / 2);
    QPainter painter(&picture);
    painter.drawImage(corner, shown);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(corner, shown.size()).adjusted(-1, -1, 0, 0));
    painter.end();
    if (!picture.save(QString::fromLocal8Bit(path), "PNG")) {
        return Fail(QStringLiteral("cannot write ") + QString::fromLocal8Bit(path));
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    if (argc != 3) {
        return Fail(QStringLiteral(
            "usage: window_picture SWEEP.csv|--perturb|--census|--sweep-dialog OUT.png"));
    }
    orlimar::MainWindowOptions options;
    options.DecimalSeparator = U'.';
    options.Reporter = [](const QString& text) { std::exit(Fail(text)); };
    orlimar::MainWindow window(std::move(options));
    window.show();
    const QString what = QString::fromLocal8Bit(argv[1]);
    if (what == QStringLiteral("--perturb")) {
        return PerturbPicture(window, argv[2]);
    }
    if (what == QStringLiteral("--census")) {
        return CensusPicture(window, argv[2]);
    }
    if (what == QStringLiteral("--sweep-dialog")) {
        return SweepDialogPicture(window, argv[2]);
    }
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
    return Save(window, argv[2]);
}

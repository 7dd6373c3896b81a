#pragma once
// A sweep opened in the window: its regime map with choosers for the x and y parameters and the
// value column (SweepMapPanel), and its rows, all of them or those of the map point last chosen
// (SweepRowsPanel), from which a row's run is set up. A scan, which varies one parameter, shows
// its rows only.
//
// The map is the one orlimar-sim map draws from the same file (readback/map_data.h, drawn by
// render/regime_map.h). It starts with the first two parameters that vary, in ParamTable's order,
// and the map's default column. A sweep the window is making is mapped as its rows arrive, and
// once they are all there its map is the finished file's. The panels never change the window's run
// themselves: they hand the chosen point's rows and the chosen row to their handlers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "readback/map_data.h"
#include "readback/results_file.h"
#include "ui/arriving_sweep.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace orlimar {

class RegimeMapView;
class SweepRowsModel;

class SweepMapPanel : public QWidget {
  public:
    explicit SweepMapPanel(QWidget* parent = nullptr);

    // The sweep to map; its map is drawn at once.
    void SetResults(std::shared_ptr<const ResultsFile> results);

    // A sweep being made, mapped as its rows arrive (ui/arriving_sweep.h), the choosers set as
    // SetResults() sets them for its finished file, the value chooser on the column the sweep
    // keeps and disabled. AddRows() hands on the rows that came since;
    // the map is drawn again once they are all there, and before that at most every so often,
    // so that a map slow to draw does not keep the window from its run. Its points list no rows
    // until the finished file is opened.
    void StartSweep(std::unique_ptr<ArrivingSweep> sweep);
    void AddRows(const std::vector<std::string>& rows);
    // A sweep that will not be finished: its rows are let go, the map drawn from them stays.
    void EndSweep();
    const ArrivingSweep* Arriving() const { return arriving_.get(); }

    // The rows of the point chosen on the map, in file order, and the point in words.
    using PointHandler =
        std::function<void(const std::vector<std::uint64_t>& rows, const QString& where)>;
    void SetPointHandler(PointHandler handler) { onPoint_ = std::move(handler); }

    QComboBox* XChooser() const { return x_; }
    QComboBox* YChooser() const { return y_; }
    QComboBox* ValueChooser() const { return value_; }
    RegimeMapView* MapView() const { return map_; }

    // The request the choosers make.
    MapRequest Request() const;

  private:
    // `value` is chosen when the header has it.
    void FillChoosers(const std::vector<std::string>& header,
                      const std::function<bool(std::size_t)>& varies, const std::string& value);
    void UpdateMap();
    MapData ReadMap(const MapRequest& request);
    void ChoosePoint(std::size_t index);

    std::shared_ptr<const ResultsFile> results_;
    std::unique_ptr<ArrivingSweep> arriving_;  // instead of results_ while a sweep is made
    QTimer* redraw_;                           // the arriving sweep's next drawing
    QElapsedTimer sinceDrawn_;
    qint64 drawingMs_ = 0;  // what the last drawing took
    QComboBox* x_;
    QComboBox* y_;
    QComboBox* value_;
    RegimeMapView* map_;
    PointHandler onPoint_;
    bool filling_ = false;  // the choosers are being filled: no map yet
};

class SweepRowsPanel : public QWidget {
  public:
    explicit SweepRowsPanel(QWidget* parent = nullptr);
    ~SweepRowsPanel() override;

    void SetResults(std::shared_ptr<const ResultsFile> results);

    // Lists `rows` (counted from 1, in file order), saying `where` they are from.
    void ShowRows(std::vector<std::uint64_t> rows, const QString& where);
    void ShowAllRows();
    std::vector<std::uint64_t> ListedRows() const;

    // The file row whose run the window shows, if any: the listing makes it the current row
    // whenever it holds it.
    void MarkRow(std::optional<std::uint64_t> row);

    // Makes the listed row at `index` the current one; the file row under the table's cursor.
    void SetCurrentIndex(int index);
    std::optional<std::uint64_t> CurrentRow() const;

    // Called with the file row to set up: double-click, Enter, or the button.
    void SetRowHandler(std::function<void(std::uint64_t)> handler) { onRow_ = std::move(handler); }

    QTableView* Table() const { return table_; }
    QPushButton* AllRowsButton() const { return allRows_; }
    QPushButton* SetUpButton() const { return setUp_; }
    QString Caption() const;

  private:
    void SetUpCurrent();
    void ShowMarkedRow();

    std::shared_ptr<const ResultsFile> results_;
    std::unique_ptr<SweepRowsModel> model_;
    QLabel* caption_;
    QPushButton* allRows_;
    QTableView* table_;
    QPushButton* setUp_;
    std::optional<std::uint64_t> marked_;
    std::function<void(std::uint64_t)> onRow_;
};

}  // namespace orlimar

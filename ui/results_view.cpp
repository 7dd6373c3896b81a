/*
 * Provides two panels for a sweep's results: SweepMapPanel draws one value over two parameters,
 * and SweepRowsPanel lists rows in a table. The map comes either from an opened results file or
 * from a sweep still arriving; setting one drops the other. Choosing a point on the map looks up
 * the file rows at its coordinates and passes them to a handler, in the form that the rows panel's
 * ShowRows takes. SweepRowsModel stands between the table and the file and reads cells only on
 * demand.
 */
#include "ui/results_view.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "model/number_text.h"
#include "store/input_text.h"
#include "ui/regime_map_view.h"

namespace orlimar {

namespace {

// Rows read back for the table; enough for many screens of it.
constexpr std::size_t kCachedRows = 1024;

// A map of a sweep being made is drawn again at most this often, and at most once in as many
// times as long as it took to draw.
constexpr qint64 kLeastMsBetweenDrawings = 500;
constexpr qint64 kDrawingsApart = 25;
constexpr const char* kTooLargeToMapYet =
    "The sweep is too large to be mapped while it is made; its map shows once it is done";

QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

QString FileName(const ResultsFile& results) {
    return QString::fromStdString(std::filesystem::path(results.Path()).filename().string());
}

// A message of the map's reader without the option names of the command line it also serves
// ("--value: ..." reads "value: ...").
QString MapMessage(const std::string& message) {
    // Only a leading "--" is removed; dashes further on in the message stay.
    QString text = FromStd(message);
    if (text.startsWith(QStringLiteral("--"))) {
        text.remove(0, 2);
    }
    return text;
}

RegimeMap PictureOf(const MapData& data, const MapRequest& request) {
    RegimeMap map;
    map.Title = FromStd(MapTitle(request));
    map.Caption = FromStd(MapCaption(data));
    map.XName = FromStd(request.x);
    map.YName = FromStd(request.y);
    map.ValueName = FromStd(request.value);
    map.Grid = data.grid;
    map.Discrete = data.discrete;
    map.Log = data.log;
    // The order of the points is kept, so an index chosen in the view is also the point's index in
    // the data.
    for (const MapPoint& point : data.points) {
        using State = RegimeMapPoint::State;
        // Any state other than Value and Faulted becomes Empty, which the view words as "no
        // value".
        const State state = point.state == MapPoint::State::Value     ? State::Value
                            : point.state == MapPoint::State::Faulted ? State::Faulted
                                                                      : State::Empty;
        map.Points.push_back({point.x, point.y, point.value, state});
    }
    return map;
}

QComboBox* AddChooser(QWidget* parent, QHBoxLayout* row, const char* name, const char* label,
                      const char* accessibleName) {
    auto* text = new QLabel(QString::fromUtf8(label), parent);
    auto* chooser = new QComboBox(parent);
    chooser->setObjectName(QString::fromLatin1(name));
    chooser->setAccessibleName(QString::fromUtf8(accessibleName));
    chooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The buddy makes the letter after "&" in the label work: its shortcut moves the focus to the
    // chooser, as a label cannot take it.
    text->setBuddy(chooser);
    row->addWidget(text);
    row->addWidget(chooser);
    return chooser;
}

}  // namespace

// The rows of a sweep as a table: its columns, one line per listed file row, the file row's number
// in the vertical header. Cells are read from the file as the table shows them.
class SweepRowsModel : public QAbstractTableModel {
  public:
    // Without `rows` the model lists the whole file, while an empty list shows no rows at all. The
    // cache is keyed by row number alone, so it must be cleared here, or cells of the previous
    // file would show up under the new one.
    void Reset(std::shared_ptr<const ResultsFile> results,
               std::optional<std::vector<std::uint64_t>> rows) {
        beginResetModel();
        results_ = std::move(results);
        rows_ = std::move(rows);
        cache_.clear();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A table has no rows below a cell, so a valid parent has none.
        if (parent.isValid() || !results_) {
            return 0;
        }
        return static_cast<int>(rows_ ? rows_->size() : results_->Rows());
    }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || !results_ ? 0 : static_cast<int>(results_->Header().size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        const std::vector<std::string>& cells = CellsOf(FileRow(index.row()));
        const auto column = static_cast<std::size_t>(index.column());
        // A row that could not be read has a single cell, its error text, so its other columns
        // come out empty.
        return column < cells.size() ? FromStd(cells[column]) : QString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || !results_) {
            return {};
        }
        if (orientation == Qt::Vertical) {
            // Shows the number in the file, not the line in the table: a listing of rows 4 and 9
            // is headed 4 and 9.
            return QString::number(FileRow(section));
        }
        const auto column = static_cast<std::size_t>(section);
        return column < results_->Header().size() ? FromStd(results_->Header()[column])
                                                  : QVariant();
    }

    std::uint64_t FileRow(int listed) const {
        const auto index = static_cast<std::size_t>(listed);
        return rows_ ? rows_->at(index) : index + 1;
    }

    std::vector<std::uint64_t> Listed() const {
        if (rows_) {
            return *rows_;
        }
        std::vector<std::uint64_t> all;
        // Without results the loop does not run and the list is empty.
        for (std::uint64_t row = 1; results_ && row <= results_->Rows(); ++row) {
            all.push_back(row);
        }
        return all;
    }

  private:
    // The returned reference holds only until the next call, which may clear the cache. data()
    // copies what it needs at once.
    const std::vector<std::string>& CellsOf(std::uint64_t row) const {
        if (const auto found = cache_.find(row); found != cache_.end()) {
            return found->second;
        }
        // A full cache is dropped whole instead of row by row; the rows still in view are read
        // again when the table next asks for them.
        if (cache_.size() >= kCachedRows) {
            cache_.clear();
        }
        std::vector<std::string> cells;
        try {
            cells = results_->Cells(row);
        } catch (const UsageError& error) {
            cells = {error.what()};  // shown in the first column, in place of the row
        }
        // An error text is cached like a row's cells, so repainting an unreadable row does not try
        // the file again each time.
        return cache_.emplace(row, std::move(cells)).first->second;
    }

    std::shared_ptr<const ResultsFile> results_;
    std::optional<std::vector<std::uint64_t>> rows_;
    // Mutable because data() is const but fills the cache as it reads.
    mutable std::map<std::uint64_t, std::vector<std::string>> cache_;
};

SweepMapPanel::SweepMapPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sweepMapPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* choosers = new QHBoxLayout();
    x_ = AddChooser(this, choosers, "mapX", "&x:", "Map x");
    y_ = AddChooser(this, choosers, "mapY", "&y:", "Map y");
    value_ = AddChooser(this, choosers, "mapValue", "&value:", "Map value");
    choosers->addStretch(1);
    layout->addLayout(choosers);
    map_ = new RegimeMapView(this);
    map_->setObjectName(QStringLiteral("regimeMap"));
    layout->addWidget(map_, 1);
    setTabOrder(x_, y_);
    setTabOrder(y_, value_);
    setTabOrder(value_, map_);
    for (QComboBox* chooser : {x_, y_, value_}) {
        connect(chooser, &QComboBox::currentIndexChanged, this, [this] {
            // Clearing and filling the choosers changes their index too; without this check each
            // such change would draw a map from half-filled choosers.
            if (!filling_) {
                UpdateMap();
            }
        });
    }
    map_->SetChooseHandler([this](std::size_t index) { ChoosePoint(index); });
    redraw_ = new QTimer(this);
    // Fires once per start, so nothing is redrawn when no more rows arrive.
    redraw_->setSingleShot(true);
    connect(redraw_, &QTimer::timeout, this, [this] { UpdateMap(); });
}

// The arriving sweep is dropped before the choosers are filled, because FillChoosers ends by
// drawing and ReadMap prefers an arriving sweep to the file. A drawing still pending for that
// sweep is cancelled as well.
void SweepMapPanel::SetResults(std::shared_ptr<const ResultsFile> results) {
    results_ = std::move(results);
    arriving_.reset();
    redraw_->stop();
    value_->setEnabled(true);
    FillChoosers(
        results_->Header(), [this](std::size_t param) { return results_->Varies(param); },
        MapRequest().value);
}

// Until the file is opened only the value column the arriving sweep keeps can be drawn.
void SweepMapPanel::StartSweep(std::unique_ptr<ArrivingSweep> sweep) {
    results_.reset();
    arriving_ = std::move(sweep);
    redraw_->stop();
    value_->setEnabled(false);
    FillChoosers(
        arriving_->Header(), [this](std::size_t param) { return arriving_->Varies(param); },
        arriving_->Value());
}

// Leaves the map on screen as it is. AddRows ignores rows that come after this, since it finds no
// arriving sweep.
void SweepMapPanel::EndSweep() {
    arriving_.reset();
    redraw_->stop();
    value_->setEnabled(true);
}

void SweepMapPanel::AddRows(const std::vector<std::string>& rows) {
    if (!arriving_ || rows.empty()) {
        return;
    }
    try {
        arriving_->Add(rows);
    } catch (const UsageError& error) {
        // Here the sweep is kept, so later rows are still added. When memory runs out, the handler
        // below ends the sweep and so gives up what it holds.
        redraw_->stop();
        map_->SetMessage(MapMessage(error.what()));
        return;
    } catch (const std::bad_alloc&) {
        EndSweep();
        map_->SetMessage(QString::fromUtf8(kTooLargeToMapYet));
        return;
    }
    if (arriving_->Complete()) {
        // The last rows are drawn at once instead of waiting for the timer, so the finished map
        // shows without delay.
        redraw_->stop();
        UpdateMap();
    } else if (!redraw_->isActive()) {
        // The window's share of drawing stays below 1 / kDrawingsApart whatever a map costs.
        const qint64 apart = std::max(kLeastMsBetweenDrawings, kDrawingsApart * drawingMs_);
        // A timer already running is left alone, as restarting it for every batch would keep
        // putting the drawing off. If the last map took 40 ms and was done 300 ms ago, the gap is
        // the larger of 500 and 25 * 40 = 1000 ms, so the timer gets 700 ms. Once the gap has
        // passed it gets 0 and fires when control returns to the event loop.
        redraw_->start(static_cast<int>(std::max<qint64>(0, apart - sinceDrawn_.elapsed())));
    }
}

void SweepMapPanel::FillChoosers(const std::vector<std::string>& header,
                                 const std::function<bool(std::size_t)>& varies,
                                 const std::string& value) {
    // Holds back the choosers' handlers until all three are filled; the one drawing for all the
    // changes is made at the end.
    filling_ = true;
    x_->clear();
    y_->clear();
    value_->clear();
    std::vector<int> varying;
    for (std::size_t param = 0; param < ParamCount; ++param) {
        const QString key = FromStd(std::string(ParamTable[param].Key));
        x_->addItem(key);
        y_->addItem(key);
        if (varies(param)) {
            varying.push_back(static_cast<int>(param));
        }
    }
    // The first two parameters that vary become x and y: if 2 and 5 vary, these are x and y. If
    // only 2 varies, y becomes 3, and the remainder turns the index after the last parameter into
    // 0, so that y is not the same as x. If none varies, x is 0 and y is 1.
    x_->setCurrentIndex(varying.empty() ? 0 : varying[0]);
    y_->setCurrentIndex(varying.size() > 1 ? varying[1] : (x_->currentIndex() + 1) % ParamCount);
    for (const std::string& column : header) {
        // ParamIndex gives ParamCount for a name that is not a parameter. Parameters are offered
        // as x and y, not as values, and the three columns named here are not offered at all.
        if (ParamIndex(column) == ParamCount && column != "point" && column != "seed" &&
            column != "status") {
            value_->addItem(FromStd(column));
        }
    }
    const int preferred = value_->findText(FromStd(value));
    // findText gives -1 when the file lacks the preferred column; the first column offered is
    // taken then.
    value_->setCurrentIndex(preferred >= 0 ? preferred : 0);
    filling_ = false;
    UpdateMap();
}

MapRequest SweepMapPanel::Request() const {
    MapRequest request;
    request.x = x_->currentText().toStdString();
    request.y = y_->currentText().toStdString();
    request.value = value_->currentText().toStdString();
    return request;
}

// Needs results_ or arriving_ to be set, which UpdateMap checks. The file is opened and read anew
// for every map, so a change of chooser costs a full read. Failures leave as UsageError, which
// UpdateMap shows in place of the map.
MapData SweepMapPanel::ReadMap(const MapRequest& request) {
    if (arriving_) {
        return arriving_->Map(request);
    }
    std::ifstream in(results_->Path(), std::ios::binary);
    if (!in) {
        throw UsageError(results_->Path() + ": cannot be read");
    }
    return ReadSweepMap(in, FileName(*results_).toStdString(), request);
}

void SweepMapPanel::UpdateMap() {
    if (!results_ && !arriving_) {
        return;
    }
    QElapsedTimer drawing;
    drawing.start();
    const MapRequest request = Request();
    try {
        RegimeMap picture = PictureOf(ReadMap(request), request);
        // Says in the picture itself that more rows are to come, in place of the usual caption.
        if (arriving_ && !arriving_->Complete()) {
            picture.Caption = QStringLiteral("%1 of %2 rows so far")
                                  .arg(arriving_->Arrived())
                                  .arg(arriving_->Rows());
        }
        map_->SetMap(std::move(picture));
    } catch (const UsageError& error) {
        map_->SetMessage(MapMessage(error.what()));
    } catch (const std::bad_alloc&) {
        EndSweep();
        map_->SetMessage(QString::fromUtf8(kTooLargeToMapYet));
    }
    // The time covers reading and rendering, since SetMap draws the picture before it returns, and
    // it is taken after a failure too. sinceDrawn_ starts only now, so AddRows measures the gap
    // from the end of one drawing to the start of the next.
    drawingMs_ = drawing.elapsed();
    sinceDrawn_.start();
}

void SweepMapPanel::ChoosePoint(std::size_t index) {
    const RegimeMapPoint& point = map_->Map().Points.at(index);
    // The names come from the map on screen, which is what the point's coordinates belong to.
    const std::size_t xParam = ParamIndex(map_->Map().XName.toStdString());
    const std::size_t yParam = ParamIndex(map_->Map().YName.toStdString());
    // While a sweep is arriving there is no file to look rows up in: the view still frames the
    // point, but no rows are handed on.
    if (!results_ || xParam == ParamCount || yParam == ParamCount) {
        return;
    }
    const QString where = QStringLiteral("%1 %2, %3 %4")
                              .arg(map_->Map().XName, FromStd(ShortestRoundTrip(point.X)),
                                   map_->Map().YName, FromStd(ShortestRoundTrip(point.Y)));
    if (onPoint_) {
        onPoint_(results_->RowsAt(xParam, point.X, yParam, point.Y), where);
    }
}

SweepRowsPanel::SweepRowsPanel(QWidget* parent)
    : QWidget(parent), model_(std::make_unique<SweepRowsModel>()) {
    setObjectName(QStringLiteral("sweepRowsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    auto* top = new QHBoxLayout();
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("rowsCaption"));
    allRows_ = new QPushButton(QStringLiteral("&All rows"), this);
    allRows_->setObjectName(QStringLiteral("allRows"));
    allRows_->setToolTip(QStringLiteral("List every row of the sweep"));
    setUp_ = new QPushButton(QStringLiteral("Set &up run"), this);
    setUp_->setObjectName(QStringLiteral("setUpRow"));
    setUp_->setToolTip(QStringLiteral(
        "Set up the run of the current row, stopped at step 0 (or double-click the row)"));
    top->addWidget(caption_, 1);
    top->addWidget(allRows_);
    top->addWidget(setUp_);
    layout->addLayout(top);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("sweepRows"));
    table_->setAccessibleName(QStringLiteral("Sweep rows"));
    // The table does not take over the model, which stays with model_; the destructor depends on
    // this.
    table_->setModel(model_.get());
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);  // Tab leaves the table, as everywhere else
    table_->horizontalHeader()->setDefaultSectionSize(72);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    layout->addWidget(table_, 1);
    caption_->setBuddy(table_);
    // The table was created after both buttons, so without these calls Tab would reach "Set up
    // run" before the table in which its row is picked.
    setTabOrder(allRows_, table_);
    setTabOrder(table_, setUp_);
    connect(allRows_, &QPushButton::clicked, this, [this] { ShowAllRows(); });
    connect(setUp_, &QPushButton::clicked, this, [this] { SetUpCurrent(); });
    connect(table_, &QTableView::activated, this, [this] { SetUpCurrent(); });
}

SweepRowsPanel::~SweepRowsPanel() {
    // Members are destroyed before the base class deletes the child widgets, so the table would
    // outlive its model; it lets go of the model first.
    table_->setModel(nullptr);
}

void SweepRowsPanel::SetResults(std::shared_ptr<const ResultsFile> results) {
    results_ = std::move(results);
    ShowAllRows();
}

void SweepRowsPanel::ShowRows(std::vector<std::uint64_t> rows, const QString& where) {
    // Counted now, because the next line moves the list away.
    const std::size_t count = rows.size();
    model_->Reset(results_, std::move(rows));
    table_->resizeColumnsToContents();
    caption_->setText(QStringLiteral("%1 of %2 rows at %3")
                          .arg(count)
                          .arg(results_ ? results_->Rows() : 0)
                          .arg(where));
    // Makes the first row current so that "Set up run" has a row to work on. ShowMarkedRow comes
    // after it and moves on to the marked row if that is listed.
    if (count > 0) {
        SetCurrentIndex(0);
    }
    ShowMarkedRow();
}

void SweepRowsPanel::ShowAllRows() {
    model_->Reset(results_, std::nullopt);
    table_->resizeColumnsToContents();
    caption_->setText(
        results_
            ? QStringLiteral("All %1 rows of %2").arg(results_->Rows()).arg(FileName(*results_))
            : QString());
    ShowMarkedRow();
}

void SweepRowsPanel::MarkRow(std::optional<std::uint64_t> row) {
    // The mark is remembered and applied again with every new listing, even if its row is not
    // listed now. Clearing the mark leaves the table's selection as it is.
    marked_ = row;
    ShowMarkedRow();
}

void SweepRowsPanel::ShowMarkedRow() {
    if (!marked_) {
        return;
    }
    // Goes through all lines, as a chosen listing may hold any rows in any order. If the marked
    // row is not among them, the current row stays.
    for (int index = 0; index < model_->rowCount(); ++index) {
        if (model_->FileRow(index) == *marked_) {
            SetCurrentIndex(index);
            table_->scrollTo(model_->index(index, 0));
            return;
        }
    }
}

std::vector<std::uint64_t> SweepRowsPanel::ListedRows() const {
    return model_->Listed();
}

void SweepRowsPanel::SetCurrentIndex(int index) {
    // The current index is what CurrentRow reads and where the arrow keys start from.
    table_->setCurrentIndex(model_->index(index, 0));
    table_->selectRow(index);
}

std::optional<std::uint64_t> SweepRowsPanel::CurrentRow() const {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) {
        return std::nullopt;
    }
    // Gives the row's number in the file, so the result stays meaningful when the listing changes.
    return model_->FileRow(current.row());
}

QString SweepRowsPanel::Caption() const {
    return caption_->text();
}

void SweepRowsPanel::SetUpCurrent() {
    // Does nothing without a current row, as in an empty listing, or without a handler.
    if (const auto row = CurrentRow(); row && onRow_) {
        onRow_(*row);
    }
}

}  // namespace orlimar

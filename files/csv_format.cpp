#include "csv_format.h"

#include <algorithm>
#include <charconv>

#include "csv_lines.h"
#include "input_text.h"
#include "number_text.h"

namespace orlimar {

std::string RunHeader(bool detail) {
    std::string header = PopulationHeader();
    if (detail) {
        for (const std::string_view prefix : {"att", "rep", "pot", "color"}) {
            AppendCellColumns(header, prefix);
        }
    }
    return header;
}

std::string RunRowText(const RunRow& row, bool detail) {
    std::string text = PopulationRow(row.step, row.populations);
    if (detail) {
        for (const Shares* values : {&row.attraction, &row.repulsion, &row.potential}) {
            for (const double value : *values) {
                AppendReal(text, value);
            }
        }
        for (const std::int32_t color : row.colors) {
            AppendInteger(text, color);
        }
    }
    return text;
}

RunCsv::RunCsv(std::ostream& out, bool detail) : out_(out), detail_(detail) {
    out_ << RunHeader(detail_) << '\n';
}

bool RunCsv::Row(const RunRow& row) {
    out_ << RunRowText(row, detail_) << '\n';
    return true;
}

std::vector<std::string> SweepColumnNames(bool designPoints) {
    std::vector<std::string> names;
    if (designPoints) {
        names.emplace_back("point");
    }
    for (const ParamInfo& param : ParamTable) {
        names.emplace_back(param.Key);
    }
    for (const char* name :
         {"seed", "status", "steps", "sum", "max", "peaks", "clusters", "settled", "period"}) {
        names.emplace_back(name);
    }
    for (int i = 0; i < CellCount; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        names.push_back(std::move(name));
    }
    return names;
}

std::string SweepHeader(bool designPoints) {
    std::string header;
    for (const std::string& name : SweepColumnNames(designPoints)) {
        AppendText(header, name);
    }
    return header;
}

namespace {

// The cells that say which run a row is: its point, parameters and seed.
std::string SweepKeyText(const SweepRecord& record) {
    std::string text;
    if (record.point) {
        AppendInteger(text, static_cast<std::int64_t>(*record.point));
    }
    for (const double value : record.params) {
        AppendReal(text, value);
    }
    AppendText(text, record.seed ? std::to_string(*record.seed) : std::string());
    return text;
}

bool IsInteger(std::string_view cell, bool emptyToo) {
    if (cell.empty()) {
        return emptyToo;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return error == std::errc() && end == cell.data() + cell.size();
}

bool IsReal(std::string_view cell) {
    double value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return !cell.empty() && error == std::errc() && end == cell.data() + cell.size();
}

}  // namespace

std::string SweepRowProblem(const SweepGrid& grid, bool designPoints, std::uint64_t row,
                            std::string_view line) {
    const std::vector<std::string> names = SweepColumnNames(designPoints);
    const std::vector<std::string> cells = CsvCells(line);
    if (cells.size() != names.size()) {
        return std::to_string(cells.size()) + " cells, not " + std::to_string(names.size());
    }
    const std::vector<std::string> key = CsvCells(SweepKeyText(grid.Key(row)));
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (cells[i] != key[i]) {
            return names[i] + " is " + Quoted(cells[i]) + ", not this sweep's " + key[i];
        }
    }
    for (std::size_t i = key.size(); i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool fits = name == "status" ? !cells[i].empty()
                          : name == "steps" || name == "peaks" || name == "clusters"
                              ? IsInteger(cells[i], false)
                          : name == "settled" || name == "period" ? IsInteger(cells[i], true)
                                                                  : IsReal(cells[i]);
        if (!fits) {
            return name + " is " + Quoted(cells[i]);
        }
    }
    return "";
}

std::string SweepRowText(const SweepRecord& record) {
    std::string text = SweepKeyText(record);
    AppendText(text, record.status);
    AppendInteger(text, record.steps);
    AppendReal(text, record.summary.sum);
    AppendReal(text, record.summary.max);
    AppendInteger(text, record.summary.peaks);
    AppendInteger(text, record.summary.clusters);
    AppendText(text, record.settled ? std::to_string(record.settled->step) : std::string());
    AppendText(text, record.settled ? std::to_string(record.settled->period) : std::string());
    for (const double share : record.last) {
        AppendReal(text, share);
    }
    return text;
}

bool WriteSweepCsv(const SweepSettings& settings, std::ostream& out, const std::atomic<bool>& stop,
                   const SweepProgress& progress, const SweepPart& part) {
    const SweepGrid grid(settings);
    const auto [shardFirst, end] = grid.ShardRows(settings.shard);
    const std::uint64_t first = std::min(end, shardFirst + part.skipRows);
    if (part.header) {
        out << SweepHeader(settings.design.has_value()) << '\n';
    }
    const auto makers = SweepRowMakers<std::string>(
        grid, stop, [](SweepRecord&& record) { return SweepRowText(record); });
    return WriteRowsInOrder(first, end, settings.jobs, out, stop, makers, progress);
}

}  // namespace orlimar

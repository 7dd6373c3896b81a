#include "csv_format.h"

#include <algorithm>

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
         {"seed", "status", "steps", "sum", "max", "peaks", "settled", "period"}) {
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

std::string SweepRowText(const SweepRecord& record) {
    std::string text;
    if (record.point) {
        AppendInteger(text, static_cast<std::int64_t>(*record.point));
    }
    for (const double value : record.params) {
        AppendReal(text, value);
    }
    AppendText(text, record.seed ? std::to_string(*record.seed) : std::string());
    AppendText(text, record.status);
    AppendInteger(text, record.steps);
    AppendReal(text, record.summary.sum);
    AppendReal(text, record.summary.max);
    AppendInteger(text, record.summary.peaks);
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

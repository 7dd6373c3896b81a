// verify of a census's rows: each grid point holding a chosen row re-run as a census of its own,
// its attractor numbers taken from the numbering of every row before it.

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <stdexcept>
#include <utility>

#include "commands/attractor_stability.h"
#include "commands/verify_parts.h"
#include "files/basins_rows.h"
#include "files/settings_json.h"
#include "runner/basins.h"
#include "store/open_output.h"

namespace orlimar::verification {

namespace {

// The number in a census row's attractor column, or 0 when the cell holds none.
std::int64_t AttractorCell(const std::optional<std::string>& line) {
    static const std::size_t column = [] {
        const std::vector<std::string> names = BasinsColumnNames();
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), "attractor") -
                                        names.begin());
    }();
    std::int64_t number = 0;
    if (line) {
        const std::vector<std::string> cells = CsvCells(*line);
        if (column < cells.size()) {
            std::from_chars(cells[column].data(), cells[column].data() + cells[column].size(),
                            number);
        }
    }
    return number;
}

}  // namespace

Done VerifyCensus(const Work& work) {
    const std::string source = SidecarPath(work.path);
    BasinsSettings settings = BasinsFromDescription(Field(work.sidecar, "basins", source), source);
    CheckGridSha256(work, "basins", settings.axes);
    settings.shard = ShardFromDescription(Field(work.sidecar, "shard", source), source);
    settings.jobs = work.jobs;
    const BasinsGrid grid(settings);
    const auto [first, end] = grid.ShardPoints(settings.shard);
    const std::string header = BasinsHeader();
    CsvFileLines lines(work.path);
    Compare(lines, header, 0, header);
    const std::vector<std::uint64_t> chosen = ChooseRows(work.fileRows, work.count);
    const auto holdsChosen = [&](std::uint64_t from, std::uint64_t to) {  // rows, from 1
        const auto at = std::lower_bound(chosen.begin(), chosen.end(), from - 1);
        return at != chosen.end() && *at < to - 1;
    };

    // A point run alone cannot know its attractor numbers: they continue from the points before
    // it. The rows are numbered again as they are read, and the numbers of the points to re-run
    // kept; the first row whose number is not the numbering's stops the reading there.
    BasinsRows kept(settings, grid, first, false);
    std::map<std::uint64_t, std::vector<std::int64_t>> numbering;  // by point of the shard
    std::vector<std::int64_t> written;                             // the point being read
    std::uint64_t row = 0;
    std::uint64_t misnamedRow = 0;
    std::string misnamed;
    kept.complete = [&](const BasinPoint& point) {
        const std::uint64_t index = kept.Points() - 1;
        const std::uint64_t from = row + 1 - point.classes.size();
        std::vector<std::int64_t>& numbers = numbering[index];
        for (std::size_t c = 0; c < point.classes.size(); ++c) {
            numbers.push_back(point.classes[c].attractor);
            if (misnamed.empty() && numbers.back() != written[c]) {
                misnamedRow = from + c;
                misnamed = "attractor is " + std::to_string(written[c]) +
                           ", not the number the rows before it give, " +
                           std::to_string(numbers.back());
            }
        }
        if (misnamed.empty() && !holdsChosen(from, row + 1)) {
            numbering.erase(index);
        }
        written.clear();
    };
    PointRows rows = ReadPointRows(
        work.path, work.fileRows,
        [&](std::string_view line) {
            ++row;
            written.push_back(AttractorCell(std::string(line)));
            const std::string problem = kept.Take(line);
            return problem.empty() ? misnamed : problem;
        },
        [&] { return kept.Points(); });
    if (rows.refused != 0 && !misnamed.empty()) {
        rows.refused = misnamedRow;
    }
    const std::vector<std::uint64_t> points = PointsToRun(rows, chosen, end - first, false);
    std::uint64_t compared = 0;
    for (const std::uint64_t point : points) {
        // The point as a census of its own, on every thread.
        BasinsSettings one = settings;
        const std::array<double, ParamCount> params = grid.ParamsAt(first + point);
        for (std::size_t i = 0; i < ParamCount; ++i) {
            one.axes[i] = {params[i]};
        }
        one.shard = Shard{};
        one.assess = AssessBasinPoint;
        const BasinsGrid oneGrid(one);
        AttractorNames fresh(oneGrid);
        std::optional<BasinPoint> made;
        if (!RunBasins(one, oneGrid, 0, fresh, work.stop, nullptr,
                       [&](BasinPoint&& done) { made = std::move(done); })) {
            return {};
        }
        if (!made) {
            throw std::logic_error("verify: a census of one point handed on no point");
        }
        // A point the reading refused before it was numbered keeps the file's numbers: what is
        // wrong with it is told by another column, or after the re-run.
        const auto numbered = numbering.find(point);
        std::vector<std::optional<std::string>> file;
        for (std::size_t c = 0; c < made->classes.size(); ++c) {
            file.push_back(lines.Line(rows.first[point] + c));
            const bool known = numbered != numbering.end() && c < numbered->second.size();
            made->classes[c].attractor = known ? numbered->second[c] : AttractorCell(file.back());
        }
        const std::string text = BasinsRowsText(*made);
        std::size_t from = 0;
        for (std::size_t c = 0; c < file.size(); ++c) {
            const std::size_t lineEnd = text.find('\n', from);
            CompareLine(file[c], header, rows.first[point] + c, text.substr(from, lineEnd - from));
            from = lineEnd + 1;
            ++compared;
        }
    }
    ThrowIfIncomplete(rows, end - first, "census", "points");
    Done done = Rerun(compared, work.fileRows);
    done.text +=
        " (" + std::to_string(points.size()) + " of " + std::to_string(end - first) + " points)";
    return done;
}

}  // namespace orlimar::verification

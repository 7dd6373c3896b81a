/*
 * Chooses which rows and points a verify re-runs, and throws a Mismatch at the first difference
 * found. For files of points, ReadPointRows records where each point begins, PointsToRun turns the
 * rows from ChooseRows into points, and CompareLine checks the re-run text. ThrowIfIncomplete
 * comes last, so that a difference in a cell is told before a refused or missing row. ChooseRows
 * counts rows from 0, while PointRows and the comparisons count them from 1, with 0 for the
 * header.
 */
#include "commands/verify_parts.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "files/settings_json.h"
#include "store/open_output.h"

namespace orlimar::verification {

void CompareLine(const std::optional<std::string>& kept, const std::string& header,
                 std::uint64_t line, const std::string& rerun, const std::string& other) {
    const std::string of = other.empty() ? "" : " of '" + other + "'";
    const std::string where = (line == 0 ? "the header" : "row " + std::to_string(line)) + of;
    const auto differs = [&](const std::string& what, const std::string& column) {
        Mismatch mismatch(what, line, other, column);
        // The message may name a line of another file, but `line` speaks only of the verified one,
        // so it stays 0 here.
        mismatch.line = other.empty() ? line : 0;
        return mismatch;
    };
    if (!kept) {
        throw differs(where + " is missing from the file", "");
    }
    if (*kept == rerun) {
        return;
    }
    const auto names = CsvCells(header);
    const auto a = CsvCells(*kept);
    const auto b = CsvCells(rerun);
    // Runs to the longer of the two lines, so a cell missing on either side shows as "(none)". A
    // cell beyond the header's names is called by its position from 1.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x(i < a.size() ? a[i] : "(none)");
        const std::string y(i < b.size() ? b[i] : "(none)");
        if (x != y) {
            const std::string column =
                i < names.size() ? std::string(names[i]) : std::to_string(i + 1);
            throw differs(where + " does not match: " + column + " is " + x + " in the file, " + y +
                              " re-run",
                          column);
        }
    }
}

void Compare(CsvFileLines& lines, const std::string& header, std::uint64_t line,
             const std::string& rerun, const std::string& other) {
    CompareLine(lines.Line(line), header, line, rerun, other);
}

std::vector<std::uint64_t> ChooseRows(std::uint64_t total, std::uint64_t count) {
    std::vector<std::uint64_t> chosen;
    if (count >= total) {
        chosen.resize(total);
        std::iota(chosen.begin(), chosen.end(), std::uint64_t{0});
        return chosen;
    }
    // Selection sampling: each number is taken with the chance (still needed) / (still left).
    std::mt19937_64 random(std::random_device{}());
    std::uint64_t needed = count;
    for (std::uint64_t i = 0; i < total && needed > 0; ++i) {
        // With 2 still needed and 2 left, the draw is 0 or 1 and both rows are taken, so exactly
        // `count` rows come out.
        if (std::uniform_int_distribution<std::uint64_t>(0, total - i - 1)(random) < needed) {
            chosen.push_back(i);
            --needed;
        }
    }
    return chosen;
}

Done Rerun(std::uint64_t rows, std::uint64_t of) {
    return {rows, std::to_string(rows) + " of " + std::to_string(of) + " rows re-run"};
}

// With first = {1, 4, 6}, row 5 gives 2 - 1 = point 1. With no points the result wraps to the
// largest number, which PointsToRun erases.
std::uint64_t PointRows::PointOf(std::uint64_t row) const {
    return static_cast<std::uint64_t>(std::upper_bound(first.begin(), first.end(), row) -
                                      first.begin()) -
           1;
}

PointRows ReadPointRows(const std::string& path, std::uint64_t fileRows,
                        const std::function<std::string(std::string_view)>& take,
                        const std::function<std::uint64_t()>& whole) {
    PointRows rows;
    CsvFileLines lines(path);
    for (std::uint64_t row = 1; row <= fileRows; ++row) {
        const std::optional<std::string> line = lines.Line(row);
        if (!line) {
            break;
        }
        // As many whole points as begun ones means this row begins another. It must be asked
        // before `take`, which may complete the point; a refused row is thereby already counted in
        // `first`.
        if (whole() == rows.first.size()) {
            rows.first.push_back(row);
        }
        rows.problem = take(*line);
        if (!rows.problem.empty()) {
            rows.refused = row;
            break;
        }
    }
    rows.whole = whole();
    return rows;
}

std::vector<std::uint64_t> PointsToRun(const PointRows& rows,
                                       const std::vector<std::uint64_t>& chosen,
                                       std::uint64_t points, bool chain) {
    std::set<std::uint64_t> wanted;
    for (const std::uint64_t row : chosen) {
        wanted.insert(rows.PointOf(row + 1));
    }
    // The last point begun is the one the reading stopped in, refused or cut short.
    if (!rows.first.empty() && (rows.refused != 0 || rows.whole < rows.first.size())) {
        wanted.insert(rows.first.size() - 1);
    }
    wanted.erase(wanted.lower_bound(points), wanted.end());  // rows after the last point
    // Chosen points 2 and 5 become 0 to 5.
    if (chain && !wanted.empty()) {
        const std::uint64_t last = *wanted.rbegin();
        for (std::uint64_t point = 0; point < last; ++point) {
            wanted.insert(point);
        }
    }
    return {wanted.begin(), wanted.end()};
}

void CheckGridSha256(const Work& work, const std::string& key,
                     const std::array<std::vector<double>, ParamCount>& axes) {
    const std::string source = SidecarPath(work.path);
    const Json& description = Field(work.sidecar, key, source);
    const auto recorded = description.find("grid_sha256");
    // The type is tested before get, which throws on a value that is not a string.
    if (recorded != description.end() &&
        (!recorded->is_string() || recorded->get<std::string>() != GridSha256(axes))) {
        throw Mismatch{"'" + source +
                       "' does not match its own grid: its grid_sha256 is not the "
                       "SHA-256 of its grid"};
    }
}

void ThrowIfIncomplete(const PointRows& rows, std::uint64_t points, const std::string& kind,
                       const std::string& pointsName) {
    // Told before the count of points, since a refusal ends the reading and can leave that short
    // too.
    if (rows.refused != 0) {
        throw Mismatch{"row " + std::to_string(rows.refused) + " does not fit the " + kind + ": " +
                           rows.problem,
                       rows.refused, "", ""};
    }
    if (rows.whole < points) {
        throw Mismatch{"the file ends after " + std::to_string(rows.whole) + " of its " + kind +
                       "'s " + std::to_string(points) + " " + pointsName};
    }
}

}  // namespace orlimar::verification

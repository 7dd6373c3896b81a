#pragma once
// The pieces of verify (verify.h) that its kinds of file share: the comparison of a kept line with
// its re-run, the rows chosen, and the reading of a file whose rows come in points (a scan's
// values, a census's grid points). Each kind's re-run is one function below; it returns what was
// re-run (Done), which means nothing once `stop` is set, and throws Mismatch at the first
// difference and UsageError when something cannot be read.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model_params.h"
#include "store/csv_lines.h"
#include "store/json.h"

namespace orlimar::verification {

// The first thing that did not come out as the file has it.
struct Mismatch {
    explicit Mismatch(std::string text) : what(std::move(text)) {}
    // Naming line `at` of `other` ("" for the verified file), and the column that differs.
    Mismatch(std::string text, std::uint64_t at, std::string other, std::string differs)
        : what(std::move(text)), named(at), file(std::move(other)), column(std::move(differs)) {}

    std::string what;
    // The row of the verified file whose re-run differs (which the old-maths note explains or
    // not); 0 for the header, another file or the file as a whole.
    std::uint64_t line = 0;
    // The line the message names, of `file` ("" for the verified file), and its column.
    std::optional<std::uint64_t> named;
    std::string file;
    std::string column;
};

// Compares line `line` of a file (`kept`, none when the file ends before it) with the re-run's
// text; throws Mismatch naming the first column that differs. `other` names the file when it is
// not the one verified (a scan's boundaries).
void CompareLine(const std::optional<std::string>& kept, const std::string& header,
                 std::uint64_t line, const std::string& rerun, const std::string& other = "");

void Compare(CsvFileLines& lines, const std::string& header, std::uint64_t line,
             const std::string& rerun, const std::string& other = "");

// `count` of the numbers 0 .. total-1, in increasing order, chosen at random.
std::vector<std::uint64_t> ChooseRows(std::uint64_t total, std::uint64_t count);

// What a verify re-ran: the rows compared, and for its last line "3 of 40 rows re-run".
struct Done {
    std::uint64_t rows = 0;
    std::string text;
};

Done Rerun(std::uint64_t rows, std::uint64_t of);

// Where the points of a file of points (a scan's values, a census's grid points) begin, as its own
// rows tell: their reader takes the rows in order and counts the points it has read whole.
struct PointRows {
    std::vector<std::uint64_t> first;  // each point's first row, from 1, a point half read included
    std::uint64_t whole = 0;           // the points read whole
    std::uint64_t refused = 0;         // the row the reader refused, or 0
    std::string problem;               // what is wrong with it

    // The point row `row` lies in (the one the reader stopped in, for a row beyond).
    std::uint64_t PointOf(std::uint64_t row) const;
};

// `take` reads a row as the file's next (giving what is wrong with it, or ""), `whole` counts the
// points read whole; the reading stops at the first row refused.
PointRows ReadPointRows(const std::string& path, std::uint64_t fileRows,
                        const std::function<std::string(std::string_view)>& take,
                        const std::function<std::uint64_t()>& whole);

// The points to re-run, in order, for the rows chosen (numbers from 0): each point holding one,
// the point the reading stopped in (so that a changed cell there is named by its column), and for
// a chain every point up to the last of them.
std::vector<std::uint64_t> PointsToRun(const PointRows& rows,
                                       const std::vector<std::uint64_t>& chosen,
                                       std::uint64_t points, bool chain);

// What the reading of the rows found wrong after the re-run matched: a row refused, or rows
// missing at the end. `kind` names the work ("scan"), `pointsName` its points ("values").
void ThrowIfIncomplete(const PointRows& rows, std::uint64_t points, const std::string& kind,
                       const std::string& pointsName);

// One kind of file each: `sidecar` is the file's record, `fileRows` its rows after the header,
// `count` the rows to re-run.
struct Work {
    const Json& sidecar;
    const std::string& path;
    std::uint64_t fileRows;
    std::uint64_t count;
    unsigned jobs;
    const std::atomic<bool>& stop;
};

// That a sweep's or a census's description (the sidecar's `key`) records the SHA-256 of its own
// grid, as read back into `axes`; a sidecar from before it was recorded has none to check.
void CheckGridSha256(const Work& work, const std::string& key,
                     const std::array<std::vector<double>, ParamCount>& axes);

Done VerifySweep(const Work& work);
Done VerifyRun(const Work& work);
Done VerifyScan(const Work& work);
Done VerifyCensus(const Work& work);

}  // namespace orlimar::verification

/*
 * Recognises a results header that lacks just the newest columns of its format, and words what
 * those files were missing. It works from today's headers, so the column counts in AppendedTo must
 * follow whenever a format gains columns at its end.
 */
#include "files/older_versions.h"

#include <cstddef>
#include <vector>

#include "files/basins_rows.h"
#include "files/csv_format.h"
#include "store/csv_lines.h"

namespace orlimar {

namespace {

// What a format gained last: its newest columns, at the end of its header, and what the files
// before them are called.
struct Appended {
    std::string header;  // today's
    std::size_t columns;
    std::string_view files;
    std::string_view named;
};

Appended AppendedTo(ResultsFormat format) {
    switch (format) {
        case ResultsFormat::Scan:
            return {ScanHeader(), 3, "scans", "stability columns"};
        case ResultsFormat::Census:
            return {BasinsHeader(), 2, "censuses", "stability columns"};
        case ResultsFormat::Boundaries:
            break;
    }
    // Boundaries leaves the switch to end up here.
    return {BoundaryHeader(), 1, "boundaries files", "bifurcation column"};
}

}  // namespace

std::string OlderVersionLacks(ResultsFormat format, std::string_view header) {
    const Appended appended = AppendedTo(format);
    const std::vector<std::string> names = CsvCells(appended.header);
    std::string lacked;
    std::string listed;
    for (std::size_t i = names.size() - appended.columns; i < names.size(); ++i) {
        lacked += "," + names[i];
        listed += (listed.empty() ? "" : ", ") + names[i];
    }
    // Today's header must come out exactly once the columns are put back; a current header gets
    // them twice and does not match.
    if (std::string(header) + lacked != appended.header) {
        return "";
    }
    // A single column is already named by the phrase, so only several are listed.
    return "whose " + std::string(appended.files) + " had no " + std::string(appended.named) +
           (appended.columns > 1 ? " (" + listed + ")" : "");
}

}  // namespace orlimar

// verify of a scan's rows: the values holding a chosen row re-run whole (a continued scan as a
// chain from its first value), and a refined scan's boundaries bisected again.

#include <stdexcept>

#include "commands/attractor_stability.h"
#include "commands/verify_parts.h"
#include "files/csv_format.h"
#include "files/scan_rows.h"
#include "files/settings_json.h"
#include "runner/argument_rules.h"
#include "runner/scan.h"
#include "store/input_text.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar::verification {

namespace {

// The relative width a scan's boundaries were refined to, or none for a scan without them.
std::optional<double> RefineWidth(const Json& sidecar, const std::string& source) {
    const auto refine = sidecar.find("refine");
    if (refine == sidecar.end() || refine->is_null()) {
        return std::nullopt;
    }
    if (!refine->is_number() || !(refine->get<double>() > RefineRule.low) ||
        !(refine->get<double>() < RefineRule.high)) {
        throw UsageError(source + ": 'refine' is not a width between 0 and 1");
    }
    return refine->get<double>();
}

// Boundaries are bisected from every value's regime, which the rows hold: they are made again
// from the file's rows, all of them whatever the rows asked for, and must be the boundaries'
// file's.
std::uint64_t VerifyBoundaries(const Work& work, const ScanSettings& settings, const ScanRows& rows,
                               double width) {
    const std::string source = SidecarPath(work.path);
    const std::string file = BoundariesPath(work.path);
    const Json& recorded = Field(Field(work.sidecar, "boundaries", source), "sha256", source);
    // Opened before the bisections, so that a file missing or not a regular file (a FIFO, a
    // folder) is told at once.
    std::optional<CsvFileLines> opened;
    try {
        opened.emplace(file);
    } catch (const UsageError& error) {
        throw UsageError(source + " records refined boundaries, but " + error.what());
    }
    CsvFileLines& lines = *opened;
    const std::optional<std::vector<ScanBoundary>> boundaries =
        RefineScan(settings, rows.Outline(), width, work.stop, nullptr);
    if (!boundaries) {
        return 0;
    }
    const std::string header = BoundaryHeader();
    Compare(lines, header, 0, header, file);
    for (std::size_t i = 0; i < boundaries->size(); ++i) {
        Compare(lines, header, i + 1, BoundaryRowText((*boundaries)[i]), file);
    }
    if (lines.Line(boundaries->size() + 1)) {
        throw Mismatch{"row " + std::to_string(boundaries->size() + 1) + " of '" + file +
                           "' is in the file but not in the re-run",
                       boundaries->size() + 1, file, ""};
    }
    std::string digest;
    try {
        digest = DigestFile(file).sha256;
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what());
    }
    if (digest != recorded) {
        throw Mismatch{"the boundaries re-run match, but '" + file +
                       "' does not have the SHA-256 in '" + source + "'"};
    }
    return boundaries->size();
}

}  // namespace

Done VerifyScan(const Work& work) {
    const std::string source = SidecarPath(work.path);
    ScanSettings settings = ScanFromDescription(Field(work.sidecar, "scan", source), source);
    settings.jobs = work.jobs;
    AssessScanStability(settings);
    const std::optional<double> width = RefineWidth(work.sidecar, source);
    const std::string header = ScanHeader();
    CsvFileLines lines(work.path);
    Compare(lines, header, 0, header);
    ScanRows kept(settings, "");
    const PointRows rows = ReadPointRows(
        work.path, work.fileRows, [&](std::string_view line) { return kept.Take(line); },
        [&] { return kept.Outline().size(); });
    // The values chosen, walked as the scan walks them: a continued scan from its first value.
    const std::vector<std::uint64_t> points = PointsToRun(
        rows, ChooseRows(work.fileRows, work.count), settings.Points(), settings.continuation);
    ScanSettings rerun = settings;
    rerun.down = false;
    rerun.values.clear();
    for (const std::uint64_t point : points) {
        rerun.values.push_back(settings.ValueAt(point));
    }
    std::uint64_t compared = 0;
    std::size_t next = 0;
    const bool complete =
        points.empty() || RunScanPoints(rerun, {}, work.stop, nullptr, [&](ScanPoint&& point) {
            const std::uint64_t first = rows.first[points[next++]];
            for (std::size_t i = 0; i < point.states.size(); ++i) {
                Compare(lines, header, first + i, ScanRowText(point, i));
                ++compared;
            }
        });
    if (!complete) {
        return {};
    }
    ThrowIfIncomplete(rows, settings.Points(), "scan", "values");
    Done done = Rerun(compared, work.fileRows);
    done.text += " (" + std::to_string(points.size()) + " of " + std::to_string(settings.Points()) +
                 " values)";
    if (width) {
        const std::uint64_t boundaries = VerifyBoundaries(work, settings, kept, *width);
        done.text += " and " + std::to_string(boundaries) + " boundaries refined again";
    }
    return done;
}

}  // namespace orlimar::verification

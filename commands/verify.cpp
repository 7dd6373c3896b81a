#include "commands/verify.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "commands/exit_status.h"
#include "commands/verify_parts.h"
#include "files/command_output.h"
#include "files/csv_format.h"
#include "files/older_versions.h"
#include "files/settings_json.h"
#include "files/sidecar.h"
#include "model/correct_maths.h"
#include "model/number_text.h"
#include "model/ring_model.h"
#include "runner/argument_rules.h"
#include "store/input_text.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar {

using verification::Mismatch;

namespace {

// How many of the weights e^(-1 * alpha * d) and e^(-1 * beta * d) of the ring's distances the
// C library's exponential rounds otherwise than the correctly rounded one, on this processor.
int WeightsTheLibraryRoundsOtherwise(double alpha, double beta) {
    RingModel ring;
    std::set<double> arguments;
    for (int i = 0; i < CellCount; ++i) {
        ring.CalcDistances(i);
        for (double d : ring.Cells()[static_cast<std::size_t>(i)].Dist) {
            arguments.insert(-1.0 * alpha * d);
            arguments.insert(-1.0 * beta * d);
        }
    }
    int count = 0;
    for (double x : arguments) {
        count +=
            std::bit_cast<std::uint64_t>(std::exp(x)) != std::bit_cast<std::uint64_t>(cr::Exp(x));
    }
    return count;
}

// A file made before the maths were correctly rounded has no "maths" in its sidecar: its weights
// came from the C library's exponential, which rounds some of them wrongly, and differently on
// different processors. Says whether that explains the mismatched row.
std::string OldMathsNote(const Json& sidecar, const std::string& file, const Mismatch& mismatch) {
    if (!sidecar.is_object() || sidecar.contains("maths") || mismatch.line == 0) {
        return "";
    }
    const std::string source = SidecarPath(file);
    double alpha = 0.0;
    double beta = 0.0;
    try {
        if (Field(sidecar, "kind", source) == "run") {
            const RunSettings run = RunFromDescription(Field(sidecar, "run", source), source);
            alpha = run.params.Alpha;
            beta = run.params.Beta;
        } else {
            CsvFileLines lines(file);
            const std::optional<std::string> header = lines.Line(0);
            const std::optional<std::string> row = lines.Line(mismatch.line);
            if (!header || !row) {
                return "";
            }
            const auto names = CsvCells(*header);
            const auto cells = CsvCells(*row);
            for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
                double* to = names[i] == "alpha" ? &alpha : names[i] == "beta" ? &beta : nullptr;
                if (to != nullptr) {
                    std::from_chars(cells[i].data(), cells[i].data() + cells[i].size(), *to);
                }
            }
        }
    } catch (const std::exception&) {
        return "";  // no note then
    }
    const std::string made = "; the file was made before the maths were correctly rounded ('" +
                             source + "' names none), and at alpha " + ShortestRoundTrip(alpha) +
                             ", beta " + ShortestRoundTrip(beta);
    const int otherwise = WeightsTheLibraryRoundsOtherwise(alpha, beta);
    if (otherwise == 0) {
        return made +
               " the C library's exponential gives the correctly rounded weights here, so "
               "that does not explain it";
    }
    return made + " the C library's exponential rounds " + std::to_string(otherwise) +
           " of the weights wrongly here: the old exponential explains the difference, and the "
           "re-run's bits are the correctly rounded ones";
}

// What says that the mismatch is the header of a file written before its format gained its last
// columns, which leaves nothing of it to re-check bit for bit: the CSV's (a scan or a census) or
// a refined scan's boundaries; "" otherwise.
std::string OlderVersionNote(const Json& sidecar, const std::string& file,
                             const Mismatch& mismatch) {
    if (!sidecar.is_object() || mismatch.named != 0U) {
        return "";
    }
    const Json kind = sidecar.value("kind", Json());
    std::optional<ResultsFormat> format;
    std::string written = "the file";
    if (mismatch.file.empty()) {
        format = kind == "scan"     ? std::optional(ResultsFormat::Scan)
                 : kind == "basins" ? std::optional(ResultsFormat::Census)
                                    : std::nullopt;
    } else if (kind == "scan" && mismatch.file == BoundariesPath(file)) {
        format = ResultsFormat::Boundaries;
        written = "the boundaries' file '" + mismatch.file + "'";
    }
    if (!format) {
        return "";
    }
    try {
        const std::optional<std::string> header =
            CsvFileLines(mismatch.file.empty() ? file : mismatch.file).Line(0);
        const std::string lacks = header ? OlderVersionLacks(*format, *header) : "";
        return lacks.empty() ? ""
                             : written + " was written by an older version of the program, " +
                                   lacks + ", so this version cannot re-check it bit for bit";
    } catch (const std::exception&) {
        return "";
    }
}

// What the mismatch is, with what a file's being made by an older version of the program explains
// of it.
std::string Explained(const Json& sidecar, const std::string& file, const Mismatch& mismatch) {
    if (std::string older = OlderVersionNote(sidecar, file, mismatch); !older.empty()) {
        return older;
    }
    return mismatch.what + OldMathsNote(sidecar, file, mismatch);
}

// Work stopped after its sidecar took its name and before the CSV did leaves the rows the sidecar
// describes in FILE.partial; the same command with --resume puts them in place.
std::string UnfinishedHint(const Json& sidecar, const std::string& file) {
    const std::string partial = CommandOutput::PartialPath(file);
    try {
        const auto recorded = sidecar.find("csv_sha256");
        if (recorded != sidecar.end() && recorded->is_string() &&
            std::filesystem::exists(partial) &&
            DigestFile(partial).sha256 == recorded->get<std::string>()) {
            const std::string kind = sidecar.value("kind", std::string("sweep"));
            const std::string work = kind == "basins" ? "census" : kind;
            return " ('" + partial + "' holds the rows its sidecar describes: the " + work +
                   " was stopped while being put in place; run it again with --resume to finish "
                   "it)";
        }
    } catch (const std::exception&) {
        // No hint then.
    }
    return "";
}

void Check(const VerifyRequest& request) {
    if (request.rows) {
        const auto rows = std::min<std::uint64_t>(*request.rows, INT64_MAX);
        CheckArgument("rows", std::to_string(*request.rows), static_cast<std::int64_t>(rows),
                      VerifyRowsRule);
    }
    CheckArgument("jobs", std::to_string(request.jobs), request.jobs, JobsRule);
}

VerifyResult Verdict(VerifyVerdict verdict, std::string message) {
    VerifyResult result;
    result.verdict = verdict;
    result.message = std::move(message);
    return result;
}

VerifyResult Stopped() {
    return Verdict(VerifyVerdict::Stopped, "stopped");
}

// The verdict, or a UsageError when something cannot be read.
VerifyResult Verify(const VerifyRequest& request, const std::atomic<bool>& stop) {
    Check(request);
    const std::string& file = request.file;
    const Json sidecar = ReadSidecar(file);
    const std::string source = SidecarPath(file);
    FileDigest digest;
    try {
        digest = DigestFile(file);
    } catch (const std::runtime_error& error) {
        throw UsageError(error.what() + UnfinishedHint(sidecar, file));
    }
    VerifyResult result;
    result.fileRows = digest.RowsAfterHeader();
    const Json& kind = Field(sidecar, "kind", source);
    const verification::Work work{
        sidecar, file, result.fileRows, request.rows.value_or(UINT64_MAX), request.jobs, stop};
    try {
        verification::Done done;
        if (kind == "sweep") {
            done = verification::VerifySweep(work);
        } else if (kind == "run") {
            done = verification::VerifyRun(work);
        } else if (kind == "scan") {
            done = verification::VerifyScan(work);
        } else if (kind == "basins") {
            done = verification::VerifyCensus(work);
        } else {
            // (appended, not "'" + name: GCC 12 warns of an overlap that cannot happen)
            const std::string shown = kind.is_string()
                                          ? std::string("'").append(kind.get<std::string>()) + "'"
                                          : kind.dump();
            throw UsageError(source + ": unknown kind " + OneLine(shown));
        }
        if (stop) {
            return Stopped();
        }
        if (digest.sha256 != Field(sidecar, "csv_sha256", source)) {
            throw Mismatch{"the rows re-run match, but the file does not have the SHA-256 in '" +
                           source + "'"};
        }
        result.verdict = VerifyVerdict::Match;
        result.message = file + ": " + done.text + ", all match";
        result.rerun = done.rows;
    } catch (const Mismatch& mismatch) {
        if (stop) {
            return Stopped();  // a re-run cut short proves nothing either way
        }
        result.verdict = VerifyVerdict::Mismatch;
        result.message =
            file + ": " + Explained(sidecar, file, mismatch) + UnfinishedHint(sidecar, file);
        if (mismatch.named) {
            result.file = mismatch.file.empty() ? file : mismatch.file;
            result.line = mismatch.named;
            result.column = mismatch.column;
        }
    } catch (const Json::exception&) {
        // A field of the wrong type deep in the record.
        throw UsageError(source + ": not a readable sidecar (a field has the wrong type)");
    }
    return result;
}

}  // namespace

int VerifyResult::Status() const {
    switch (verdict) {
        case VerifyVerdict::Match:
            return ExitOk;
        case VerifyVerdict::Mismatch:
            return ExitWriteFailed;
        case VerifyVerdict::Unreadable:
            return ExitUsage;
        case VerifyVerdict::Stopped:
            break;
    }
    return InterruptedStatus;
}

VerifyResult RunVerify(const VerifyRequest& request, CommandHost& host) {
    const std::atomic<bool>& stop = host.WatchStops();  // before any file is opened
    try {
        return Verify(request, stop);
    } catch (const UsageError& error) {
        return Verdict(VerifyVerdict::Unreadable, error.what());
    }
}

}  // namespace orlimar

/*
 * Opens a results CSV by checking it against its sidecar, and later turns any row into what is
 * needed to run it again. The constructor takes the sidecar first, because the kind, the expected
 * header and the digest it records steer everything after it; then one pass over the file checks
 * the lines, notes where each row begins and computes the digest. Only the offsets and the
 * parameters of sweep and scan rows stay in memory, and other cells are read again from disk on
 * demand. A replay combines a row's cells with the sidecar's settings. For a continued scan it may
 * also have to look up the rows of the value before.
 */
#include "readback/results_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "files/csv_format.h"
#include "files/settings_json.h"
#include "files/sidecar.h"
#include "store/csv_lines.h"
#include "store/input_file.h"
#include "store/input_text.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// Built with += : GCC 12 warns wrongly about "literal" + std::string here.
std::string Quote(const std::string& path) {
    std::string quoted = "'";
    quoted += OneLine(path);
    quoted += '\'';
    return quoted;
}

// Cells count from 0, so the first column is p0.
std::string PopulationColumn(std::size_t cell) {
    std::string name = "p";
    name += std::to_string(cell);
    return name;
}

// A step count as a row gives it.
std::int64_t StepsCell(const std::string& source, const std::string& text) {
    const std::uint64_t steps = ParseUnsigned(source, text);
    // Compared while still unsigned, so that a huge number is refused before the cast could turn
    // it negative.
    if (steps > static_cast<std::uint64_t>(MaxSteps)) {
        Fail(source, text, "is too large");
    }
    return static_cast<std::int64_t>(steps);
}

}  // namespace

ResultsFile::ResultsFile(const std::string& path, const std::atomic<bool>& stop,
                         const std::function<void(std::uint64_t, std::uint64_t)>& progress)
    : path_(path) {
    // The file itself first: a missing one has no sidecar either, and that would be the wrong
    // thing to say.
    if (const std::string problem = OpenRegularFile(path, in_); !problem.empty()) {
        throw UsageError(Quote(path) + " cannot be read: " + problem);
    }
    // Must come before the first line is taken: TakeHeader and TakeRow depend on kind_ and on the
    // header described there.
    TakeSidecar();
    std::error_code sizeError;
    // Used for progress only. If the size cannot be had, the error code keeps this from throwing
    // and the bytes read so far are reported as the total.
    const std::uint64_t total = std::filesystem::file_size(path, sizeError);
    ContentDigest digest;
    std::vector<char> buffer(kChunk);
    std::string carry;  // the start of a line that the next chunk ends
    std::uint64_t offset = 0;
    // The byte offset where the current line begins; TakeRow stores it so that Cells can seek back
    // to it.
    std::uint64_t lineStart = 0;
    // An empty header_ marks that the first line is still to come. TakeHeader fills it or throws,
    // so each later line is a row.
    const auto take = [this](std::string_view line, std::uint64_t start) {
        if (header_.empty()) {
            TakeHeader(line);
        } else {
            TakeRow(line, start);
        }
    };
    // The last, shorter read sets the stream's fail state although it delivered bytes; gcount()
    // lets that piece through, and the next read, with 0 bytes, ends the loop.
    while (in_.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
           in_.gcount() > 0) {
        // Looked at once per chunk. The flag guards no other data, so relaxed order is enough.
        if (stop.load(std::memory_order_relaxed)) {
            throw UsageError("stopped");
        }
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(in_.gcount()));
        digest.Update(chunk);
        std::size_t from = 0;
        // Cuts the chunk at its line ends. For "a,b\n1," followed by a chunk "2\n", the first line
        // ends at 3, so the next begins at offset 4, and "1," is carried over. The second chunk
        // completes it to "1,2", still with the start 4, and the next line begins at 6 + 1 + 1 =
        // 8.
        for (std::size_t end; (end = chunk.find('\n', from)) != std::string_view::npos;
             from = end + 1) {
            // A line that lies wholly inside the chunk is passed on as a view of the buffer,
            // without a copy.
            if (carry.empty()) {
                take(chunk.substr(from, end - from), lineStart);
            } else {
                carry.append(chunk.substr(from, end - from));
                take(carry, lineStart);
                carry.clear();
            }
            lineStart = offset + end + 1;
        }
        // What follows the last line end; empty when the chunk ends exactly with one.
        carry.append(chunk.substr(from));
        offset += chunk.size();
        if (progress) {
            progress(offset, sizeError ? offset : total);
        }
    }
    // Comes before the carried text is taken, so that a line cut short by a read error is not
    // treated as the last row.
    if (in_.bad()) {
        throw UsageError(Quote(path) + " could not be read");
    }
    if (!carry.empty()) {
        take(carry, lineStart);  // a last row without its line end
    }
    if (header_.empty()) {
        throw UsageError(Quote(path) + " is empty");
    }
    // The digest is complete only after the last chunk, so a wrong header or a malformed row is
    // reported first, with its more precise message.
    if (digest.Finish().sha256 != sha256_) {
        throw UsageError(Quote(path) +
                         " does not have the SHA-256 its sidecar records: it was changed after it "
                         "was written");
    }
    // Reading to the end left the end and fail states set; Cells goes on using the same stream.
    in_.clear();
}

// Sets the members that the rest of the class reads: kind, expected header, digest, and the
// settings of the run or scan. Wrong types that the explicit tests do not cover, such as a text
// among the starting shares, surface as the JSON library's exceptions and become one message here.
void ResultsFile::TakeSidecar() {
    const Json sidecar = ReadSidecar(path_);
    const std::string source = SidecarPath(path_);
    try {
        const Json& kind = Field(sidecar, "kind", source);
        if (kind == "sweep") {
            kind_ = ResultsKind::Sweep;
            const Json& header = Field(sidecar, "header", source);
            if (!header.is_string()) {
                throw UsageError(source + ": 'header' is not a text");
            }
            sidecarHeader_ = header.get<std::string>();
            // The shares that the sweep's seedless rows start from; without them such a row cannot
            // be replayed.
            init_ = SweepFromDescription(Field(sidecar, "sweep", source), source).init;
        } else if (kind == "scan") {
            kind_ = ResultsKind::Scan;
            const Json& header = Field(sidecar, "header", source);
            const Json& scan = Field(sidecar, "scan", source);
            const Json& parameter = Field(scan, "parameter", source);
            const Json& steps = Field(scan, "steps", source);
            // The type tests come first because the conversion after them needs a number. A
            // negative count is not an unsigned number and is refused as well.
            if (!header.is_string() || !parameter.is_string() || !steps.is_number_unsigned() ||
                steps.get<std::uint64_t>() > static_cast<std::uint64_t>(MaxSteps)) {
                throw UsageError(source + ": not a scan's sidecar (header, parameter or steps)");
            }
            sidecarHeader_ = header.get<std::string>();
            scanParam_ = ParamIndex(parameter.get<std::string>());
            scanSteps_ = static_cast<std::int64_t>(steps.get<std::uint64_t>());
            // A null continuation means that each value was started on its own.
            scanContinues_ = !Field(scan, "continuation", source).is_null();
            if (scanParam_ == ParamCount) {
                throw UsageError(source + ": the scan's parameter is not one of " + ParamKeys());
            }
            // Optional here: a scan without shares can still replay rows that have a seed, or that
            // continue from the value before.
            if (scan.contains("init")) {
                const Json& shares = scan.at("init");
                if (!shares.is_array() || shares.size() != CellCount) {
                    throw UsageError(source + ": 'init' is not a list of 24 numbers");
                }
                // The optional must hold an object before its elements can be assigned.
                init_ = Shares{};
                for (std::size_t i = 0; i < CellCount; ++i) {
                    (*init_)[i] = shares.at(i).get<double>();
                }
            }
        } else if (kind == "run") {
            kind_ = ResultsKind::Run;
            // A run has one set of parameters and one start for all its rows, so they are kept
            // here and not read from the cells.
            const RunSettings settings = RunFromDescription(Field(sidecar, "run", source), source);
            runParams_ = settings.params;
            runStart_ = settings.start;
            runPerturbations_ = settings.perturbations;
            runDetail_ = settings.detail;
            const Json& fault = Field(sidecar, "fault", source);
            // Anything but an object, such as null, leaves runFault_ unset: the run did not fault.
            if (fault.is_object()) {
                const Json& step = Field(fault, "step", source);
                const Json& message = Field(fault, "message", source);
                if (!step.is_number_integer() || !message.is_string()) {
                    throw UsageError(source + ": 'fault' is not a step and a message");
                }
                runFault_ = StepFault{step.get<std::int64_t>(), message.get<std::string>()};
            }
        } else {
            const std::string shown =
                kind.is_string() ? Quote(kind.get<std::string>()) : kind.dump();
            throw UsageError(Quote(path_) + " is of the kind " + shown +
                             " (its sidecar says so); only runs, sweeps and scans can be opened");
        }
        const Json& sha256 = Field(sidecar, "csv_sha256", source);
        if (!sha256.is_string()) {
            throw UsageError(source + ": 'csv_sha256' is not a text");
        }
        sha256_ = sha256.get<std::string>();
    } catch (const Json::exception&) {
        throw UsageError(source + ": not a readable sidecar (a field has the wrong type)");
    }
}

// The line must equal the expected header exactly, apart from a carriage return at its end. For a
// run that header is worked out from its detail setting; for a sweep or a scan it is the text in
// the sidecar.
void ResultsFile::TakeHeader(std::string_view line) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    const std::string expected = kind_ == ResultsKind::Run ? RunHeader(runDetail_) : sidecarHeader_;
    if (line != expected) {
        const char* whose = kind_ == ResultsKind::Run     ? "a run's"
                            : kind_ == ResultsKind::Sweep ? "a sweep's"
                                                          : "a scan's";
        throw UsageError(Quote(path_) + " does not have the header its sidecar describes (" +
                         whose + ")");
    }
    // Set before the check below, because Column searches header_.
    header_ = CsvCells(line);
    // The columns a replay of this kind reads. Cell lookups elsewhere fall back to column 0 for an
    // unknown name, so a column newly read by Replay or its helpers must be added here to keep
    // that fallback from being used.
    std::vector<std::string> needed;
    if (kind_ == ResultsKind::Run) {
        needed.emplace_back("step");
    } else {
        for (const ParamInfo& param : ParamTable) {
            needed.emplace_back(param.Key);
        }
        needed.insert(needed.end(), {"seed", "status"});
        if (kind_ == ResultsKind::Sweep) {
            needed.emplace_back("steps");
        } else {
            needed.insert(needed.end(), {"settled", "period", "phase"});
        }
    }
    for (std::size_t cell = 0; cell < CellCount; ++cell) {
        needed.push_back(PopulationColumn(cell));
    }
    for (const std::string& name : needed) {
        if (!Column(name)) {
            header_.clear();
            throw UsageError(Quote(path_) + " has no column '" + name + "'");
        }
    }
    for (std::size_t param = 0; param < ParamCount; ++param) {
        // A run's header may lack these; the 0 is then not used, because TakeRow reads parameters
        // only for sweeps and scans.
        paramColumns_[param] = Column(ParamTable[param].Key).value_or(0);
    }
}

void ResultsFile::TakeRow(std::string_view line, std::uint64_t offset) {
    const std::vector<std::string> cells = CsvCells(line);
    // Rows count from 1 and leave out the header, so row 1 has its offset at index 0.
    const std::uint64_t row = offsets_.size() + 1;
    if (cells.size() != header_.size()) {
        throw UsageError(Where(row) + " has " + std::to_string(cells.size()) +
                         " cells, the header " + std::to_string(header_.size()));
    }
    // The limit is the largest int, which keeps any row number within that type.
    if (row > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        throw UsageError(Quote(path_) + " has more rows than the window can list");
    }
    offsets_.push_back(offset);
    if (kind_ != ResultsKind::Run) {
        std::array<double, ParamCount> values{};
        for (std::size_t param = 0; param < ParamCount; ++param) {
            values[param] = ParseReal(Where(row) + ", " + std::string(ParamTable[param].Key),
                                      cells[paramColumns_[param]]);
            // Comparing with the first row is enough: if any two rows differ in a parameter, at
            // least one of them differs from the first. For 0.1, 0.1, 0.2 the mark is set at the
            // third row.
            if (!params_.empty() && values[param] != params_.front()[param]) {
                varies_[param] = true;
            }
        }
        params_.push_back(values);
    }
}

std::string ResultsFile::Where(std::uint64_t row) const {
    return Quote(path_) + " row " + std::to_string(row);
}

std::string ResultsFile::Cell(const std::vector<std::string>& cells,
                              const std::string& name) const {
    return cells.at(Column(name).value_or(0));
}

// Returns the first match if a name occurs twice.
std::optional<std::size_t> ResultsFile::Column(std::string_view name) const {
    for (std::size_t i = 0; i < header_.size(); ++i) {
        if (header_[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

// Reads one row again from disk. It moves the position of the shared stream even though the method
// is const, so two calls must not overlap.
std::vector<std::string> ResultsFile::Cells(std::uint64_t row) const {
    if (row < 1 || row > Rows()) {
        throw UsageError(
            Quote(path_) + " has no row " + std::to_string(row) +
            (Rows() == 0 ? "; it has no rows" : "; its rows are 1 to " + std::to_string(Rows())));
    }
    std::string line;
    // An earlier read may have reached the end of the file, and a stream in a failed state would
    // not seek.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offsets_[row - 1]));
    if (!in_ || !std::getline(in_, line)) {
        in_.clear();
        throw UsageError(Where(row) + " could not be read again");
    }
    std::vector<std::string> cells = CsvCells(line);
    if (cells.size() != header_.size()) {
        throw UsageError(Where(row) + " has changed since the file was opened");
    }
    return cells;
}

// Only for sweeps and scans: params_ stays empty for a run, and at() then throws. It throws for
// row 0 too, as the index wraps around to a huge number.
const std::array<double, ParamCount>& ResultsFile::Params(std::uint64_t row) const {
    return params_.at(row - 1);
}

// Compares exactly, so x and y must be the numbers that the file's text parses to, not rounded
// ones. Rows come back in ascending order, counted from 1; a run gives an empty list.
std::vector<std::uint64_t> ResultsFile::RowsAt(std::size_t xParam, double x, std::size_t yParam,
                                               double y) const {
    std::vector<std::uint64_t> rows;
    for (std::size_t i = 0; i < params_.size(); ++i) {
        // + 0.0 makes -0 and 0 one point, as on the map.
        if (params_[i].at(xParam) + 0.0 == x + 0.0 && params_[i].at(yParam) + 0.0 == y + 0.0) {
            rows.push_back(i + 1);
        }
    }
    return rows;
}

// Gathers the parameters, the start, the step and any fault that belong to a row, with its
// populations as the file has them. A run takes its settings from the sidecar, a scan row is
// passed to ReplayScanRow, and a sweep row is finished here.
RowReplay ResultsFile::Replay(std::uint64_t row) const {
    const std::vector<std::string> cells = Cells(row);
    const std::string where = Where(row);
    const auto cell = [&](const std::string& name) -> const std::string& {
        return cells[Column(name).value_or(0)];
    };
    RowReplay replay;
    replay.row = row;
    replay.params = kind_ == ResultsKind::Run ? runParams_ : ParamsFromValues(Params(row));
    for (std::size_t i = 0; i < CellCount; ++i) {
        const std::string name = PopulationColumn(i);
        replay.populations[i] = ParseReal(where + ", " + name, cell(name));
    }
    if (kind_ == ResultsKind::Run) {
        replay.start = runStart_;
        replay.perturbations = runPerturbations_;
        replay.step = StepsCell(where + ", step", cell("step"));
        // The fault belongs to the run as a whole, so each of its rows gets the same one.
        replay.fault = runFault_;
        return replay;
    }
    if (kind_ == ResultsKind::Scan) {
        ReplayScanRow(cells, replay);
        return replay;
    }
    const std::string& seed = cell("seed");
    if (seed.empty()) {
        // A row without a seed started from the sweep's shares, so they must be known.
        if (!init_) {
            throw UsageError(where + " has no seed, and its sweep no starting shares");
        }
        replay.start.shares = init_;
    } else {
        replay.start.seed = ParseUnsigned(where + ", seed", seed);
    }
    replay.step = StepsCell(where + ", steps", cell("steps"));
    const std::string& status = cell("status");
    if (status != "ok") {
        // The fault is placed one step after the row's state: a row with 500 steps gets a fault at
        // step 501. At MaxSteps it stays there, so that the limit is not passed.
        replay.fault = StepFault{replay.step + (replay.step < MaxSteps ? 1 : 0), status};
    }
    return replay;
}

// The step a scan row's state is the state after, its fault, and where its run starts.
void ResultsFile::ReplayScanRow(const std::vector<std::string>& cells, RowReplay& replay) const {
    const std::string where = Where(replay.row);
    const std::int64_t phase = StepsCell(where + ", phase", Cell(cells, "phase"));
    const std::string settled = Cell(cells, "settled");
    const std::string status = Cell(cells, "status");
    // Holds for a faulted run and for one that did not settle, where the phase is the step itself;
    // a settled run replaces it below.
    replay.step = phase;
    if (status != "ok") {
        replay.fault = StepFault{phase + (phase < MaxSteps ? 1 : 0), status};
    } else if (!settled.empty()) {
        const std::int64_t step = StepsCell(where + ", settled", settled);
        const std::int64_t period = StepsCell(where + ", period", Cell(cells, "period"));
        // The cycle's states are the `period` steps that end at the settled step, so the period
        // must fit into the steps before it and the phase must lie below the period.
        if (period < 1 || period > step || phase >= period) {
            throw UsageError(where + " is not a state of its run's cycle");
        }
        // Phase 0 is the cycle's first step and the last phase is the settled step itself. Settled
        // at 1000 with period 4, phase 0 is step 997, phase 2 is 999 and phase 3 is 1000.
        replay.step = step - period + 1 + phase;
    }
    const std::string seed = Cell(cells, "seed");
    if (!seed.empty()) {
        replay.start.seed = ParseUnsigned(where + ", seed", seed);
    } else {
        replay.start = ScanStart(replay.row);
    }
}

// A seedless row's start: the scan's shares, or in a continued scan the final state of the value
// before, unless the row's value is the first of the walk or the one before faulted (the chain
// then starts afresh).
StartFrom ResultsFile::ScanStart(std::uint64_t row) const {
    const auto value = [this](std::uint64_t at) { return Params(at)[scanParam_] + 0.0; };
    // Rows of one value stand together, so walking back finds where they begin. With the values
    // 0.1, 0.1, 0.2, 0.2, row 4 has `first` 3, and the value before begins at row 1.
    std::uint64_t first = row;  // the first row of the row's value
    while (first > 1 && value(first - 1) == value(row)) {
        --first;
    }
    // Without a value before there is nothing to continue from, so only the scan's own shares can
    // serve as the start.
    if (!init_ && (!scanContinues_ || first == 1)) {
        throw UsageError(Where(row) + " has no seed, and its scan no starting shares");
    }
    StartFrom afresh;
    afresh.shares = init_;
    if (!scanContinues_ || first == 1) {
        return afresh;
    }
    std::uint64_t before = first - 1;  // the value before holds rows [before, first)
    while (before > 1 && value(before - 1) == value(first - 1)) {
        --before;
    }
    for (std::uint64_t at = before; at < first; ++at) {
        const std::vector<std::string> cells = Cells(at);
        // A faulted run leaves no final state to pass on, so the chain begins again from the
        // scan's shares, if there are any.
        if (Cell(cells, "status") != "ok") {
            if (!init_) {
                throw UsageError(Where(row) + " has no seed after a fault");
            }
            return afresh;
        }
        const std::string where = Where(at);
        std::int64_t finalPhase = scanSteps_;  // a tail's phase is its step
        if (const std::string settled = Cell(cells, "settled"); !settled.empty()) {
            const std::int64_t step = StepsCell(where + ", settled", settled);
            const std::int64_t period = StepsCell(where + ", period", Cell(cells, "period"));
            if (period < 1 || period > step) {
                throw UsageError(where + " is not a state of its run's cycle");
            }
            // Finds which state of the cycle the run was in after its last step, counting phases
            // as ReplayScanRow does. With 2000 steps, settled at 1000 and period 4, this is (2000
            // - 1000 + 3) % 4 = 3, the phase of step 1000 and of every fourth step after it. With
            // 2001 steps it is 0.
            finalPhase = (scanSteps_ - step + period - 1) % period;
        }
        // The value before may have several rows, one per recorded phase; only the one that holds
        // the final state gives the shares to start from.
        if (StepsCell(where + ", phase", Cell(cells, "phase")) == finalPhase) {
            StartFrom from;
            from.shares = Shares{};
            for (std::size_t i = 0; i < CellCount; ++i) {
                const std::string name = PopulationColumn(i);
                (*from.shares)[i] = ParseReal(where + ", " + name, Cell(cells, name));
            }
            return from;
        }
    }
    // None of the rows of the value before has the final phase, so the start cannot be known from
    // this file.
    throw UsageError(Where(row) + " continues from a value whose final state is not in the file");
}

}  // namespace orlimar

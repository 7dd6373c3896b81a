#pragma once
// A CSV that orlimar-sim wrote -- a run, a sweep, a design sweep, a merged sweep or a scan --
// opened to look at its rows and to replay the run behind any of them. Standard C++ only.
//
// What the file is comes from its sidecar (FILE.json): the kind, the header, the run's settings or
// a sweep's starting shares, and the SHA-256 the file must still have, so that a row that was
// edited after it was written is never taken for a run's result. Columns are found by their names.
// Rows are counted from 1 after the header, as verify counts them.
//
// A sweep row's run is set up from the row itself -- its parameters and seed, or the sweep's
// starting shares -- and is compared at the row's `steps`: its p0 ... p23 are the shares after
// the last step the run completed, so a faulted row is compared one step before its fault. A
// run's row is compared at its `step`, the run set up from the sidecar. A scan's row is one state
// of its value's run, compared at the step it is the state after (settled - period + 1 + phase
// for a cycle, the phase itself for a tail or a fault); the run starts from the row's seed, from
// the scan's shares, or in a continued scan from the previous value's final state, read from the
// file as the scan took it.
//
// Opening reads the file once and keeps, per row, its place in the file and, for a sweep, its five
// parameters (about 50 bytes a row); a row's other cells are read again when asked for.

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_params.h"
#include "runner/run.h"
#include "runner/settings.h"
#include "runner/simulation.h"

namespace orlimar {

enum class ResultsKind { Run, Sweep, Scan };

// The run behind a row, and what it must show.
struct RowReplay {
    std::uint64_t row = 0;  // from 1
    ModelParams params;
    StartFrom start;
    std::int64_t step = 0;                    // where the populations are compared
    Shares populations{};                     // the row's
    std::optional<StepFault> fault;           // the run's fault, when it had one
    std::vector<Perturbation> perturbations;  // a run's, in step order
};

class ResultsFile {
  public:
    // Reads `path` and its sidecar; `progress(bytes read, bytes in all)` is called now and then.
    // Throws UsageError with a one-line message naming the file and what is wrong: no sidecar, a
    // kind other than run or sweep, a header other than the sidecar's, a row without the header's
    // cells or with a parameter that is not a number, a SHA-256 other than the sidecar's. Throws
    // UsageError "stopped" as soon as `stop` is set.
    ResultsFile(const std::string& path, const std::atomic<bool>& stop,
                const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});

    const std::string& Path() const { return path_; }
    ResultsKind Kind() const { return kind_; }
    const std::vector<std::string>& Header() const { return header_; }
    std::uint64_t Rows() const { return offsets_.size(); }

    // The place of the column named `name`, if there is one.
    std::optional<std::size_t> Column(std::string_view name) const;

    // The cells of row `row`, read from the file again. Throws UsageError when there is no such row
    // or it cannot be read whole.
    std::vector<std::string> Cells(std::uint64_t row) const;

    // Sweeps and scans: the parameters of row `row` in ParamTable's order, and whether parameter
    // `param` takes more than one value in the file.
    const std::array<double, ParamCount>& Params(std::uint64_t row) const;
    bool Varies(std::size_t param) const { return varies_.at(param); }

    // Sweeps: the rows, in file order, whose parameters `xParam` and `yParam` are x and y.
    std::vector<std::uint64_t> RowsAt(std::size_t xParam, double x, std::size_t yParam,
                                      double y) const;

    // The run behind row `row`. Throws UsageError naming the row when there is no such row or its
    // cells do not describe a run.
    RowReplay Replay(std::uint64_t row) const;

  private:
    void TakeSidecar();
    void TakeHeader(std::string_view line);
    void TakeRow(std::string_view line, std::uint64_t offset);
    std::string Where(std::uint64_t row) const;
    std::string Cell(const std::vector<std::string>& cells, const std::string& name) const;
    void ReplayScanRow(const std::vector<std::string>& cells, RowReplay& replay) const;
    StartFrom ScanStart(std::uint64_t row) const;

    std::string path_;
    ResultsKind kind_ = ResultsKind::Run;
    std::string sidecarHeader_;  // sweeps and scans
    std::size_t scanParam_ = 0;  // scans: the parameter scanned
    std::int64_t scanSteps_ = 0;
    bool scanContinues_ = false;
    std::string sha256_;
    std::optional<Shares> init_;  // sweeps and scans that started from given shares
    ModelParams runParams_;       // runs
    StartFrom runStart_;          // runs
    std::vector<Perturbation> runPerturbations_;
    bool runDetail_ = false;  // runs
    std::optional<StepFault> runFault_;
    std::vector<std::string> header_;
    std::array<std::size_t, ParamCount> paramColumns_{};
    std::vector<std::uint64_t> offsets_;                  // where each row starts
    std::vector<std::array<double, ParamCount>> params_;  // sweeps and scans
    std::array<bool, ParamCount> varies_{};
    mutable std::ifstream in_;
};

}  // namespace orlimar

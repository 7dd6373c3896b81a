#pragma once
// What an analysis shows: the heading and the table for reading (SALib's printout with the
// convergence below it), the record its CSV's sidecar gets, and the numbers of its two pictures
// in the chart exporter's terms.

#include <optional>
#include <string>
#include <vector>

#include "readback/sweep_analysis.h"
#include "render/export/chart_export_abi.h"
#include "sensitivity/sensitivity.h"
#include "store/json.h"

namespace orlimar {

// What the method resamples and leaves out: "base points", "trajectories" or "points".
std::string AnalysisBlockNames(const SensitivityDesign& design);

// "sobol", "morris" or "pawn".
std::string AnalysisMethodName(const SensitivityDesign& design);

// "1 row per point", "mean of 3 rows per point", "median of 2 to 3 rows per point".
std::string RowsPerPoint(const SweepPointValues& sweep, Reduction reduction);

// What was analysed and how, the three lines above the table: "max of s.csv: Sobol indices with
// second order of k1, alpha", the rows per point and the blocks kept, the intervals.
struct AnalysisFacts {
    std::string source;
    std::string value;
    Reduction reduction = Reduction::Mean;
    std::uint64_t resamples = 0;
    double confidence = 0.0;
    std::uint64_t seed = 0;
};
std::string AnalysisHeading(const AnalysisFacts& facts, const SensitivityDesign& design,
                            const SweepPointValues& sweep, const SensitivityResult& result);

// The heading, the indices of all the blocks kept and their convergence, six significant digits.
std::string AnalysisTable(const std::string& heading, const SensitivityDesign& design,
                          const SensitivityResult& result);

// The sidecar's "analysis": the sweep and its SHA-256, the value, the method and its settings,
// the blocks kept, the resamples; `faulted` is "refuse" or "drop".
Json AnalysisRecord(const AnalysisFacts& facts, const std::string& sweepSha256,
                    const std::string& faulted, const SensitivityDesign& design,
                    const SweepPointValues& sweep, const SensitivityResult& result);

// The indices' picture: bars (Sobol, PAWN) or the plane of mu_star and sigma (Morris), with the
// heat map of S2 for a second-order design. Holds what the chart points to; not copied.
class SensitivityPicture {
  public:
    SensitivityPicture(const AnalysisFacts& facts, const SensitivityDesign& design,
                       const SweepPointValues& sweep, const SensitivityResult& result);
    SensitivityPicture(const SensitivityPicture&) = delete;
    SensitivityPicture& operator=(const SensitivityPicture&) = delete;

    const OrlimarSensitivity& Chart() const { return chart_; }

  private:
    std::string title_;
    std::string caption_;
    std::vector<std::string> names_;
    std::vector<OrlimarSensitivityParameter> parameters_;
    std::vector<OrlimarSensitivityPair> pairs_;
    OrlimarSensitivity chart_{};
};

// The regions behind a regime (rsa of an indicator): each parameter's values at the points kept
// where the indicator holds and where not, and their KS distance. Holds what the chart points to;
// not copied.
class RegionPicture {
  public:
    RegionPicture(const AnalysisFacts& facts, const SensitivityDesign& design,
                  const SweepPointValues& sweep, const SensitivityResult& result);
    RegionPicture(const RegionPicture&) = delete;
    RegionPicture& operator=(const RegionPicture&) = delete;

    const OrlimarRsa& Chart() const { return chart_; }

  private:
    std::string title_;
    std::string caption_;
    std::string holdsName_;
    std::vector<std::string> names_;
    std::vector<std::vector<double>> holds_;
    std::vector<std::vector<double>> others_;
    std::vector<OrlimarRsaParameter> parameters_;
    OrlimarRsa chart_{};
};

// Every index against the blocks it came from, one series per index and parameter (or pair) in
// the table's order, one panel per index. Holds what the chart points to; not copied.
class ConvergencePicture {
  public:
    ConvergencePicture(const AnalysisFacts& facts, const SensitivityDesign& design,
                       const SensitivityResult& result);
    ConvergencePicture(const ConvergencePicture&) = delete;
    ConvergencePicture& operator=(const ConvergencePicture&) = delete;

    const OrlimarConvergence& Chart() const { return chart_; }

  private:
    std::string title_;
    std::string caption_;
    std::vector<std::string> indices_;
    std::vector<std::string> labels_;
    std::vector<std::vector<OrlimarConvergencePoint>> points_;
    std::vector<OrlimarConvergenceSeries> series_;
    OrlimarConvergence chart_{};
};

}  // namespace orlimar

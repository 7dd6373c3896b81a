#pragma once
// What an analysis shows of the indices a method gives, as the method's file describes it: the
// words of the heading, the columns of the tables for reading, the indices the convergence
// follows, the picture and the settings the sidecar records. The command that reports an analysis
// lays out every method's report the same way from this, so that a method's columns and picture
// are chosen where its indices are made.

#include <optional>
#include <string>
#include <vector>

#include "sensitivity/sensitivity.h"
#include "store/json.h"

namespace orlimar {

// A column of a table for reading: an index's estimate, or the half-width of its interval.
struct SensitivityColumn {
    SensitivityIndex index = SensitivityIndex::S1;
    bool conf = false;  // headed "<index>_conf"
};

// The pictures the chart exporter draws of an analysis: bars of first-order and total indices
// (with the heat map of the pairs' indices when there are any), bars of PAWN or of delta indices,
// bars of first-order indices alone, the plane of mu_star and sigma, and the regions where an
// indicator holds.
enum class SensitivityChart {
    SobolBars,
    PawnBars,
    DeltaBars,
    FirstOrderBars,
    MorrisPlane,
    Regions
};

struct SensitivityReport {
    // What was estimated, in the heading: "PAWN indices (10 slices)".
    std::string estimated;
    // A picture's title before the value: "PAWN indices of ".
    std::string title;
    // Whether the indices have bootstrap intervals (and so a seed); false: the statistics are
    // those of the sample.
    bool intervals = true;
    // The table of one row a parameter, after its name; empty: no such table.
    std::vector<SensitivityColumn> columns;
    // The table of one row a pair of parameters; empty: no such table.
    std::vector<SensitivityColumn> pairColumns;
    // The table of one row a bin of the value and one column a parameter, of this index.
    std::optional<SensitivityIndex> perBin;
    // The indices whose estimates from the first n blocks the convergence table shows; empty:
    // no convergence table.
    std::vector<SensitivityIndex> convergence;
    // The picture of the indices; none: `noChart` says why there is none.
    std::optional<SensitivityChart> chart;
    std::string noChart;
    // The method's settings as the sidecar's record holds them: {"slices": 10}.
    Json settings = Json::object();
};

// The report of `design`'s method for that design.
SensitivityReport SensitivityReportOf(const SensitivityDesign& design);

}  // namespace orlimar

#pragma once
// `orlimar-sim analyze`: sensitivity indices from a design sweep -- Sobol indices from the runs of
// a saltelli design, Morris elementary effects from those of a morris design -- with bootstrap
// confidence intervals and their convergence, as a table on standard output, a CSV and a picture.
//
// The sweep is read and reduced in files/ (sweep_analysis.h), the indices estimated in runner/
// (sensitivity.h), the picture drawn by the chart exporter. The method comes from the design the
// sweep's sidecar records; a sweep of a design made elsewhere says it with --method. Everything is
// checked and every output opened before the work; the outputs appear together or not at all.

#include <CLI/CLI.hpp>

#include "cli/command_support.h"

namespace orlimar::cli {

// Declares analyze's options on `command`; the returned entry runs it once the line is parsed.
CommandEntry DeclareAnalyzeCommand(CLI::App& command);

}  // namespace orlimar::cli

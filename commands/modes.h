#pragma once
// The modes command: the homogeneous state of one parameter set or of a grid of them, its
// eigenvalues, the Fourier mode each belongs to, each mode's growth factor per step and the
// number of clusters that predicts (dynamics/fourier_modes.h), as one CSV row per parameter set,
// and optionally a picture: the growth factor against the mode for one set, the predicted-cluster
// map for a grid over two parameters (drawn as `map` draws a sweep's clusters, to be put side by
// side with it).
//
// The rows come in grid order (K1 outermost) whatever the number of workers, each computed alone
// from its parameters, so the bytes depend on the grid only.

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "commands/command_host.h"
#include "commands/map.h"
#include "dynamics/fourier_modes.h"
#include "model/model_params.h"

namespace orlimar {

struct ModesRequest {
    // The values of each parameter, in ParamTable's order (the design value alone by default).
    std::array<std::vector<double>, ParamCount> axes;
    unsigned jobs = 1;
    std::string out = "-";                 // the CSV: a file, "-" for standard output, "" for none
    std::string plot;                      // a .png or .svg picture, "" for none
    PictureSize size;                      // the picture's, as `map`'s
    std::vector<std::string> commandLine;  // for the sidecar
};

ModesRequest DefaultModesRequest();

struct ModesResult {
    int status = 0;                  // an exit status (commands/exit_status.h)
    std::vector<ModeAnalysis> rows;  // in grid order; empty when stopped
};

// The CSV's columns: the five parameters, homogeneous ("found" or "none"), sum (of the state's
// shares), residual, predicted_clusters, leading (the largest modulus), growth0 ... growth12,
// lambdaN_re, lambdaN_im and lambdaN_mode for the 24 eigenvalues (largest modulus first), and the
// state's shares p0 ... p23. Cells without a value (no homogeneous state, a mode no eigenvector
// belongs to) are empty.
std::vector<std::string> ModesColumnNames();

// Checks the request (UsageError with a one-line message: an empty axis, a picture that is not
// .png or .svg, a picture of a grid that does not vary exactly none or two parameters, files
// that are the same), then computes, writes and draws.
ModesResult RunModes(const ModesRequest& request, CommandHost& host);

// The analyses of every grid point in grid order, on `jobs` workers; empty when `stop` was set.
std::vector<ModeAnalysis> AnalyseModesGrid(const std::array<std::vector<double>, ParamCount>& axes,
                                           unsigned jobs, const std::atomic<bool>& stop);

}  // namespace orlimar

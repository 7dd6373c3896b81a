/*
 * Turns the typed options of one run into a RunRequest and passes it to MakeRun, whose status
 * becomes the command's. AddOptions binds the valued options to texts in RunArguments, so defaults
 * are texts as well and take the same path through the parsers as typed values. CLI11 applies the
 * rules between options (excludes, needs) while it parses the line; the numbers and their ranges
 * wait for Run.
 */
#include "cli/run_command.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/terminal_host.h"
#include "commands/run.h"

namespace orlimar::cli {

namespace {

// The options as typed, checked only once the whole line has been parsed.
struct RunArguments {
    // One text per parameter, in ParamTable's order; Run reads them by the same index.
    ParamTexts params;
    // An empty text means the option was not given; Run tests seed, out, chart, movie and lyapunov
    // that way.
    std::string seed;
    std::string init;
    std::string steps = std::to_string(DefaultSteps);
    std::string every = std::to_string(DefaultEvery);
    std::string periodTol = PeriodToleranceText();
    std::string out;
    std::string chart;
    std::string movie;
    std::string frameEvery = std::to_string(DefaultFrameEvery);
    std::string fps = std::to_string(DefaultMovieFps);
    std::string lyapunov;
    std::vector<std::string> perturb;
    bool detail = false;
    bool literal = false;
};

// STEP:CELL:VALUE, each part as its own option would take it; the ranges are the request's rule.
Perturbation ParsePerturbation(const std::string& text) {
    // 5:3:0.25 gives step 5, cell 3 and value 0.25; two parts or four are refused. The INT32_MAX
    // bound keeps the cast to int from losing anything, and does not check that such a cell
    // exists.
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() != 3) {
        Fail("--perturb", text, "is not STEP:CELL:VALUE");
    }
    return Perturbation{ParseInteger("--perturb", parts[0], 0, MaxSteps),
                        static_cast<int>(ParseInteger("--perturb", parts[1], 0, INT32_MAX)),
                        ParseReal("--perturb", parts[2])};
}

void AddOptions(CLI::App& command, RunArguments& args) {
    args.params.AddTo(command, "");
    auto* seed = AddGivenOption(command, "--seed", args.seed, "seed of the random setup");
    auto* init = AddGivenOption(command, "--init", args.init,
                                "24 starting shares: FILE, - (standard input) or uniform");
    // The exclusion works in both directions, so Run does not meet a seed and starting shares on
    // the same line.
    seed->excludes(init);
    command.add_option("--steps", args.steps, "steps to run")->capture_default_str();
    command.add_option("--every", args.every, "write a row every M steps")->capture_default_str();
    AddPeriodToleranceOption(command, args.periodTol);
    // Each --perturb takes exactly one value and repeats are collected in the order typed. Without
    // the limit of one, a vector option would also take the words that follow it.
    command
        .add_option("--perturb", args.perturb,
                    "STEP:CELL:VALUE: after step STEP cell CELL's population becomes VALUE "
                    "(repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--detail", args.detail, "add attraction, repulsion, potential, colour");
    AddGivenOption(command, "--out", args.out,
                   "CSV file; - : standard output, also without --out unless --chart or --movie "
                   "is given (then only the pictures are written)");
    AddGivenOption(command, "--chart", args.chart, "population chart as FILE.png or FILE.svg");
    auto* movie = AddGivenOption(command, "--movie", args.movie,
                                 "the ring and the chart as they evolve, as FILE.gif");
    // The needs rule applies only when the option is typed. Its default text does no harm without
    // --movie, because Run parses it only when a movie is asked for.
    command.add_option("--frame-every", args.frameEvery, "--movie: a frame every M steps")
        ->capture_default_str()
        ->needs(movie);
    command.add_option("--fps", args.fps, "--movie: frames a second (1 to 50)")
        ->capture_default_str()
        ->needs(movie);
    AddGivenOption(command, "--lyapunov", args.lyapunov,
                   "the largest Lyapunov exponent after the run: N steps turn the tangent "
                   "vector, N more are averaged");
    command.add_flag("--literal", args.literal, "evaluate every exponential in each step")
        ->group("");
}

int Run(const RunArguments& args, const std::vector<std::string>& commandLine) {
    RunRequest request;
    RunSettings& settings = request.settings;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const ParamInfo& param = ParamTable[i];
        // Member is a pointer to a field of the parameters, so this loop fills each field from the
        // text at the same index, and a refused text is reported under its own option name.
        settings.params.*param.Member = ParseReal(OptionName(param), args.params.texts[i]);
    }
    settings.steps = ParseInteger("--steps", args.steps, StepsRule);
    settings.every = ParseInteger("--every", args.every, EveryRule);
    settings.periodTolerance = ParseReal("--period-tol", args.periodTol, PeriodToleranceRule);
    settings.detail = args.detail;
    settings.literal = args.literal;
    for (const std::string& text : args.perturb) {
        settings.perturbations.push_back(ParsePerturbation(text));
    }
    if (!args.movie.empty()) {
        settings.frameEvery = ParseInteger("--frame-every", args.frameEvery, 1, MaxSteps);
        request.fps = static_cast<int>(ParseInteger("--fps", args.fps, 1, MaxMovieFps));
    }
    // The text has no default, so it must not reach ParseInteger when the option is absent;
    // lyapunovSteps then keeps the request's own default.
    if (!args.lyapunov.empty()) {
        request.lyapunovSteps = ParseInteger("--lyapunov", args.lyapunov, LyapunovStepsRule);
    }
    // Recorded apart from the number, as settings.start.seed alone cannot show whether its value
    // was typed or is the default.
    request.seedGiven = !args.seed.empty();
    if (request.seedGiven) {
        settings.start.seed = ParseSeed("--seed", args.seed);
    }
    request.init = args.init;
    // A picture asked for alone is what the user wants: the CSV then goes nowhere rather than
    // onto the terminal, unless --out names a place (- for standard output).
    const bool picturesOnly = args.out.empty() && (!args.chart.empty() || !args.movie.empty());
    // With --chart a.png --out - the CSV goes to standard output beside the picture; with none of
    // --out, --chart and --movie it goes there too.
    request.out = picturesOnly ? "" : args.out.empty() ? "-" : args.out;
    request.chart = args.chart;
    request.movie = args.movie;
    request.commandLine = commandLine;
    // The host must outlive MakeRun: its destructor ends the progress line and joins the signal
    // watcher.
    TerminalHost host;
    return MakeRun(request, host).status;
}

}  // namespace

CommandEntry DeclareRunCommand(CLI::App& command) {
    return DeclareCommand(command, AddOptions, Run);
}

}  // namespace orlimar::cli

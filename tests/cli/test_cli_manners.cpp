// How the two programs meet a newcomer: help without arguments, --help and --version without a
// display, a mistyped command or option answered with the name meant, and a picture asked for
// alone that does not pour the CSV onto the terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runner/argument_rules.h"
#include "sensitivity/sensitivity.h"
#include "tests/support/cli_process.h"

namespace orlimar::cli::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CliManners, MistakesAreAnsweredWithWhatWasMeant) {
    // A near miss gets a suggestion, while xyzzy and --frobnicate resemble nothing and are sent to
    // the command list or the help. The xyzzy row stops in the middle of that list, so commands
    // named after map can change without touching it.
    const struct {
        std::vector<std::string> args;
        std::string message;  // the whole line after "orlimar-sim: " starts with it
    } cases[] = {
        {{"swep"}, "'swep' is not a command; did you mean 'sweep'?"},
        {{"analyse", "x.csv"}, "'analyse' is not a command; did you mean 'analyze'?"},
        {{"xyzzy"}, "'xyzzy' is not a command (commands: run, sweep, scan, basins, design, map, "},
        {{"sweep", "--seeds", "1-20"},
         "--seeds: '1-20' is not a seed or a range A..B; did you "
         "mean 1..20?"},
        {{"sweep", "--seeds", "1:20"},
         "--seeds: '1:20' is not a seed or a range A..B; did you mean 1..20?"},
        {{"run", "--sed", "3"}, "run: there is no option --sed; did you mean --seed?"},
        {{"run", "--seed", "3", "--evrey=2"},
         "run: there is no option --evrey; did you mean "
         "--every?"},
        {{"sweep", "--seeds", "1..2", "--jbos", "2"},
         "sweep: there is no option --jbos; did you "
         "mean --jobs?"},
        {{"run", "--frobnicate"},
         "run: there is no option --frobnicate (see orlimar-sim run "
         "--help)"},
        // A mistake within a command points to that command's help, one outside any to the whole.
        {{"map", "s.csv", "--out", "m.png"}, "--x is required (see orlimar-sim map --help)"},
        {{"analyze"}, "SWEEP is required (see orlimar-sim analyze --help)"},
        {{"run", "--steps"}, "--steps: 1 required TEXT missing (see orlimar-sim run --help)"},
        {{"--bogus"}, "A subcommand is required (see orlimar-sim --help)"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = RunSim(c.args);
        const std::string shown = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_TRUE(result.exited) << shown;
        EXPECT_EQ(result.status, 2) << shown;
        EXPECT_EQ(result.out, "") << shown;
        // rfind with position 0 can match only at the very start, so this is a prefix test that
        // does not search the rest of the text.
        EXPECT_EQ(result.err.rfind("orlimar-sim: " + c.message, 0), 0u) << result.err;
        // The first newline must also be the last character. An empty text would pass too, as npos
        // equals size() - 1 wrapped round, so it is the prefix check above that rules it out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

TEST(CliManners, NoArgumentsPrintTheHelp) {
    const ProcessResult bare = RunSim({});
    EXPECT_EQ(bare.status, 0) << bare.err;
    // Equality alone would hold for two empty outputs; the parts looked for below make sure there
    // is a help text.
    EXPECT_EQ(bare.out, RunSim({"--help"}).out);
    for (const char* part : {"Usage: orlimar-sim", "sweep", "analyze", "verify", "Exit status"}) {
        EXPECT_TRUE(Contains(bare.out, part)) << part << " in " << bare.out;
    }
}

// The line that says what analyze does names every method it has.
TEST(CliManners, AnalyzesHelpNamesEveryMethod) {
    const ProcessResult help = RunSim({"analyze", "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    std::string first = help.out.substr(0, help.out.find('\n'));
    // The help's first line is lowered, so its capitals do not matter, but the names from Name()
    // are compared as they are. The unsigned char parameter is needed because tolower is undefined
    // for negative values.
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The methods come from the program's own list, so a newly added one fails here until the
    // help's first line names it.
    for (const SensitivityMethod method : SensitivityMethods()) {
        EXPECT_TRUE(Contains(first, std::string(method.Name())))
            << method.Name() << " in " << first;
    }
}

TEST(CliManners, APictureAloneWritesNoCsvUnlessAsked) {
    const struct {
        std::vector<std::string> options;
        // The full listing of the folder after the run, in the order Names() gives. A CSV written
        // to a file brings a .json file along; one on standard output leaves nothing in the
        // folder.
        std::vector<std::string> written;
        bool csvOnStdout;
    } cases[] = {
        {{"--chart", "c.png"}, {"c.png"}, false},
        {{"--movie", "m.gif"}, {"m.gif"}, false},
        {{"--chart", "c.svg", "--out", "-"}, {"c.svg"}, true},
        {{"--chart", "c.png", "--out", "r.csv"}, {"c.png", "r.csv", "r.csv.json"}, false},
        {{}, {}, true},
    };
    for (const auto& c : cases) {
        // A folder for each case, so that the listing holds no files of the case before.
        ScratchFolder folder("pictures-alone");
        std::vector<std::string> args{"run", "--seed", "7", "--steps", "20", "--every", "10"};
        for (const std::string& option : c.options) {
            // A dot marks an option text as a file name to be placed in the scratch folder; --out
            // and - have none and pass unchanged. A new row needs a dot in its file names, or the
            // file would land in the working directory.
            args.push_back(option.find('.') != std::string::npos ? folder.File(option) : option);
        }
        const ProcessResult result = RunSim(args);
        const std::string shown = c.options.empty() ? "(none)" : c.options[0];
        EXPECT_EQ(result.status, 0) << shown << ": " << result.err;
        EXPECT_EQ(folder.Names(), c.written) << shown;
        // The start of the CSV header decides whether the table was printed, and the comparison
        // works both ways: present when asked for, absent otherwise.
        EXPECT_EQ(result.out.rfind("step,p0,", 0) == 0, c.csvOnStdout)
            << shown << ": " << result.out;
    }
}

TEST(WindowProgram, HelpAndVersionNeedNoDisplay) {
    // Whatever the test's own environment offers, the child gets no display of any kind.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        // QT_QPA_PLATFORM goes too, because a value such as offscreen would let Qt start without a
        // display and hide a needless one. The change lasts for the rest of this test process.
        unsetenv(name);
    }
    const struct {
        std::string option;
        // Only the start is compared. The newline in the version rows pins the end of the number,
        // so a longer version with the same beginning does not pass.
        std::string starts;
    } cases[] = {
        {"--version", "orlimar " ORLIMAR_PROJECT_VERSION "\n"},
        {"-v", "orlimar " ORLIMAR_PROJECT_VERSION "\n"},
        {"--help", "Usage: "},
        {"-h", "Usage: "},
    };
    for (const auto& c : cases) {
        // The third argument makes this run the window program instead of orlimar-sim.
        SimProcess window({c.option}, "", ORLIMAR_WINDOW_PATH);
        const ProcessResult result = window.Wait();
        // When the child did not exit by itself, status holds the signal number and not an exit
        // status.
        EXPECT_TRUE(result.exited) << c.option << " died of signal " << result.status;
        EXPECT_EQ(result.status, 0) << c.option << ": " << result.err;
        EXPECT_EQ(result.out.rfind(c.starts, 0), 0u) << c.option << ": " << result.out;
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

// orlimar-sim basins end to end: every class's first seed run again, the same bytes whatever the
// threads and from shards merged, the visible period as run, sweep and scan give it, the picture,
// and bad input.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "store/csv_lines.h"
#include "tests/support/cli_process.h"
#include "tests/support/sanitizers.h"
#include "tests/support/text_lines.h"

namespace orlimar::cli::testing {
namespace {

using nlohmann::json;

// Cells are keyed by the header's names, so "k1,starts" over "0.8,12" gives a row with k1 = "0.8"
// and starts = "12". Text with no lines gives no rows. A row shorter than the header simply lacks
// the last keys, so a later at() on one throws instead of reading an empty cell; cells beyond the
// header are dropped.
std::vector<std::map<std::string, std::string>> Table(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::map<std::string, std::string>> rows;
    if (lines.empty()) {
        return rows;
    }
    const std::vector<std::string> names = CsvCells(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = CsvCells(lines[i]);
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < names.size() && c < cells.size(); ++c) {
            row[names[c]] = cells[c];
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The check is EXPECT because gtest's ASSERT macros need a function returning void. A failed run
// is therefore recorded, with its error text, and the caller still goes on with whatever was
// printed.
std::string Output(const std::vector<std::string>& args) {
    const ProcessResult result = RunSim(args);
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return result.out;
}

// The first test counts on these values: 12 is the divisor of its fractions and the total it
// expects at each of the two k1.
const std::vector<std::string> kCensus = {"basins", "--k1", "0.80,0.84", "--starts", "12"};

// args is taken by value, so the shared constants are never changed and each call starts again
// from the plain command.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(CliBasins, EveryClassIsItsFirstSeedsRunAndTheStartsAddUp) {
    const auto rows = Table(Output(With(kCensus, {"--out", "-"})));
    std::map<std::string, int> starts;
    std::map<std::string, double> fractions;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at("k1") + " seed " + row.at("first_seed"));
        // Classes are summed under the k1 text of the CSV itself, which is why the totals are
        // looked up as "0.8" and not as the "0.80" given on the command line.
        starts[row.at("k1")] += std::stoi(row.at("starts"));
        fractions[row.at("k1")] += std::stod(row.at("fraction"));
        // Compared exactly, not nearly: the CSV must carry enough digits for a fraction such as
        // 5/12 to read back as the very same double.
        EXPECT_EQ(std::stod(row.at("fraction")), std::stoi(row.at("starts")) / 12.0);
        // Only k1 and the seed are passed on, so all else is left at its default, as in the
        // census. The run's rows go to /dev/null because its closing note on stderr is all that is
        // read.
        const ProcessResult run = RunSim(
            {"run", "--k1", row.at("k1"), "--seed", row.at("first_seed"), "--out", "/dev/null"});
        ASSERT_EQ(run.status, 0) << run.err;
        // The closing bracket is part of the match: without it "visible period 1" would also be
        // found in "visible period 12".
        EXPECT_NE(run.err.find("(period " + row.at("period") + ", visible period " +
                               row.at("visible_period") + ")"),
                  std::string::npos)
            << run.err;
        // The class's multipliers are taken at its representative, the run's at its last state:
        // another state of the same cycle, so the same to rounding.
        std::smatch note;
        // An ASSERT, as the lines below read both groups and stod would throw on an empty one. The
        // match points into run.err, so run has to outlive it.
        ASSERT_TRUE(std::regex_search(run.err, note,
                                      std::regex("multiplier (\\S+) \\((stable|unstable)\\)")))
            << run.err;
        EXPECT_NEAR(std::stod(row.at("multiplier")), std::stod(note[1]), 1e-9);
        EXPECT_EQ(row.at("stable"), note[2] == "stable" ? "1" : "0");
    }
    // Comparing the whole map also fails on a row with a k1 that was not asked for.
    EXPECT_EQ(starts, (std::map<std::string, int>{{"0.8", 12}, {"0.84", 12}}));
    // Seed 1: a fixed point cycling in its last bits, and a 2-cycle whose bits take 36 steps.
    for (const auto& row : rows) {
        if (row.at("first_seed") == "1") {
            EXPECT_EQ(row.at("visible_period"), row.at("k1") == "0.8" ? "1" : "2");
        }
    }
    const auto sweep = Table(
        Output({"sweep", "--k1", "0.80,0.84", "--seed", "1", "--steps", "20000", "--out", "-"}));
    const auto scan =
        Table(Output({"scan", "--k1", "0.80,0.84", "--seed", "1", "--steps", "20000"}));
    ASSERT_EQ(sweep.size(), 2u);
    // Exact period first, visible period second. At 0.80 the state takes 4 steps to repeat bit for
    // bit yet counts as a fixed point; at 0.84 it takes 36 steps but shows a 2-cycle.
    EXPECT_EQ(sweep[0].at("period") + "/" + sweep[0].at("visible_period"), "4/1");
    EXPECT_EQ(sweep[1].at("period") + "/" + sweep[1].at("visible_period"), "36/2");
    // The number of scan rows is not fixed here, so only the ends are read: the first row for k1
    // 0.80 and the last for 0.84.
    EXPECT_EQ(scan.front().at("visible_period"), "1");
    EXPECT_EQ(scan.back().at("visible_period"), "2");
}

TEST(CliBasins, TheRowsAreTheSameForAnyJobsAndFromShardsMerged) {
    ScratchFolder folder("basins-shards");
    const std::vector<std::string> census = {"basins", "--k1", "0.8,0.84,0.9", "--starts", "12",
                                             "--seed", "5"};
    const std::string whole = folder.File("whole.csv");
    ASSERT_EQ(RunSim(With(census, {"--jobs", "1", "--out", whole})).status, 0);
    // Three points of 12 starts make 36 runs, which 7 threads cannot share evenly, so the order in
    // which they finish must not reach the output.
    EXPECT_EQ(Output(With(census, {"--jobs", "7", "--out", "-"})), ReadFile(whole));
    std::vector<std::string> merge = {"merge"};
    // k is a std::string, not a char pointer, so that k + "/3" joins text, giving "1/3", "2/3" and
    // "3/3".
    for (const std::string k : {"1", "2", "3"}) {
        const std::string part = folder.File("part" + k + ".csv");
        ASSERT_EQ(RunSim(With(census, {"--shard", k + "/3", "--out", part})).status, 0);
        merge.push_back(part);
    }
    const std::string merged = folder.File("merged.csv");
    const ProcessResult joined = RunSim(With(merge, {"--out", merged}));
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadFile(merged), ReadFile(whole));
    EXPECT_EQ(json::parse(ReadFile(merged + ".json"))["kind"], "basins");
}

// Line `line` (from 1, after the header) of a census with cell `column` (from 0) replaced.
std::string CellReplaced(const std::string& text, std::size_t line, std::size_t column,
                         const std::string& cell) {
    std::vector<std::string> lines = Lines(text);
    std::vector<std::string> cells = CsvCells(lines.at(line));
    cells.at(column) = cell;
    std::string joined;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Cells are joined without quoting, so the replacement must not hold a comma, which would
        // shift the columns after it.
        joined += (i == 0 ? "" : ",") + cells[i];
    }
    lines[line] = joined;
    std::string result;
    for (const std::string& each : lines) {
        result += each + "\n";
    }
    return result;
}

TEST(CliBasins, VerifyReRunsACensusWholeAShardOrMerged) {
    ScratchFolder folder("basins-verify");
    const std::vector<std::string> census = {"basins", "--k1", "0.8,0.84,0.9", "--starts", "12"};
    const std::string whole = folder.File("whole.csv");
    const std::string shard = folder.File("shard.csv");
    const std::string merged = folder.File("merged.csv");
    ASSERT_EQ(RunSim(With(census, {"--out", whole})).status, 0);
    ASSERT_EQ(RunSim(With(census, {"--shard", "2/3", "--out", shard})).status, 0);
    std::vector<std::string> merge = {"merge"};
    for (const std::string k : {"1", "2", "3"}) {
        const std::string part = folder.File("part" + k + ".csv");
        ASSERT_EQ(RunSim(With(census, {"--shard", k + "/3", "--out", part})).status, 0);
        merge.push_back(part);
    }
    ASSERT_EQ(RunSim(With(merge, {"--out", merged})).status, 0);
    for (const std::string& file : {whole, shard, merged}) {
        // Each file is verified twice: with the default choice of rows, then with --rows 2 on five
        // threads.
        for (const std::vector<std::string>& rows :
             {std::vector<std::string>{}, {"--rows", "2", "--jobs", "5"}}) {
            const ProcessResult verified = RunSim(With({"verify", file}, rows));
            EXPECT_EQ(verified.status, 0) << file << verified.err;
            EXPECT_NE(verified.out.find(" points), all match"), std::string::npos) << verified.out;
        }
    }

    // The columns: the five parameters, attractor (5), starts, ..., first_seed (12), ..., p23 (40),
    // multiplier, stable.
    const std::string text = ReadFile(whole);
    // The header is not counted, so this is also the number of the last row as verify's messages
    // count them, from 1.
    const std::size_t rows = Lines(text).size() - 1;
    // Needed to damage p23 for certain: a "0" there becomes "1e-300" and anything else becomes
    // "0". The first change is so small that only an exact comparison can notice it.
    const auto last = CsvCells(Lines(text).back());
    const struct {
        std::string text;
        std::vector<std::string> options;
        std::string message;
    } damaged[] = {
        {CellReplaced(text, 2, 5, "99"), {}, "row 2 does not match: attractor is 99 in the file"},
        // A number at a point that continues an earlier one's is found whichever rows are
        // chosen: the numbering is read from all the rows.
        {CellReplaced(text, rows, 5, "99"),
         {"--rows", "1"},
         "row " + std::to_string(rows) + " does not match: attractor is 99 in the file"},
        {CellReplaced(text, 3, 12, "12"), {}, "row 3 does not match: first_seed is 12 in the file"},
        {CellReplaced(text, rows, 40, last[40] == "0" ? "1e-300" : "0"),
         {},
         "row " + std::to_string(rows) + " does not match: p23 is "},
        {CellReplaced(text, 1, 41, "0.5"), {}, "row 1 does not match: multiplier is 0.5"},
        {CellReplaced(text, 1, 42, "2"), {}, "row 1 does not match: stable is 2"},
        {Lines(text)[0] + "\n" + Lines(text)[1] + "\n", {}, "row 2 is missing from the file"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.message);
        // The stream is a temporary, closed at the end of this statement, so the damaged text is
        // on disk before verify starts. Only the CSV is replaced; the sidecar beside it stays as
        // the census wrote it.
        std::ofstream(whole, std::ios::binary | std::ios::trunc) << d.text;
        const ProcessResult result = RunSim(With({"verify", whole}, d.options));
        // A mismatch exits with 1, apart from the 2 that refused input gives in the tests below.
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(d.message), std::string::npos) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    }
}

// Slow enough to be stopped part-way: runs at small k1 that decay for a long time.
const std::vector<std::string> kSlowCensus = {"basins", "--k1",    "0.05:0.16:0.01", "--starts",
                                              "3",      "--steps", "200000"};

TEST(CliBasins, AnInterruptedCensusResumesToTheSameBytes) {
    ScratchFolder folder("basins-resume");
    const std::string out = folder.File("out.csv");
    ASSERT_EQ(RunSim(With(kSlowCensus, {"--out", folder.File("ref.csv")})).status, 0);
    const std::string reference = ReadFile(folder.File("ref.csv"));

    const ProcessResult stopped =
        InterruptOnceKept(With(kSlowCensus, {"--jobs", "2"}), out, SIGINT, 3);
    // 130 is 128 plus 2, the number of SIGINT, as shells report it; the program must exit with it
    // by itself, not be killed by the signal.
    ASSERT_TRUE(stopped.exited && stopped.status == 130) << stopped.err;
    EXPECT_NE(stopped.err.find("kept in '" + out + ".partial'"), std::string::npos) << stopped.err;
    const std::string kept = ReadFile(out + ".partial");
    // If all the rows had been kept there would be nothing left to resume, and the rest of the
    // test would prove nothing.
    ASSERT_LT(kept.size(), reference.size()) << "not interrupted part-way";
    // What was kept must be an exact beginning of the uninterrupted file, since resuming only adds
    // to it.
    EXPECT_EQ(reference.compare(0, kept.size(), kept), 0);
    EXPECT_FALSE(std::filesystem::exists(out));

    // The kept points' attractor numbers are where the numbering goes on from.
    const ProcessResult resumed =
        RunSim(With(kSlowCensus, {"--jobs", "3", "--resume", "--out", out}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("resuming: "), std::string::npos) << resumed.err;
    EXPECT_EQ(ReadFile(out), reference);
    // The complete list of names shows that the partial file and its record are gone once the
    // resumed census has finished.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"out.csv", "out.csv.json", "ref.csv", "ref.csv.json"}));
    EXPECT_EQ(RunSim({"verify", out, "--rows", "4"}).status, 0);
}

TEST(CliBasins, BadInputIsOneLineAndNoFile) {
    ScratchFolder folder("basins-bad");
    const std::string out = folder.File("b.csv");
    // Among the cases, two axes of about a thousand values with 10 starts ask for some ten million
    // runs; 1000001 is one more than the count the memory test below uses; and the long seed is
    // 2^64 - 1, with no 64-bit number above it for further seeds.
    const std::vector<std::vector<std::string>> cases = {
        {"basins", "--k1", "0.8"},
        {"basins", "--k1", "0.8", "--starts", "0"},
        {"basins", "--k1", "0.8", "--starts", "x"},
        {"basins", "--k1", "0:1:0.001", "--k2", "0:1:0.001", "--starts", "10"},
        {"basins", "--k1", "0.8", "--starts", "1000001"},
        {"basins", "--k1", "0.8", "--starts", "3", "--period-tol", "1"},
        {"basins", "--k1", "0.8", "--starts", "3", "--seed", "18446744073709551615"},
        {"basins", "--k1", "0.8", "--starts", "3", "--plot", "b.txt"},
        {"basins", "--k1", "0.8", "--starts", "3", "--jobs", "0"},
        {"basins", "--k1", "0.8", "--starts", "3", "--shard", "3/2"},
    };
    for (std::vector<std::string> args : cases) {
        args.insert(args.end(), {"--out", out});
        const ProcessResult result = RunSim(args);
        // Made after --out is added, so args[3] exists even for the shortest case, which grows
        // from three words to five. Only args[5] needs the size check.
        SCOPED_TRACE(args[3] + " " + (args.size() > 5 ? args[5] : ""));
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(out + ".json"));
    }
    // The picture and the CSV may not be one file, by any name.
    const std::string picture = folder.File("b.png");
    // The link's target does not exist yet, so the two names must be recognised as one file
    // without a file there to compare.
    std::filesystem::create_symlink(picture, folder.File("link.png"));
    for (const std::string& plot : {picture, folder.File("link.png")}) {
        const ProcessResult result =
            RunSim({"basins", "--k1", "0.8", "--starts", "3", "--out", picture, "--plot", plot});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err, "orlimar-sim: --plot: '" + plot + "' is also the --out file\n");
        // Only the link is left, so nothing was written through it either.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"link.png"});
    }
}

// A census whose starts cannot be held in the address space left: refused before any file, with
// the starts, the bytes and the limit; nothing left that would refuse the next run.
TEST(CliBasins, ACensusThatCannotFitIsRefusedBeforeAnyFile) {
    if (UnderShadowMemory) {
        GTEST_SKIP() << "an address-space limit breaks the sanitizers' shadow memory";
    }
    ScratchFolder folder("basins-memory");
    const std::string err = folder.File("err.txt");
    // The limit, in units of 1024 bytes, is about 256 MB and binds only the shell that system()
    // starts, not the tests. With exec the program takes the shell's place, so the status is its
    // own.
    const std::string command = "ulimit -v 250000 && exec '" + std::string(ORLIMAR_SIM_PATH) +
                                "' basins --starts 1000000 --steps 1 --out '" +
                                folder.File("m.csv") + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::regex message(
        "orlimar-sim: basins: 1000000 starts a point and [0-9]+ threads take about [0-9.]+ MB, "
        "more than the [0-9.]+ MB left under the address-space limit \\(RLIMIT_AS\\); ask for "
        "fewer starts or fewer jobs\n");
    // The whole of stderr has to match, so an extra line fails. Threads and sizes are left as
    // patterns because no --jobs is given and they can differ between machines.
    EXPECT_TRUE(std::regex_match(ReadFile(err), message)) << ReadFile(err);
    // err.txt comes from the shell's redirection; the census itself must leave no CSV, partial
    // file or sidecar.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"err.txt"});
}

TEST(CliBasins, ThePictureIsMadeWithTheRows) {
    ScratchFolder folder("basins-plot");
    const std::string out = folder.File("b.csv");
    // Two shapes of census are drawn: three points along k1 alone, then k1 against alpha, 2 by 2,
    // which makes four points.
    for (const std::string& grid : {std::string("0.8,0.84,0.9"), std::string("0.8,0.84")}) {
        std::vector<std::string> args = {"basins", "--k1", grid,     "--starts",          "4",
                                         "--out",  out,    "--plot", folder.File("b.png")};
        if (grid == "0.8,0.84") {
            args.insert(args.end(), {"--alpha", "0.5,0.6"});
        }
        const ProcessResult result = RunSim(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_GT(ReadFile(folder.File("b.png")).size(), 1000u);
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

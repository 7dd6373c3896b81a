// orlimar-sim scan end to end: its rows against plain `run` processes, its continuation against a
// chain of `run --init -`, its boundaries run again, its picture's dots, resuming, and bad input.

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/csv_format.h"
#include "render/orbit_diagram.h"
#include "store/csv_lines.h"
#include "store/sha256.h"
#include "tests/support/cli_process.h"
#include "tests/support/text_lines.h"

namespace orlimar::cli::testing {
namespace {

using nlohmann::json;

// Drives orlimar-sim scan, run and verify as processes and judges them by exit status, standard
// error and the bytes they write. Table and ByValue turn a scan's CSV into rows grouped by k1, and
// ExpectRowsAreTheRun replays one such group through `run --every 1`, with StepOf giving the step
// at which a row's state must be found. States are compared as text from Shares, so a difference
// in the last printed digit fails. The resume and verify tests first make real files, then cut or
// alter them with the small text helpers and expect a specific complaint. Tests that write files
// do so in a ScratchFolder, whose listing several of them check too.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The standard output of a command that must succeed.
std::string Output(const std::vector<std::string>& args, const std::string& input = "") {
    const ProcessResult result = RunSim(args, input);
    // gtest's ASSERT macros need a void function, so a failure is only recorded here and the
    // caller goes on with whatever output there was.
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return result.out;
}

// A CSV's rows as maps from column name to cell.
std::vector<std::map<std::string, std::string>> Table(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::map<std::string, std::string>> rows;
    // at(0) throws when there is no line at all; a header alone gives an empty table.
    const std::vector<std::string> names = CsvCells(lines.at(0));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = CsvCells(lines[i]);
        std::map<std::string, std::string>& row = rows.emplace_back();
        // Stops at the shorter of header and row. A short row simply lacks its last columns, and a
        // later at() on one of them throws rather than passing for an empty cell.
        for (std::size_t c = 0; c < names.size() && c < cells.size(); ++c) {
            row[names[c]] = cells[c];
        }
    }
    return rows;
}

// "p0,...,p23" of a row as written.
std::string Shares(const std::map<std::string, std::string>& row) {
    // The same text is fed to `run --init -` by the continuation test, so the order of the cells
    // and the commas between them matter beyond comparing.
    std::string text;
    for (int i = 0; i < CellCount; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        text += i == 0 ? "" : ",";
        text += row.at(name);
    }
    return text;
}

// The step a scan row's state is after, in the run that made it.
std::int64_t StepOf(const std::map<std::string, std::string>& row) {
    const std::int64_t phase = std::stoll(row.at("phase"));
    // An unsettled or faulted row's phase is itself a step. A settled row's phase counts from the
    // first step of the cycle that ends at the settling step: a 2-cycle settled at 2305 covers
    // 2304 and 2305, so phase 0 gives 2305 - 2 + 1 + 0 = 2304 and phase 1 gives 2305.
    return row.at("settled").empty()
               ? phase
               : std::stoll(row.at("settled")) - std::stoll(row.at("period")) + 1 + phase;
}

// Checks every row of `scan` (one value's) against `run --every 1` of that value, run with
// `start` (seed or init options) and `input`; returns the run's last state.
std::string ExpectRowsAreTheRun(const std::vector<std::map<std::string, std::string>>& scan,
                                const std::string& k1, const std::vector<std::string>& start,
                                const std::string& input) {
    SCOPED_TRACE("k1 " + k1);
    // The first row's status stands for the whole group, so `scan` must not be empty and must hold
    // the rows of a single value.
    const bool faulted = scan.front().at("status") != "ok";
    // Writing after every step lets the lookup below find whichever step a row names. The 9000 has
    // to equal the --steps of the scans checked with this helper, or the tail of an unsettled
    // value would lie elsewhere.
    const ProcessResult result =
        RunSim(With({"run", "--k1", k1, "--steps", "9000", "--every", "1"}, start), input);
    // A fault ends the run with status 3, yet the states before it are still written and are
    // compared below.
    EXPECT_EQ(result.status, faulted ? 3 : 0) << result.err;
    const auto run = Table(result.out);
    std::map<std::int64_t, std::string> states;
    for (const auto& row : run) {
        // Keyed by the step as a number, not as text, so that the map's last entry is the latest
        // step: as text, "999" would sort after "9000".
        states[std::stoll(row.at("step"))] = Shares(row);
    }
    for (const auto& row : scan) {
        // A fault's row is the state after the last step the run completed.
        const std::int64_t step = faulted ? std::stoll(run.back().at("step")) : StepOf(row);
        // at() throws if the run never wrote that step, so a row naming a wrong step cannot pass
        // unnoticed.
        EXPECT_EQ(Shares(row), states.at(step)) << "phase " << row.at("phase");
        // Binds a faulted row alone: its phase must be the last step the run completed. For other
        // rows both sides are the same number.
        EXPECT_EQ(std::stoll(row.at("phase")), faulted ? step : std::stoll(row.at("phase")));
    }
    // After a fault this is the last state before it, which a caller that chains runs has to
    // discard.
    return states.rbegin()->second;
}

// The rows of each value, in the scan's order.
std::vector<std::pair<std::string, std::vector<std::map<std::string, std::string>>>> ByValue(
    const std::string& csv) {
    // A vector of pairs rather than a map, because the order of the walk is part of what the tests
    // check and a map would sort the values.
    std::vector<std::pair<std::string, std::vector<std::map<std::string, std::string>>>> values;
    for (const auto& row : Table(csv)) {
        // Compares with the latest group alone, which relies on a value's rows standing together;
        // a value met again later would open a second group.
        if (values.empty() || values.back().first != row.at("k1")) {
            values.emplace_back(row.at("k1"), std::vector<std::map<std::string, std::string>>{});
        }
        values.back().second.push_back(row);
    }
    return values;
}

TEST(CliScan, EachRowIsWhatRunWritesAtItsStep) {
    // A 2-cycle settled at step 2305, a 48-cycle, a run that does not settle, an overflow.
    const std::string csv =
        Output({"scan", "--k1", "0.805,0.85,0.835,0.9", "--steps", "9000", "--tail", "4"});
    // The list is not in ascending order, and the groups are expected in the order given:
    // values[1] is 0.85, values[2] is 0.835.
    const auto values = ByValue(csv);
    ASSERT_EQ(values.size(), 4u);
    // A settled value has one row for each phase of its cycle, whatever --tail says: 2 and 48
    // here. The unsettled one has its --tail of 4 rows, and the fault a single row.
    EXPECT_EQ(values[0].second.size(), 2u);
    EXPECT_EQ(values[1].second.size(), 48u);
    EXPECT_EQ(values[2].second.size(), 4u);
    EXPECT_EQ(values[3].second.size(), 1u);
    EXPECT_EQ(values[3].second[0].at("status"), "Gleitkommaüberlauf");
    for (const auto& [k1, rows] : values) {
        // Without --continue no value depends on the one before, so each is replayed from seed 1,
        // which the scan was left to use by default.
        ExpectRowsAreTheRun(rows, k1, {"--seed", "1"}, "");
    }
}

TEST(CliScan, AContinuedScanIsAChainOfRunsFedThePreviousFinalState) {
    // Down from an overflow: 0.855 starts afresh from the seed, each later value from the final
    // state before it.
    const std::string csv = Output({"scan", "--k1", "0.835,0.84,0.85,0.855,0.9", "--continue",
                                    "--down", "--steps", "9000", "--tail", "3"});
    const auto values = ByValue(csv);
    ASSERT_EQ(values.size(), 5u);
    // --down walks from the largest value whatever the order of the list, so the overflow comes
    // first.
    EXPECT_EQ(values[0].first, "0.9");
    std::string final;
    for (const auto& [k1, rows] : values) {
        // Empty means there is no state to carry on from: at the first value, and again after a
        // fault.
        const bool afresh = final.empty();
        // The seed cell is filled just where a value started from the seed; a value continued from
        // another leaves it empty.
        EXPECT_EQ(rows.front().at("seed"), afresh ? "1" : "");
        // `final` is standard input for this run and then takes its last state. On a fresh start
        // it is empty, and the run is given --seed instead of reading it.
        final = ExpectRowsAreTheRun(rows, k1,
                                    afresh ? std::vector<std::string>{"--seed", "1"}
                                           : std::vector<std::string>{"--init", "-"},
                                    final);
        // The helper returns a state even for a faulted run; clearing it makes the next value
        // start from the seed, as 0.855 must after 0.9.
        if (rows.front().at("status") != "ok") {
            final.clear();
        }
    }
}

TEST(CliScan, TheCsvIsByteIdenticalForAnyJobs) {
    ScratchFolder folder("scan-jobs");
    std::string first;
    for (const std::string jobs : {"1", "2", "4"}) {
        const std::string out = folder.File("scan-" + jobs + ".csv");
        Output({"scan", "--alpha", "0.2:0.5:0.02", "--k1", "0.6", "--steps", "5000", "--jobs", jobs,
                "--out", out});
        // The single-job file becomes the reference, so its own comparison below is trivial and
        // the ones with 2 and 4 jobs carry the test.
        if (first.empty()) {
            first = ReadFile(out);
        }
        EXPECT_EQ(ReadFile(out), first) << jobs << " jobs";
    }
    // Guards against three files that agree because they are all nearly empty: 0.2 to 0.5 by 0.02
    // is 16 values, so with the header there must be at least 17 lines.
    EXPECT_GT(Lines(first).size(), 16u);
}

TEST(CliScan, EachRefinedBoundarySideHasItsPeriodWhenRun) {
    ScratchFolder folder("scan-refine");
    const std::string out = folder.File("scan.csv");
    const ProcessResult result = RunSim({"scan", "--k1", "0.8,0.83,0.86", "--steps", "9000",
                                         "--refine", "1e-3", "--jobs", "2", "--out", out});
    // The checks below read the files this scan writes, so there is no point in going on without
    // them.
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string boundaries = ReadFile(folder.File("scan.boundaries.csv"));
    const auto rows = Table(boundaries);
    // Three values leave two gaps, and each gap holds one change of behaviour to refine.
    ASSERT_EQ(rows.size(), 2u);
    // The fixed point's multiplier goes through -1 as its period doubles; past the other boundary
    // the runs fault: no cycle on that side to classify it by.
    EXPECT_EQ(rows[0].at("bifurcation"), "period doubling");
    EXPECT_EQ(rows[1].at("bifurcation"), "attractor lost");
    for (const auto& row : rows) {
        const double lower = std::stod(row.at("lower"));
        const double upper = std::stod(row.at("upper"));
        // The tolerance is relative to the value: near 0.83 the two sides must be less than about
        // 0.00083 apart.
        EXPECT_LT(upper - lower, 1e-3 * upper);
        EXPECT_EQ(row.at("from"), "");
        for (const std::string side : {"lower", "upper"}) {
            SCOPED_TRACE(side + " " + row.at(side));
            // Each side is run from the same seed as the scan. The rows go to /dev/null since the
            // exit status and the message on standard error are all that is needed.
            const ProcessResult run = RunSim({"run", "--k1", row.at(side), "--seed", "1", "--steps",
                                              "9000", "--out", "/dev/null"});
            const std::string period = row.at(side + "_visible_period");
            // A faulted side has no period to compare, so the exit status is its whole check.
            if (row.at(side + "_status") == "faulted") {
                EXPECT_EQ(run.status, 3);
                continue;
            }
            EXPECT_EQ(run.status, 0);
            // "orlimar-sim: settled at step S (period K, visible period V)", or nothing for a run
            // that did not.
            const auto said = run.err.find("visible period ");
            // 15 is the length of "visible period ", so the text from there up to the next ')' is
            // the number: "(period 4, visible period 2)" gives "2". Without the message the result
            // is empty, which must match the empty cell of a side that did not settle.
            EXPECT_EQ(said == std::string::npos
                          ? ""
                          : run.err.substr(said + 15, run.err.find(')', said) - said - 15),
                      period);
        }
    }
    const json sidecar = json::parse(ReadFile(out + ".json"));
    EXPECT_EQ(sidecar["kind"], "scan");
    EXPECT_EQ(sidecar["refine"], 1e-3);
    EXPECT_EQ(sidecar["scan"]["parameter"], "k1");
    EXPECT_EQ(sidecar["scan"]["values"], json({0.8, 0.83, 0.86}));
    EXPECT_EQ(sidecar["scan"]["seed"], 1);
    // A scan without --continue records a null here; resuming and verifying both depend on telling
    // the two kinds apart.
    EXPECT_TRUE(sidecar["scan"]["continuation"].is_null());
    EXPECT_EQ(sidecar["boundaries"]["file"], folder.File("scan.boundaries.csv"));
    EXPECT_EQ(sidecar["boundaries"]["rows"], 2);
    // The sidecar holds a checksum for each of the two CSV files, taken over the exact bytes on
    // disk.
    EXPECT_EQ(sidecar["boundaries"]["sha256"], Sha256Hex(boundaries));
    EXPECT_EQ(sidecar["csv_sha256"], Sha256Hex(ReadFile(out)));
    // The complete listing is compared, so a leftover partial file would fail as surely as a
    // missing output.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"scan.boundaries.csv", "scan.csv", "scan.csv.json"}));
}

TEST(CliScan, ThePicturesDotsAreTheRowsStatesAndItsPanelTheirExponents) {
    ScratchFolder folder("scan-plot");
    const std::string out = folder.File("scan.csv");
    // One computed column and one plain cell share, to show that --y decides the height of the
    // dots.
    for (const std::string y : {"max", "p7"}) {
        SCOPED_TRACE(y);
        const std::string png = folder.File(y + ".png");
        Output({"scan", "--k1", "0.805,0.835,0.9", "--steps", "3000", "--tail", "3", "--y", y,
                "--plot", png, "--out", out});
        OrbitDiagram expected;
        // Dot positions depend on the picture's size, so this must equal the size of the PNG,
        // which is checked before any pixel is read.
        expected.Size = QSize(800, 800);
        for (const auto& row : Table(ReadFile(out))) {
            // Status is tested before the settled cell, so that a fault is not taken for a run
            // that merely did not settle.
            const OrbitDot::Kind kind = row.at("status") != "ok"    ? OrbitDot::Kind::Faulted
                                        : row.at("settled").empty() ? OrbitDot::Kind::Unsettled
                                                                    : OrbitDot::Kind::Settled;
            const double x = std::stod(row.at("k1"));
            // A row without a period gets 0, and the last field marks a dot unstable when the
            // stable cell is "0"; an empty cell does not count as unstable.
            expected.Dots.push_back({x, std::stod(row.at(y)), kind,
                                     row.at("period").empty() ? 0 : std::stoll(row.at("period")),
                                     row.at("stable") == "0"});
            // The exponent belongs to the value, not to the row, so it is added once, at the first
            // row of each k1. Comparing doubles exactly works because the rows of a value carry
            // the same text.
            if (expected.Exponents.empty() || expected.Exponents.back().X != x) {
                const std::string& lyapunov = row.at("lyapunov");
                // A value without an exponent keeps its place as a NaN, so the indices still
                // follow the scan's values.
                expected.Exponents.push_back(
                    {x, lyapunov.empty() ? std::nan("") : std::stod(lyapunov)});
            }
        }
        // Two dots for the cycle of 0.805, three for the tail of 0.835 and one for the fault at
        // 0.9.
        ASSERT_EQ(expected.Dots.size(), 6u);
        ASSERT_EQ(expected.Exponents.size(), 3u);
        const QImage image(QString::fromStdString(png));
        // An image that failed to load has size 0 by 0, so this also stops the test when the PNG
        // is absent or unreadable.
        ASSERT_EQ(image.size(), expected.Size);
        for (std::size_t i = 0; i < expected.Dots.size(); ++i) {
            // Positions and colours come from the renderer's own functions, so the test pins which
            // data is drawn, not the layout or the palette.
            EXPECT_EQ(image.pixelColor(OrbitDotCentre(expected, i).toPoint()),
                      OrbitDotColor(expected, expected.Dots[i]))
                << "dot " << i;
        }
        for (std::size_t i = 0; i < 2; ++i) {  // the fault has none
            EXPECT_EQ(image.pixelColor(OrbitExponentCentre(expected, i).toPoint()),
                      OrbitExponentColor)
                << "exponent " << i;
        }
    }
}

// Runs that decay slowly and settle late, or not at all within their steps: long enough to be
// stopped part-way, short enough for a sanitizer build.
const std::vector<std::string> kSlowScan{"scan",   "--k1", "0.05:0.16:0.01", "--steps", "200000",
                                         "--tail", "8"};

TEST(CliScan, AnInterruptedScanResumesToTheSameBytes) {
    // Both ways of working are covered: independent values shared between two jobs, and a chain in
    // which each value needs the state before it.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--jobs", "2"}, std::vector<std::string>{"--continue"}}) {
        SCOPED_TRACE(options[0]);
        ScratchFolder folder("scan-resume");
        const std::string out = folder.File("out.csv");
        const auto scan = With(kSlowScan, options);
        // An uninterrupted scan with the same options provides the bytes the resumed one must
        // reach.
        Output(With(scan, {"--out", folder.File("ref.csv")}));
        const std::string reference = ReadFile(folder.File("ref.csv"));

        const ProcessResult stopped = InterruptOnceKept(scan, out, SIGINT, 3);
        // 130 is 128 plus SIGINT's number 2, and `exited` demands that the program ended by itself
        // rather than being killed by the signal.
        ASSERT_TRUE(stopped.exited && stopped.status == 130) << stopped.err;
        const std::string kept = ReadFile(out + ".partial");
        // If the scan had finished first there would be nothing to resume and the rest would prove
        // nothing.
        ASSERT_LT(kept.size(), reference.size()) << "not interrupted part-way";
        // What was kept must be an exact beginning of the full file, since resuming adds to it.
        EXPECT_EQ(reference.compare(0, kept.size(), kept), 0);

        const ProcessResult resumed = RunSim(With(scan, {"--resume", "--out", out}));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        // The header is not a row, hence the minus one.
        EXPECT_NE(
            resumed.err.find("resuming: " + std::to_string(Lines(kept).size() - 1) + " rows ("),
            std::string::npos)
            << resumed.err;
        EXPECT_EQ(ReadFile(out), reference);
        const json sidecar = json::parse(ReadFile(out + ".json"));
        EXPECT_EQ(sidecar["scan"]["continuation"].is_null(), options[0] != "--continue");
        // The partial file and its record must be gone once the resumed scan has finished.
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{"out.csv", "out.csv.json", "ref.csv", "ref.csv.json"}));
    }
}

TEST(CliScan, APartialFileOfAnotherScanOrWithAForgedRowIsRefused) {
    ScratchFolder folder("scan-forged");
    const std::string out = folder.File("out.csv");
    const std::vector<std::string>& scan = kSlowScan;
    InterruptOnceKept(scan, out, SIGINT, 1);
    // The three refusals run against one and the same partial file, so none of them may change it.
    // The first lacks --resume; the second differs by a single step; the third adds --continue to
    // a scan recorded without it.
    for (const auto& [args, message] :
         {std::pair{With(scan, {"--out", out}), "holds rows of an interrupted scan: add --resume"},
          std::pair{std::vector<std::string>{"scan", "--k1", "0.05:0.16:0.01", "--steps", "199999",
                                             "--tail", "8", "--resume", "--out", out},
                    "is from another scan: scan.steps: 200000 there, 199999 here"},
          std::pair{With(scan, {"--continue", "--resume", "--out", out}),
                    "is from another scan: scan.continuation: null there"}}) {
        const ProcessResult refused = RunSim(args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
    }
    const std::string partial = ReadFile(out + ".partial");
    json identity = json::parse(ReadFile(out + ".partial.json"));
    // The number of leading bytes that the checksum covers; the partial file may be longer than
    // that.
    const auto bytes = identity["checkpoint"]["bytes"].get<std::size_t>();
    // The checkpoint must reach past the header into the first row, or the change made below would
    // lie outside what the checksum covers.
    ASSERT_GT(bytes, partial.find('\n') + 1);
    // The first row's k1 changed, its length kept, and the checksum made to match.
    std::string forged = partial;
    // k1 is the first column, so its four characters follow the header's newline. Equal length
    // keeps the recorded byte count valid.
    forged.replace(partial.find('\n') + 1, 4, "0.06");
    identity["checkpoint"]["sha256"] = Sha256Hex(forged.substr(0, bytes));
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next process reads them.
    std::ofstream(out + ".partial", std::ios::binary | std::ios::trunc) << forged;
    std::ofstream(out + ".partial.json", std::ios::binary | std::ios::trunc) << identity.dump();

    const ProcessResult resumed = RunSim(With(scan, {"--resume", "--out", out}));
    EXPECT_EQ(resumed.status, 2);
    // With the checksum matching, it is the comparison of each kept row with the scan's own values
    // that has to notice the change.
    EXPECT_NE(resumed.err.find("row 1: k1 is '0.06', not this scan's '0.05'"), std::string::npos)
        << resumed.err;
    // A refusal leaves the partial file as it was and creates no output.
    EXPECT_EQ(ReadFile(out + ".partial"), forged);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Replaces the first `from` in `text` (which must hold it) by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Calling replace with npos would throw, so a missing `from` gives the text back unchanged
    // with the failure already recorded.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The first `count` lines of `text`.
std::string FirstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) {
        // `end` is the index just after the newline found. `text` must have at least `count`
        // lines: past the last newline npos + 1 wraps to 0 and the search begins again at the top.
        end = text.find('\n', end) + 1;
    }
    return text.substr(0, end);
}

// Line `line` (from 0) of `text` with its last character changed.
std::string LastCharacterChanged(std::string text, int line) {
    const std::size_t end = text.find('\n', FirstLines(text, line + 1).size() - 1);
    char& last = text[end - 1];
    // Picks a digit that differs from the present one, so the text is certain to change. In a
    // scan's CSV the last column is lyapunov, which is why the messages below name it.
    last = last == '1' ? '2' : '1';
    return text;
}

TEST(CliScan, VerifyReRunsIndependentContinuedAndRefinedScans) {
    ScratchFolder folder("scan-verify");
    const auto file = [&](const std::string& name) { return folder.File(name); };
    const struct {
        std::string name;
        std::vector<std::string> options;
    } scans[] = {
        // A 2-cycle, a 48-cycle, a run that does not settle, an overflow.
        {"plain.csv", {"--k1", "0.805,0.85,0.835,0.9", "--steps", "9000", "--tail", "4"}},
        // Each value from the one before, down from an overflow: only a chain re-runs it.
        {"chain.csv",
         {"--k1", "0.835,0.84,0.85,0.855,0.9", "--continue", "--down", "--steps", "9000", "--tail",
          "3"}},
        // One row of 0.835, then 48 of 0.85 from its final state: whatever rows are chosen, the
        // chain from the first value.
        {"up.csv", {"--k1", "0.835,0.85", "--continue", "--steps", "9000", "--tail", "1"}},
        {"refined.csv", {"--k1", "0.8,0.83,0.86", "--steps", "9000", "--refine", "1e-3"}},
        {"uniform.csv", {"--alpha", "0.2,0.4", "--init", "uniform", "--steps", "3000"}},
    };
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.name);
        Output(With(With({"scan", "--jobs", "2"}, scan.options), {"--out", file(scan.name)}));
        // Verified with the default choice of rows, with a single row, and with three rows on
        // three jobs.
        for (const std::vector<std::string>& rows :
             {std::vector<std::string>{}, {"--rows", "1"}, {"--rows", "3", "--jobs", "3"}}) {
            const ProcessResult verified = RunSim(With({"verify", file(scan.name)}, rows));
            EXPECT_EQ(verified.status, 0) << verified.err;
            EXPECT_NE(verified.out.find(", all match"), std::string::npos) << verified.out;
        }
    }
    EXPECT_NE(Output({"verify", file("refined.csv")}).find("and 2 boundaries refined again"),
              std::string::npos);

    // plain.csv has 2 + 48 + 4 + 1 = 55 rows, the 48-cycle being rows 3 to 50. Its first 30 lines
    // are the header and 29 rows, so row 30 is missing inside the cycle; its first 3 lines end
    // exactly after the first value; one more row is row 56.
    const std::string plain = ReadFile(file("plain.csv"));
    const std::string boundaries = ReadFile(file("refined.boundaries.csv"));
    const std::string chainRecord = ReadFile(file("chain.csv.json"));
    // Status 1 means that the data differ from the re-run, status 2 that the record cannot be used
    // for a re-run at all.
    const struct {
        std::string file;
        std::string text;  // written in place of the file's
        int status;
        std::string message;
    } damaged[] = {
        {"plain.csv", LastCharacterChanged(plain, 5), 1, "row 5 does not match: lyapunov is "},
        {"plain.csv", Replaced(plain, "\n0.805,", "\n0.8050001,"), 1,
         "row 1 does not match: k1 is 0.8050001 in the file, 0.805 re-run"},
        // Cut inside the 48-cycle, after the first value, or one row too many.
        {"plain.csv", FirstLines(plain, 30), 1, "row 30 is missing from the file"},
        {"plain.csv", FirstLines(plain, 3), 1, "the file ends after 1 of its scan's 4 values"},
        {"plain.csv", plain + Lines(plain).back() + "\n", 1,
         "row 56 does not fit the scan: a row after the scan's last value"},
        {"chain.csv", LastCharacterChanged(ReadFile(file("chain.csv")), 40), 1,
         "row 40 does not match: lyapunov is "},
        {"refined.boundaries.csv", Replaced(boundaries, "\n0.8", "\n0.7"), 1,
         "row 1 of '" + file("refined.boundaries.csv") + "' does not match: lower is 0.7"},
        {"refined.boundaries.csv", boundaries + Lines(boundaries).back() + "\n", 1,
         "row 3 of '" + file("refined.boundaries.csv") + "' is in the file but not in the re-run"},
        {"chain.csv.json", Replaced(chainRecord, "\"parameter\": \"k1\"", "\"parameter\": \"k9\""),
         2, "chain.csv.json: the scan names an unknown parameter"},
        {"chain.csv.json", Replaced(chainRecord, "\"from\": 0.9", "\"from\": 0.835"), 2,
         "chain.csv.json: the continuation does not start from the first value of its walk"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.message);
        // Kept so that the file can be put back after the check; each case then meets a folder
        // with just its own damage.
        const std::string original = ReadFile(file(d.file));
        std::ofstream(file(d.file), std::ios::binary | std::ios::trunc) << d.text;
        // verify is given the scan's CSV whichever file was damaged: "refined.boundaries.csv" and
        // "chain.csv.json" cut at their first dot lead to refined.csv and chain.csv.
        const std::string verified = d.file.substr(0, d.file.find('.')) + ".csv";
        const ProcessResult result = RunSim({"verify", file(verified)});
        EXPECT_EQ(result.status, d.status) << result.err;
        EXPECT_NE(result.err.find(d.message), std::string::npos) << result.err;
        // The first newline must be the last character, so the message is exactly one line. Empty
        // text would pass here, as npos equals 0 - 1, and is caught by the search for the message
        // above.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        std::ofstream(file(d.file), std::ios::binary | std::ios::trunc) << original;
    }
    // The sidecar still records the boundaries, so their absence must be reported with status 2
    // rather than skipped.
    std::filesystem::remove(file("refined.boundaries.csv"));
    const ProcessResult missing = RunSim({"verify", file("refined.csv")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("records refined boundaries, but cannot read"), std::string::npos)
        << missing.err;
}

TEST(CliScan, BadInputIsOneLineExitTwoAndNoFile) {
    ScratchFolder folder("scan-bad");
    const std::string out = folder.File("scan.csv");
    // Each case is one faulty command line after "scan", with a part of the message it must give;
    // the text quotes the option and often the value at fault.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--k1", "0.3"}, "give the parameter to scan a range or a list"},
        {{"--k1", "0.1,0.2", "--alpha", "0.1:0.3:0.1"}, "--k1 and --alpha: a scan follows one"},
        {{"--k1", "0.1:0.3:0"}, "--k1: '0.1:0.3:0' needs a STEP > 0"},
        {{"--k1", "0.1,0.2", "--growth", "x"}, "--growth: 'x'"},
        {{"--k1", "0.1,0.2", "--down"}, "--down requires --continue"},
        {{"--k1", "0.1,0.2", "--tail", "0"}, "--tail: '0' must be at least 1"},
        {{"--k1", "0.1,0.2", "--lyapunov", "0"}, "--lyapunov: '0' must be at least 1"},
        {{"--k1", "0.1,0.2", "--lyapunov", "1.5"}, "--lyapunov: '1.5' is not a whole number"},
        {{"--k1", "0.1,0.2", "--refine", "0", "--out", out}, "--refine: '0' must lie between 0"},
        {{"--k1", "0.1,0.2", "--refine", "1"}, "--refine: '1' must lie between 0"},
        {{"--k1", "0.1,0.2", "--refine", "1e-3"}, "--refine needs --out to name a plain file"},
        {{"--k1", "0.1,0.2", "--resume"}, "--resume needs --out to name a plain file"},
        {{"--k1", "0.1,0.2", "--y", "sum"}, "--y: only --plot draws a column"},
        {{"--k1", "0.1,0.2", "--y", "status", "--plot", folder.File("p.png")},
         "--y: 'status' is not a numeric column"},
        {{"--k1", "0.1,0.2", "--plot", folder.File("p.jpg")}, "must end in .png or .svg"},
        {{"--k1", "0.1,0.2", "--plot", folder.File("same.png"), "--out", folder.File("same.png")},
         "is also the --out file"},
        {{"--k1", "0.1,0.2", "--out", folder.File("no/scan.csv")}, "--out: "},
        {{"--k1", "0.1,0.2", "--seed", "1", "--init", "uniform"}, "--seed excludes --init"},
        {{"--k1", "0.1,0.2", "--init", folder.File("missing.txt")}, "missing.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProcessResult result = RunSim(With({"scan"}, c.args));
        EXPECT_TRUE(result.exited && result.status == 2) << result.status;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        // Checked after each case, so an option refused late, after an output or a picture had
        // been created, would show up at the case that caused it.
        EXPECT_TRUE(folder.Names().empty());
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

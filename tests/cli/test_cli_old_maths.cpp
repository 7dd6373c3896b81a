// verify of a file made before the maths were correctly rounded: old-maths/ holds a run whose
// weights came from the C library's exponential (made by an earlier orlimar-sim, at an alpha and
// beta that the library rounds wrongly on common processors). Its sidecar names no maths; verify
// reports the mismatch and says whether the old exponential explains it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/correct_maths.h"
#include "model/ring_model.h"
#include "store/sha256.h"
#include "tests/support/cli_process.h"

namespace orlimar::cli::testing {
namespace {

using nlohmann::json;

// Whether this processor's C library rounds any weight of alpha or beta otherwise.
bool LibraryRoundsAWeightWrongly(double alpha, double beta) {
    RingModel ring;
    bool wrong = false;
    for (int i = 0; i < CellCount; ++i) {
        ring.CalcDistances(i);
        for (double d : ring.Cells()[static_cast<std::size_t>(i)].Dist) {
            for (double x : {-1.0 * alpha * d, -1.0 * beta * d}) {
                wrong = wrong || std::bit_cast<std::uint64_t>(std::exp(x)) !=
                                     std::bit_cast<std::uint64_t>(cr::Exp(x));
            }
        }
    }
    return wrong;
}

TEST(CliOldMaths, VerifySaysTheOldExponentialExplainsTheDifference) {
    ScratchFolder folder("old-maths");
    const std::string csv = folder.File("run.csv");
    std::filesystem::copy_file(ORLIMAR_OLD_MATHS_DIR "/run.csv", csv);
    std::filesystem::copy_file(ORLIMAR_OLD_MATHS_DIR "/run.csv.json", csv + ".json");

    const ProcessResult old = RunSim({"verify", csv});
    ASSERT_TRUE(old.exited);
    EXPECT_EQ(old.status, 1) << old.err;
    EXPECT_NE(old.err.find("row 2 does not match"), std::string::npos) << old.err;
    EXPECT_NE(old.err.find("made before the maths were correctly rounded"), std::string::npos)
        << old.err;
    EXPECT_NE(old.err.find("at alpha 0.123, beta 0.028"), std::string::npos) << old.err;
    const char* cause = LibraryRoundsAWeightWrongly(0.123, 0.028)
                            ? "the old exponential explains the difference"
                            : "that does not explain it";
    EXPECT_NE(old.err.find(cause), std::string::npos) << old.err;

    // A file whose sidecar names its maths gets no such note.
    json sidecar = json::parse(ReadFile(csv + ".json"));
    sidecar["maths"] = cr::Description();
    std::ofstream(csv + ".json") << sidecar.dump(2) << '\n';
    const ProcessResult named = RunSim({"verify", csv});
    EXPECT_EQ(named.status, 1) << named.err;
    EXPECT_NE(named.err.find("row 2 does not match"), std::string::npos) << named.err;
    EXPECT_EQ(named.err.find("correctly rounded"), std::string::npos) << named.err;

    // What this version makes verifies, and records its maths.
    const std::string fresh = folder.File("fresh.csv");
    ASSERT_EQ(RunSim({"run", "--seed", "3", "--alpha", "0.123", "--beta", "0.028", "--steps", "3",
                      "--every", "1", "--out", fresh})
                  .status,
              0);
    EXPECT_EQ(json::parse(ReadFile(fresh + ".json"))["maths"], cr::Description());
    const ProcessResult verified = RunSim({"verify", fresh});
    EXPECT_EQ(verified.status, 0) << verified.err;
}

// A scan's or a census's row carries its alpha and beta: the note names those of the row that
// differs, here a scan along alpha and a census at alpha 0.123. The sidecars are made old by
// taking their maths out, and one share changed, so that a row differs.
TEST(CliOldMaths, ScansAndCensusesGetTheNoteForTheirRowsAlphaAndBeta) {
    ScratchFolder folder("old-maths-points");
    const struct {
        std::vector<std::string> command;
        std::string named;
        std::string last;  // the column the changed last character is named by
    } cases[] = {
        {{"scan", "--alpha", "0.2,0.3", "--beta", "0.028", "--steps", "3000"},
         "at alpha 0.3, beta 0.028",
         "lyapunov"},
        {{"basins", "--alpha", "0.123", "--beta", "0.028", "--starts", "2", "--steps", "3000"},
         "at alpha 0.123, beta 0.028",
         "multiplier"},  // not settled: its row ends in an empty multiplier and stable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        const std::string csv = folder.File(c.command[0] + ".csv");
        std::vector<std::string> args = c.command;
        args.insert(args.end(), {"--out", csv});
        ASSERT_EQ(RunSim(args).status, 0);
        json sidecar = json::parse(ReadFile(csv + ".json"));
        sidecar.erase("maths");
        std::ofstream(csv + ".json") << sidecar.dump(2) << '\n';
        std::string text = ReadFile(csv);
        char& last = text[text.size() - 2];  // the last row's last cell
        last = last == '1' ? '2' : '1';
        std::ofstream(csv, std::ios::binary | std::ios::trunc) << text;

        const ProcessResult result = RunSim({"verify", csv});
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("does not match: " + c.last + " is"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("made before the maths were correctly rounded"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    }
}

// Cuts the last `columns` cells off every line of `path`, as the older version wrote the file.
std::string CutColumns(const std::string& path, int columns) {
    std::istringstream lines(ReadFile(path));
    std::string older;
    for (std::string line; std::getline(lines, line);) {
        for (int column = 0; column < columns; ++column) {
            line.erase(line.rfind(','));
        }
        older += line + "\n";
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << older;
    return older;
}

// Files written before their formats gained their last columns -- a scan without its stability
// columns, a census without its own, a refined scan's boundaries without the bifurcation column --
// made here by cutting those columns off fresh files and recording the cut bytes as the older
// version did. verify says the older version wrote them, on one line, exit status 1; merge refuses
// such census parts, exit status 2.
TEST(CliOldMaths, FilesWithoutTheirFormatsLastColumnsAreSaidToBeFromAnOlderVersion) {
    const struct Case {
        std::string name;
        std::vector<std::string> command;
        int columns;
        bool boundaries;  // the boundaries' file is cut, not the CSV
        std::string said;
    } cases[] = {
        {"scan",
         {"scan", "--alpha", "0.2,0.3", "--steps", "3000"},
         3,
         false,
         "the file was written by an older version of the program, whose scans had no stability "
         "columns (multiplier, stable, lyapunov)"},
        {"census",
         {"basins", "--k1", "0.5,0.82", "--starts", "2", "--steps", "3000"},
         2,
         false,
         "the file was written by an older version of the program, whose censuses had no "
         "stability columns (multiplier, stable)"},
        {"boundaries",
         {"scan", "--k1", "0.82,0.85", "--steps", "5000", "--refine", "1e-2"},
         1,
         true,
         "the boundaries' file '{B}' was written by an older version of the program, whose "
         "boundaries files had no bifurcation column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("old-" + c.name);
        const std::string csv = folder.File(c.name + ".csv");
        std::vector<std::string> args = c.command;
        args.insert(args.end(), {"--out", csv});
        ASSERT_EQ(RunSim(args).status, 0);
        json sidecar = json::parse(ReadFile(csv + ".json"));
        const std::string boundaries = folder.File(c.name + ".boundaries.csv");
        const std::string older = CutColumns(c.boundaries ? boundaries : csv, c.columns);
        if (c.boundaries) {
            sidecar["boundaries"]["sha256"] = Sha256Hex(older);
        } else {
            sidecar["header"] = older.substr(0, older.find('\n'));
            sidecar["csv_sha256"] = Sha256Hex(older);
        }
        std::ofstream(csv + ".json", std::ios::trunc) << sidecar.dump(2) << '\n';

        std::string said = c.said;
        if (const std::size_t at = said.find("{B}"); at != std::string::npos) {
            said.replace(at, 3, boundaries);
        }
        const ProcessResult result = RunSim({"verify", csv});
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, "orlimar-sim: " + csv + ": " + said +
                                  ", so this version cannot re-check it bit for bit\n");
        if (c.name == "census") {
            const std::string merged = folder.File("merged.csv");
            const ProcessResult merge = RunSim({"merge", csv, "--out", merged});
            EXPECT_EQ(merge.status, 2) << merge.err;
            EXPECT_EQ(merge.err,
                      "orlimar-sim: '" + csv +
                          "' was written by an older version of the program, whose censuses had "
                          "no stability columns (multiplier, stable), so this version cannot "
                          "merge it\n");
            EXPECT_FALSE(std::filesystem::exists(merged));
        }

        // Any other header that differs is still named by its column.
        std::ofstream(c.boundaries ? boundaries : csv, std::ios::binary | std::ios::trunc)
            << "k1\n";
        const ProcessResult other = RunSim({"verify", csv});
        EXPECT_EQ(other.status, 1) << other.err;
        EXPECT_NE(other.err.find("does not match: " + std::string(c.boundaries ? "lower" : "k2")),
                  std::string::npos)
            << other.err;
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

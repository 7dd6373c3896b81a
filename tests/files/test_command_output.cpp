// What a command writes appears whole, with its sidecar and pictures, or not at all: the order of
// the seam's steps and what it leaves when one of them fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/command_output.h"
#include "store/input_text.h"
#include "store/json.h"
#include "store/output_file.h"
#include "store/sha256.h"
#include "tests/support/test_folder.h"
#include "tests/support/usage_message.h"

namespace orlimar {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kCommandLine{"orlimar-sim", "sweep", "--out", "out.csv"};
const std::string kHeader = "k1,seed";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Rows(std::uint64_t first, std::uint64_t end) {
    std::string text;
    for (std::uint64_t i = first; i < end; ++i) {
        text += "0.5," + std::to_string(i) + '\n';
    }
    return text;
}

class CommandOutputTest : public ::testing::Test {
  protected:
    std::vector<std::string> Names() const { return scratch.Names(); }

    // Opens `output`'s CSV as a whole file or as a resumable one of `rows` rows.
    static void Open(CommandOutput& output, bool resumable, bool resume = false,
                     std::uint64_t rows = 6) {
        if (!resumable) {
            output.Open();
            output.Csv() << kHeader << '\n';
            return;
        }
        output.Record()["sweep"] = "k1 0.5, seeds 0..5";
        output.OpenResumable({.work = "sweep",
                              .identity = {"sweep"},
                              .header = kHeader,
                              .rows = rows,
                              .resume = resume,
                              .check = [](std::uint64_t, std::string_view) { return ""; }});
    }

    static void WriteRows(CommandOutput& output, std::uint64_t first, std::uint64_t end) {
        for (std::uint64_t i = first; i < end; ++i) {
            output.Csv() << "0.5," << i << '\n';
            output.Csv().flush();
        }
    }

    const TestFolder scratch{"files_command_output_"};
    const std::string folder = scratch.Path();
    const std::string csv = folder + "/out.csv";
    const std::string sidecar = csv + ".json";
    const std::string chart = folder + "/out.svg";
};

// The sidecar records the command, the fields it adds in order, and the CSV's rows and checksum;
// nothing is in place before the commit, and everything is after it.
TEST_F(CommandOutputTest, TheCsvItsSidecarAndItsPicturesAppearTogetherAtCommit) {
    for (const bool resumable : {false, true}) {
        SCOPED_TRACE(resumable ? "resumable" : "whole");
        fs::remove_all(folder);
        fs::create_directories(folder);
        CommandOutput output("sweep", kCommandLine, csv);
        ASSERT_TRUE(output.ToFile());
        CommandOutput::File* picture = output.AddFile("--chart", chart);
        EXPECT_EQ(output.AddFile("--movie", ""), nullptr);
        Open(output, resumable);
        WriteRows(output, 0, 6);
        picture->Write("<svg/>\n");
        output.Record()["settled"] = nullptr;
        EXPECT_FALSE(fs::exists(csv));
        EXPECT_FALSE(fs::exists(sidecar));
        EXPECT_FALSE(fs::exists(chart));
        output.Commit();

        const std::string expected = kHeader + '\n' + Rows(0, 6);
        EXPECT_EQ(Read(csv), expected);
        EXPECT_EQ(Read(chart), "<svg/>\n");
        const Json record = Json::parse(Read(sidecar));
        std::vector<std::string> keys;
        for (const auto& [key, value] : record.items()) {
            keys.push_back(key);
        }
        std::vector<std::string> expectedKeys{"program", "version", "maths",  "kind",
                                              "command", "host",    "started"};
        if (resumable) {
            expectedKeys.insert(expectedKeys.end(), {"sweep", "header"});
        }
        expectedKeys.insert(expectedKeys.end(), {"settled", "finished", "rows", "csv_sha256"});
        EXPECT_EQ(keys, expectedKeys);
        EXPECT_EQ(record["kind"], "sweep");
        EXPECT_EQ(record["rows"], 6);
        EXPECT_EQ(record["csv_sha256"], Sha256Hex(expected));
        EXPECT_EQ(Names(), (std::vector<std::string>{"out.csv", "out.csv.json", "out.svg"}));
    }
}

// A sidecar that cannot be written at the end keeps the CSV and the pictures out too: a CSV in
// place always has its record. (The sidecar's name leads to a device that takes no byte.)
TEST_F(CommandOutputTest, ASidecarThatFailsAtTheEndLeavesEveryTargetAsItWas) {
    for (const bool resumable : {false, true}) {
        SCOPED_TRACE(resumable ? "resumable" : "whole");
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(csv) << "the CSV before\n";
        std::ofstream(chart) << "the chart before\n";
        fs::create_symlink("/dev/full", sidecar);
        CommandOutput output("sweep", kCommandLine, csv);
        CommandOutput::File* picture = output.AddFile("--chart", chart);
        Open(output, resumable);
        WriteRows(output, 0, 6);
        picture->Write("<svg/>\n");
        EXPECT_THROW(output.Commit(), OutputFileError);
        EXPECT_EQ(Read(csv), "the CSV before\n");
        EXPECT_EQ(Read(chart), "the chart before\n");
        std::vector<std::string> left{"out.csv", "out.csv.json", "out.svg"};
        if (resumable) {  // the rows stay for a --resume
            left.insert(left.begin() + 2, {"out.csv.partial", "out.csv.partial.json"});
        }
        EXPECT_EQ(Names(), left);
    }
}

// A command that ends early -- stopped, a picture that failed to render, an exception -- leaves
// what it would have replaced untouched and no half file: only a resumable CSV's rows stay.
TEST_F(CommandOutputTest, AnEndWithoutCommitLeavesTheTargetsAndNoHalfFile) {
    for (const bool resumable : {false, true}) {
        SCOPED_TRACE(resumable ? "resumable" : "whole");
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(csv) << "the CSV before\n";
        std::ofstream(chart) << "the chart before\n";
        {
            CommandOutput output("sweep", kCommandLine, csv);
            CommandOutput::File* picture = output.AddFile("--chart", chart);
            Open(output, resumable);
            WriteRows(output, 0, 3);
            output.Suspend();
            picture->Write("<svg");
        }
        EXPECT_EQ(Read(csv), "the CSV before\n");
        EXPECT_EQ(Read(chart), "the chart before\n");
        std::vector<std::string> left{"out.csv", "out.svg"};
        if (resumable) {
            left.insert(left.begin() + 1, {"out.csv.partial", "out.csv.partial.json"});
            EXPECT_EQ(Read(csv + ".partial"), kHeader + '\n' + Rows(0, 3));
        }
        EXPECT_EQ(Names(), left);
    }
}

// An error before the first row (memory that ran out at the first point, say) leaves nothing to
// resume, so no partial files either; one after a row, or a stop, leaves them.
TEST_F(CommandOutputTest, AnErrorBeforeTheFirstRowLeavesNoPartialFile) {
    const struct {
        const char* what;
        std::uint64_t rows;
        bool suspended;
        bool partialThere;
        bool left;
    } cases[] = {
        {"an error before any row", 0, false, false, false},
        {"an error after a row", 1, false, false, true},
        {"a stop before any row", 0, true, false, true},
        // A header alone is nothing to resume either (see store/partial_csv.h).
        {"an error in a resume of a header alone", 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.partialThere) {
            std::ofstream(csv + ".partial") << kHeader << '\n';
        }
        {
            CommandOutput output("sweep", kCommandLine, csv);
            Open(output, true, c.partialThere);
            WriteRows(output, 0, c.rows);
            if (c.suspended) {
                output.Suspend();
            }
        }
        EXPECT_EQ(fs::exists(csv + ".partial"), c.left);
        EXPECT_FALSE(fs::exists(csv));
        if (!c.left) {
            EXPECT_TRUE(Names().empty());
        }
    }
}

// A resumed command keeps the rows and the start time of the one it continues, and says so.
TEST_F(CommandOutputTest, AResumedCsvEndsAsAnUninterruptedOne) {
    {
        CommandOutput output("sweep", kCommandLine, csv);
        output.Record()["started"] = "2027-01-01T00:00:00Z";
        Open(output, true);
        WriteRows(output, 0, 4);
        output.Suspend();
        EXPECT_EQ(output.StoppedNote(), "stopped; the rows done are kept in '" + csv +
                                            ".partial' (continue with --resume)");
    }
    CommandOutput output("sweep", kCommandLine, csv);
    Open(output, true, true);
    EXPECT_EQ(output.KeptRows(), 4u);
    EXPECT_EQ(output.ResumeNote("4 of 6 rows"),
              "resuming: 4 of 6 rows kept from '" + csv + ".partial'");
    WriteRows(output, 4, 6);
    output.Commit();
    EXPECT_EQ(Read(csv), kHeader + '\n' + Rows(0, 6));
    EXPECT_EQ(Json::parse(Read(sidecar))["started"], "2027-01-01T00:00:00Z");
    EXPECT_EQ(Names(), (std::vector<std::string>{"out.csv", "out.csv.json"}));
}

// Every output is checked before any work, and a refusal leaves nothing behind: above all no
// partial file that a later run would take for an interrupted one.
TEST_F(CommandOutputTest, AnOutputThatCannotBeWrittenIsRefusedBeforeAnythingIsMade) {
    const std::string tooLong = folder + "/" + std::string(252, 'a');  // no room for ".json"
    const struct {
        const char* what;
        std::string csv;
        std::string chart;
        const char* message;
    } cases[] = {
        {"a picture in no folder", csv, folder + "/none/out.svg", "--chart: cannot write"},
        {"a sidecar name too long", tooLong, chart, "--out: cannot write"},
        {"a CSV that is a folder", folder + "/sub", chart, "--out: cannot write"},
    };
    fs::create_directory(folder + "/sub");
    for (const auto& c : cases) {
        for (const bool resumable : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (resumable ? ", resumable" : ", whole"));
            if (resumable && fs::is_directory(c.csv)) {
                continue;  // not a plain file: never resumable
            }
            CommandOutput output("sweep", kCommandLine, c.csv);
            output.AddFile("--chart", c.chart);
            const std::string message = UsageMessage([&] { Open(output, resumable); });
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_EQ(Names(), std::vector<std::string>{"sub"});
        }
    }
}

TEST_F(CommandOutputTest, AnOutputThatIsAnInputIsRefusedByAnyName) {
    const std::string input = folder + "/shares.txt";
    std::ofstream(input) << "1\n";
    fs::create_hard_link(input, folder + "/hard.csv.json");
    fs::create_symlink("shares.txt", folder + "/link.svg");
    const struct {
        std::string csv;
        std::string chart;
        std::string message;  // "" when accepted
    } cases[] = {
        {input, "", "--out: '" + input + "' is the --init file, which this command reads"},
        {folder + "/hard.csv", "", "--out's sidecar: '" + folder + "/hard.csv.json' is the --init"},
        {csv, folder + "/link.svg", "--chart: '" + folder + "/link.svg' is the --init file"},
        {"-", "", ""},
        {csv, chart, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv + " " + c.chart);
        const CommandOutput output("run", kCommandLine, c.csv);
        const std::string message = UsageMessage([&] {
            output.RefuseInputs({{"the --init file", input}}, {{"--chart", c.chart}});
        });
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
        EXPECT_EQ(message.empty(), c.message.empty()) << message;
    }
}

// Whatever is put in place must differ from everything else put in place, by any name: a picture
// that is the CSV's sidecar, partial file or checkpoint, or another picture, would replace it.
TEST_F(CommandOutputTest, AFileAddedIsNoneOfTheOthersByAnyName) {
    fs::create_symlink("out.csv.json", folder + "/sidecar.png");
    fs::create_symlink("out.csv.partial", folder + "/partial.png");
    const struct {
        std::string csv;
        std::string first;    // added before, as --chart
        std::string second;   // added as --movie
        std::string message;  // "" when accepted
    } cases[] = {
        {csv, "", folder + "/sidecar.png", "is also the --out file's sidecar"},
        {csv, "", folder + "/partial.png", "is also the --out file's partial file"},
        {csv, "", csv + ".partial.json", "is also the --out file's checkpoint"},
        {csv, "", csv, "is also the --out file"},
        {csv, chart, folder + "/./out.svg", "is also the --chart file"},
        {"-", chart, folder + "/sidecar.png", ""},
        {csv, chart, folder + "/other.gif", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        CommandOutput output("run", kCommandLine, c.csv);
        const std::string message = UsageMessage([&] {
            output.AddFile("--chart", c.first);
            output.AddFile("--movie", c.second);
        });
        if (c.message.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_EQ(message, "--movie: '" + c.second + "' " + c.message);
        }
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"partial.png", "sidecar.png"}));
}

}  // namespace
}  // namespace orlimar

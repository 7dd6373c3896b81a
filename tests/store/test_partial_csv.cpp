// A CSV made in FILE.partial: what a resume keeps, what it refuses and leaves as it found, and
// the names of the partial files beside a long FILE.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/input_text.h"
#include "store/json.h"
#include "store/partial_csv.h"
#include "store/sha256.h"
#include "tests/support/test_folder.h"
#include "tests/support/usage_message.h"

namespace orlimar {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "index,value";

std::string Row(std::uint64_t index) {
    return std::to_string(index) + "," + std::to_string(index * index);
}

std::string Rows(std::uint64_t first, std::uint64_t end) {
    std::string text;
    for (std::uint64_t i = first; i < end; ++i) {
        text += Row(i) + '\n';
    }
    return text;
}

// A kept row must be the row at its position, as a sweep's must.
std::string CheckRow(std::uint64_t index, std::string_view line) {
    return line == Row(index) ? "" : "not the row at its place";
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Json Identity(const std::string& grid = "0:10:1", int steps = 100) {
    return Json{{"version", "1.0.0"},
                {"started", "2027-01-01T00:00:00Z"},
                {"sweep", grid},
                {"steps", steps}};
}

class PartialCsvTest : public ::testing::Test {
  protected:
    std::vector<std::string> Names() const { return scratch.Names(); }

    // Writes rows [first, end) one by one, as a sweep hands each to the kernel.
    static void WriteRows(PartialCsv& partial, std::uint64_t first, std::uint64_t end) {
        for (std::uint64_t i = first; i < end; ++i) {
            partial.Stream() << Row(i) << '\n';
            partial.Stream().flush();
        }
    }

    // A sweep of `rows` rows stopped after `done` of them, as a Ctrl-C leaves it.
    void Stopped(std::uint64_t done, std::uint64_t rows = 10) const {
        PartialCsv partial(path, "sweep", Identity(), kHeader, rows, false, CheckRow);
        WriteRows(partial, 0, done);
        partial.Suspend();
    }

    std::string Open(bool resume, std::uint64_t rows = 10, const Json& identity = Identity(),
                     const std::string& header = kHeader) const {
        return UsageMessage(
            [&] { PartialCsv partial(path, "sweep", identity, header, rows, resume, CheckRow); });
    }

    const TestFolder scratch{"store_partial_csv_"};
    const std::string folder = scratch.Path();
    const std::string path = folder + "/sweep.csv";
    const std::string partialPath = path + ".partial";
    const std::string identityPath = path + ".partial.json";
};

TEST_F(PartialCsvTest, FinishPutsEveryRowInPlaceAndRemovesThePartialFiles) {
    PartialCsv partial(path, "sweep", Identity(), kHeader, 5, false, CheckRow);
    EXPECT_EQ(PartialCsv::PartialPath(path), partialPath);
    EXPECT_EQ(PartialCsv::IdentityPath(path), identityPath);
    EXPECT_EQ(Names(), (std::vector<std::string>{"sweep.csv.partial", "sweep.csv.partial.json"}));
    WriteRows(partial, 0, 5);
    const FileDigest digest = partial.Digest();
    partial.Finish();

    const std::string expected = kHeader + '\n' + Rows(0, 5);
    EXPECT_EQ(Read(path), expected);
    EXPECT_EQ(digest.sha256, Sha256Hex(expected));
    EXPECT_EQ(digest.RowsAfterHeader(), 5u);
    EXPECT_EQ(Names(), std::vector<std::string>{"sweep.csv"});
}

// A checkpoint is due once a second; one that falls due after Finish (as the writer is destroyed,
// say) must not put the identity file back beside the finished CSV.
TEST_F(PartialCsvTest, NoCheckpointOutlivesFinish) {
    {
        PartialCsv partial(path, "sweep", Identity(), kHeader, 2, false, CheckRow);
        WriteRows(partial, 0, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        partial.Finish();  // within a second of the first checkpoint: none due yet
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }  // and now one would be
    EXPECT_EQ(Names(), std::vector<std::string>{"sweep.csv"});
}

// A stop keeps every row; a crash keeps those up to the last checkpoint and cuts off the rest, a
// line cut short included. Either way the resumed file is the one an uninterrupted sweep makes.
TEST_F(PartialCsvTest, AResumeKeepsTheCheckpointedRowsAndEndsAsAnUninterruptedSweep) {
    for (const bool crashed : {false, true}) {
        SCOPED_TRACE(crashed ? "crashed" : "stopped");
        fs::remove(path);
        {
            PartialCsv partial(path, "sweep", Identity(), kHeader, 10, false, CheckRow);
            WriteRows(partial, 0, 4);
            partial.Suspend();
            if (crashed) {
                WriteRows(partial, 4, 6);
            }
        }
        if (crashed) {
            std::ofstream(partialPath, std::ios::binary | std::ios::app) << "6,3";  // half a row
        }
        Json later = Identity();
        later["started"] = "2027-06-01T00:00:00Z";  // the resume's own start is not the sweep's
        PartialCsv partial(path, "sweep", later, kHeader, 10, true, CheckRow);
        // Rows written after the last checkpoint are kept only if a second passed meanwhile.
        EXPECT_GE(partial.KeptRows(), 4u);
        EXPECT_EQ(partial.KeptRows() + partial.RedoneRows(), crashed ? 6u : 4u);
        EXPECT_EQ(partial.Identity()["started"], "2027-01-01T00:00:00Z");
        WriteRows(partial, partial.KeptRows(), 10);
        partial.Finish();
        EXPECT_EQ(Read(path), kHeader + '\n' + Rows(0, 10));
        EXPECT_EQ(Names(), std::vector<std::string>{"sweep.csv"});
    }
}

// A partial file that a resume cannot trust is refused, and both partial files stay exactly as
// they were, for the user to look at or remove.
TEST_F(PartialCsvTest, ADamagedOrForeignPartialFileIsRefusedAndLeftAsItWas) {
    const struct {
        const char* what;
        std::function<void(const std::string& partial, const std::string& identity)> damage;
        bool resume;
        std::uint64_t rows;
        Json identity;
        const char* message;
        std::string header = kHeader;  // this sweep's
    } cases[] = {
        {"found without --resume", nullptr, false, 10, Identity(),
         "holds rows of an interrupted sweep: add --resume to continue it"},
        {"another sweep's", nullptr, true, 10, Identity("0:20:1"), "is from another sweep: "},
        {"another header", nullptr, true, 10, Identity(), "is from another sweep: header", "i,v"},
        {"another value of any key", nullptr, true, 10, Identity("0:10:1", 200),
         "is from another sweep: steps: 100 there, 200 here"},
        {"fewer rows than it holds", nullptr, true, 2, Identity(),
         "holds 3 rows, more than the 2 of this sweep"},
        {"no identity file", [](auto&, auto& identity) { fs::remove(identity); }, true, 10,
         Identity(), "cannot tell which sweep"},
        {"a damaged identity file", [](auto&, auto& identity) { WriteFile(identity, "{\"vers"); },
         true, 10, Identity(), "is missing or damaged"},
        {"a changed row",
         [](auto& partial, auto&) {
             std::string bytes = Read(partial);
             bytes[bytes.size() - 2] ^= 1;  // the last row's last digit
             WriteFile(partial, bytes);
         },
         true, 10, Identity(), "was changed after it was written"},
        {"cut short",
         [](auto& partial, auto&) { fs::resize_file(partial, fs::file_size(partial) - 3); }, true,
         10, Identity(), "was changed after it was written"},
        {"another header line",
         [](auto& partial, auto&) {
             std::string bytes = Read(partial);
             bytes[0] = 'I';
             WriteFile(partial, bytes);
         },
         true, 10, Identity(), "does not start with this sweep's header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        Stopped(3);
        if (c.damage) {
            c.damage(partialPath, identityPath);
        }
        const std::string partialBefore = Read(partialPath);
        const bool hadIdentity = fs::exists(identityPath);
        const std::string identityBefore = Read(identityPath);
        const std::string message = Open(c.resume, c.rows, c.identity, c.header);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(Read(partialPath), partialBefore);
        EXPECT_EQ(fs::exists(identityPath), hadIdentity);
        EXPECT_EQ(Read(identityPath), identityBefore);
        EXPECT_FALSE(fs::exists(path));
    }
}

// The checksum proves the bytes; the row check proves they are this sweep's rows at their places
// (a file whose checksum was forged along with its rows).
TEST_F(PartialCsvTest, AKeptRowThatIsNotTheSweepsIsRefused) {
    Stopped(3);
    const auto refuseThird = [](std::uint64_t index, std::string_view line) {
        return index == 2 ? std::string("seed 9 is not in this sweep") : CheckRow(index, line);
    };
    const std::string message = UsageMessage(
        [&] { PartialCsv partial(path, "sweep", Identity(), kHeader, 10, true, refuseThird); });
    EXPECT_NE(message.find("holds a row that is not this sweep's, row 3: seed 9 is not in this"),
              std::string::npos)
        << message;
}

// A crash before the first row leaves a header at most: nothing worth a --resume.
TEST_F(PartialCsvTest, APartialFileWithoutRowsIsStartedAfresh) {
    for (const std::string& left : {std::string(), kHeader.substr(0, 4), kHeader + '\n'}) {
        SCOPED_TRACE(left);
        WriteFile(partialPath, left);
        fs::remove(identityPath);
        PartialCsv partial(path, "sweep", Identity(), kHeader, 2, false, CheckRow);
        EXPECT_EQ(partial.KeptRows(), 0u);
        WriteRows(partial, 0, 2);
        partial.Finish();
        EXPECT_EQ(Read(path), kHeader + '\n' + Rows(0, 2));
    }
}

TEST_F(PartialCsvTest, ASecondWriterOfOneFileIsRefusedWhileTheFirstWrites) {
    PartialCsv first(path, "sweep", Identity(), kHeader, 4, false, CheckRow);
    WriteRows(first, 0, 2);
    first.Suspend();
    const std::string message = Open(true, 4);
    EXPECT_NE(message.find("is being written by another orlimar-sim"), std::string::npos)
        << message;
    WriteRows(first, 2, 4);
    first.Finish();
    EXPECT_EQ(Read(path), kHeader + '\n' + Rows(0, 4));
}

// A link in the place of a partial file is refused, never followed: whoever planted it would
// have our rows written where they like, or their rows vouched for.
TEST_F(PartialCsvTest, ALinkInThePlaceOfAPartialFileIsRefusedAndNotFollowed) {
    const std::string target = folder + "/elsewhere.csv";
    WriteFile(target, "theirs\n");
    for (const std::string& planted : {partialPath, identityPath}) {
        SCOPED_TRACE(planted);
        fs::create_symlink(target, planted);
        for (const bool resume : {false, true}) {
            const std::string message = Open(resume);
            EXPECT_NE(message.find("is a symbolic link"), std::string::npos) << message;
        }
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(Read(target), "theirs\n");
        fs::remove(planted);
        EXPECT_EQ(Names(), std::vector<std::string>{"elsewhere.csv"});  // nothing made
    }
}

// ".partial.json" is added to FILE's name: where that would pass the folder's name limit, the
// partial files take FILE's name cut short (never inside a UTF-8 character) and a hash of the
// whole name, so that two long names that start alike still get partial files of their own.
TEST_F(PartialCsvTest, LongNamesGetShortenedPartialNamesOfTheirOwn) {
    const std::size_t limit = NAME_MAX;
    const std::string stem(limit - 5, 'a');
    std::string accented;
    while (accented.size() + 2 <= limit - 4) {
        accented += "\xC3\xA9";  // é
    }
    for (const std::string& name : {stem + "1.csv", stem + "2.csv", accented + ".csv"}) {
        ASSERT_LE(name.size(), limit);
        const std::string csv = folder + "/" + name;
        const std::string partial = PartialCsv::PartialPath(csv);
        const std::string identity = PartialCsv::IdentityPath(csv);
        const std::string partialName = fs::path(partial).filename().string();
        EXPECT_LE(fs::path(identity).filename().string().size(), limit);
        EXPECT_EQ(partial.substr(0, partial.size() - 8), identity.substr(0, identity.size() - 13));
        const std::string kept = partialName.substr(0, partialName.find('~'));
        EXPECT_TRUE(name.starts_with(kept));
        EXPECT_TRUE(name != accented + ".csv" || kept.back() == '\xA9') << "cut inside a character";

        PartialCsv writer(csv, "sweep", Identity(), kHeader, 3, false, CheckRow);
        WriteRows(writer, 0, 3);
        writer.Finish();
        EXPECT_EQ(Read(csv), kHeader + '\n' + Rows(0, 3));
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_FALSE(fs::exists(identity));
    }
    EXPECT_NE(PartialCsv::PartialPath(folder + "/" + stem + "1.csv"),
              PartialCsv::PartialPath(folder + "/" + stem + "2.csv"));
    EXPECT_EQ(Names().size(), 3u);
}

}  // namespace
}  // namespace orlimar

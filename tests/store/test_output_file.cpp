// Output files: whole or not at all on a full disk, descriptors written into, a replace that keeps
// the mode and owner, and the checks that sticky folders and planted links need.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/output_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_folder.h"

namespace orlimar {
namespace {

using orlimar::testing::SmallDisk;

constexpr uid_t kNobody = 65534;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The reason OutputFile gives for `path`, or "" when it opens.
std::string RefusalOf(const std::string& path) {
    try {
        OutputFile file(path);
    } catch (const OutputFileError& error) {
        return error.Reason();
    }
    return "";
}

// Runs `body` in a child process as the user nobody; its result is the child's exit status.
int AsNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 100;
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0) {
            status = body();
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

class OutputFileTest : public ::testing::Test {
  protected:
    std::vector<std::string> Names() const { return scratch.Names(); }

    // A folder that another user can write in too: world-writable, sticky or not.
    std::string SharedFolder(const std::string& name, bool sticky) const {
        const std::string path = folder + "/" + name;
        std::filesystem::create_directory(path);
        ::chmod(folder.c_str(), 0755);
        ::chmod(path.c_str(), sticky ? 01777 : 0777);
        return path;
    }

    const TestFolder scratch{"cli_output_file_"};
    const std::string folder = scratch.Path();
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
    const std::string path = folder + "/out.csv";
    {
        OutputFile file(path);
        file.Stream() << "hello\n";
        EXPECT_EQ(Names().size(), 1u);  // the temporary file
        EXPECT_FALSE(std::filesystem::exists(path));
        file.Commit();
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
    {
        OutputFile file(path);
        file.Stream() << "lost\n";
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
    EXPECT_EQ(Read(path), "hello\n");
}

// A writer killed before its commit leaves its temporary; only such leftovers go, for the one
// name asked about: a running writer's temporary, other names' temporaries, links and other
// users' files stay.
TEST_F(OutputFileTest, TemporariesOfAKilledWriterAreRemovedAndNothingElse) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user needs root";
    }
    const std::string path = folder + "/out.csv.partial.json";
    const std::string longName = std::string(NAME_MAX - 4, 'n') + ".csv";
    // A child that dies between writing and committing, as a killed process does.
    const auto leaveTemporaryOf = [](const std::string& target) {
        const pid_t child = ::fork();
        if (child == 0) {
            auto* file = new OutputFile(target);
            file->Stream() << "cut short";
            file->Stream().flush();
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
    };
    for (const std::string& target : {path, path, folder + "/" + longName, folder + "/other.csv"}) {
        leaveTemporaryOf(target);
    }
    std::vector<std::string> dead = Names();
    ASSERT_EQ(dead.size(), 4u);
    std::erase_if(dead, [](const std::string& name) { return name.starts_with("other.csv"); });
    OutputFile running(path);
    const std::string planted = folder + "/out.csv.partial.json.tmp-999999-0000000a";
    ::symlink("elsewhere", planted.c_str());
    const std::string others = folder + "/out.csv.partial.json.tmp-999998-0000000b";
    std::ofstream(others) << "another user's";
    ASSERT_EQ(::chown(others.c_str(), kNobody, kNobody), 0);
    std::ofstream(folder + "/out.csv.partial.json.tmp-x-0000000b") << "not a temporary";
    std::vector<std::string> kept = Names();
    std::erase_if(kept, [&](const std::string& name) {
        return std::find(dead.begin(), dead.end(), name) != dead.end();
    });

    EXPECT_EQ(RemoveLeftTemporaries(path), 2);
    EXPECT_EQ(RemoveLeftTemporaries(folder + "/" + longName), 1);
    EXPECT_EQ(Names(), kept);
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    running.Commit();
    EXPECT_EQ(Read(path), "");
}

// Links are followed, never replaced; a pipe or device is written into, never replaced by a file.
TEST_F(OutputFileTest, LinksAndSpecialFilesKeepWhatTheyAre) {
    std::filesystem::create_symlink("target.csv", folder + "/link.csv");
    std::filesystem::create_symlink("later.csv", folder + "/dangling.csv");
    for (const char* name : {"link.csv", "dangling.csv"}) {
        OutputFile file(folder + "/" + name);
        file.Stream() << name << '\n';
        file.Commit();
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + name)) << name;
    }
    EXPECT_EQ(Read(folder + "/target.csv"), "link.csv\n");
    EXPECT_EQ(Read(folder + "/later.csv"), "dangling.csv\n");

    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Read(fifo); });
    {
        OutputFile file(fifo);
        file.Stream() << "through the pipe\n";
        file.Commit();
    }
    reader.join();
    EXPECT_EQ(received, "through the pipe\n");
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);

    OutputFile full("/dev/full");  // a device that refuses every byte
    full.Stream() << std::string(1 << 16, 'x');
    try {
        full.Commit();
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const OutputFileError& error) {
        EXPECT_EQ(error.Reason(), "No space left on device");
    }
    EXPECT_EQ(std::filesystem::status("/dev/full").type(), std::filesystem::file_type::character);
}

// Everything the final rename needs is checked before any work; a name that fits the file system
// fits its temporary name too.
TEST_F(OutputFileTest, UnwritableTargetsFailAtOnceAndLongNamesFit) {
    for (const std::string& path : {folder + "/missing/out.csv", folder, folder + "/",
                                    std::string(), folder + "/" + std::string(NAME_MAX + 1, 'n')}) {
        EXPECT_THROW(OutputFile{path}, OutputFileError) << path;
    }
    EXPECT_TRUE(Names().empty());
    for (const std::size_t length : {250, NAME_MAX}) {
        const std::string name = std::string(length - 4, 'n') + ".csv";
        OutputFile file(folder + "/" + name);
        file.Stream() << "long\n";
        file.Commit();
        EXPECT_EQ(Names(), std::vector<std::string>{name});
        std::filesystem::remove(folder + "/" + name);
    }
}

// The kernel takes part of a write and refuses the rest, or refuses it all; either way the file
// does not appear, nothing is left behind, and the reason is the system's.
TEST(OutputFileFullDisk, AFailedWriteIsReportedAndLeavesNothing) {
    const SmallDisk disk("output_file");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string content(12000, 'c');
    const struct {
        std::size_t fill;
        bool fits;
    } levels[] = {
        {0, true}, {40 << 10, true}, {56 << 10, false}, {62 << 10, false}, {64 << 10, false}};
    for (const auto& level : levels) {
        disk.Fill(level.fill);
        std::string reason;
        try {
            OutputFile file(disk.File("out.csv"));
            file.Write(content);
            file.Commit();
        } catch (const OutputFileError& error) {
            reason = error.Reason();
        }
        if (level.fits) {
            EXPECT_EQ(reason, "") << level.fill;
            EXPECT_EQ(Read(disk.File("out.csv")), content);
            std::filesystem::remove(disk.File("out.csv"));
        } else {
            EXPECT_EQ(reason, "No space left on device") << level.fill;
            EXPECT_TRUE(disk.Names().empty()) << level.fill;
        }
    }
}

// Outputs committed together: when one cannot be written, none appears, whichever comes first.
TEST_F(OutputFileTest, OutputsCommittedTogetherAppearAllOrNone) {
    const SmallDisk disk("together");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    disk.Fill(60 << 10);
    for (const bool fullFirst : {true, false}) {
        OutputFile roomy(folder + "/roomy.csv");
        OutputFile full(disk.File("chart.png"));
        roomy.Write("rows\n");
        full.Write(std::string(12000, 'p'));
        EXPECT_THROW(fullFirst ? CommitTogether({&full, &roomy}) : CommitTogether({&roomy, &full}),
                     OutputFileError);
        EXPECT_TRUE(Names().empty());
        EXPECT_TRUE(disk.Names().empty());
    }
    OutputFile a(folder + "/a.csv");
    OutputFile b(folder + "/b.csv");
    a.Write("a");
    b.Write("b");
    CommitTogether({&a, nullptr, &b});
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.csv", "b.csv"}));
}

// A descriptor's names write into the descriptor, as the shell would: appending to a file opened
// for appending, never replacing it.
TEST_F(OutputFileTest, DescriptorNamesWriteIntoTheDescriptor) {
    const std::string log = folder + "/log.csv";
    std::ofstream(log) << "keep\n";
    std::filesystem::create_hard_link(log, folder + "/same.csv");
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        OutputFile file(prefix + std::to_string(fd));
        file.Stream() << prefix << '\n';
        file.Commit();
    }
    ::close(fd);
    EXPECT_EQ(Read(folder + "/same.csv"), "keep\n/dev/fd/\n/proc/self/fd/\n");

    const int readOnly = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(RefusalOf("/dev/fd/" + std::to_string(readOnly)),
              "the descriptor is not open for writing");
    ::close(readOnly);
    EXPECT_EQ(RefusalOf("/proc/self/fd/" + std::to_string(readOnly)), "Bad file descriptor");
}

// Like an editor's save: the path gets a new file with the old one's permission bits (set-id bits
// dropped) and, as root, its owner; another hard link keeps the old content.
TEST_F(OutputFileTest, AReplaceKeepsModeAndOwner) {
    const bool root = ::geteuid() == 0;
    for (const mode_t mode : {0600, 0640, 0604, 0664, 04755}) {
        const std::string path = folder + "/priv.csv";
        std::ofstream(path) << "old\n";
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        }
        std::filesystem::create_hard_link(path, folder + "/other-link.csv");
        OutputFile file(path);
        file.Stream() << "new\n";
        file.Commit();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode & 0777) << std::oct << mode;
        if (root) {
            EXPECT_EQ(info.st_uid, kNobody);
            EXPECT_EQ(info.st_gid, kNobody);
        }
        EXPECT_EQ(Read(path), "new\n");
        EXPECT_EQ(Read(folder + "/other-link.csv"), "old\n");
        std::filesystem::remove(path);
        std::filesystem::remove(folder + "/other-link.csv");
    }
}

// In a sticky folder only the file's owner, the folder's owner or a privileged user may replace a
// file: another user's file is refused at once, however writable it is.
TEST_F(OutputFileTest, OthersFilesInAStickyFolderAreRefusedAtOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    const std::string shared = SharedFolder("shared", true);
    const struct {
        const char* name;
        mode_t mode;
    } files[] = {{"root-644.csv", 0644}, {"root-666.csv", 0666}};
    for (const auto& file : files) {
        std::ofstream(shared + "/" + file.name) << "root's\n";
        ::chmod((shared + "/" + file.name).c_str(), file.mode);
    }
    const int refused = AsNobody([&] {
        int wrong = 0;
        for (const auto& file : files) {
            const char* name = file.name;
            const std::string reason = RefusalOf(shared + "/" + name);
            wrong += reason.starts_with("Operation not permitted") ? 0 : 1;
        }
        OutputFile mine(shared + "/mine.csv");
        mine.Commit();
        return wrong;
    });
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(Read(shared + "/root-666.csv"), "root's\n");
    EXPECT_TRUE(std::filesystem::exists(shared + "/mine.csv"));
}

// The kernel's protected_symlinks rule: in a world-writable sticky folder a link is followed only
// when it belongs to the follower or to the folder's owner (root here).
TEST_F(OutputFileTest, LinksOthersPlantedInAStickyFolderAreNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    const struct {
        const char* name;
        uid_t linkOwner;
        bool asNobody;
        bool sticky;
        bool followed;
    } cases[] = {
        {"planted-by-nobody", kNobody, false, true, false},
        {"roots-own", 0, false, true, true},
        {"not-sticky", kNobody, false, false, true},
        {"folder-owners", 0, true, true, true},
        {"planted-by-another", kNobody - 1, true, true, false},
        {"nobodys-own", kNobody, true, true, true},
    };
    for (const auto& c : cases) {
        const std::string shared = SharedFolder(c.name, c.sticky);
        const std::string link = shared + "/out.csv";
        std::filesystem::create_symlink("target.csv", link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        const auto attempt = [&] {
            try {
                OutputFile file(link);
                file.Commit();
                return 0;
            } catch (const OutputFileError& error) {
                return error.Reason().find("symbolic link") != std::string::npos ? 1 : 2;
            }
        };
        EXPECT_EQ(c.asNobody ? AsNobody(attempt) : attempt(), c.followed ? 0 : 1) << c.name;
        EXPECT_EQ(std::filesystem::exists(shared + "/target.csv"), c.followed) << c.name;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
    }
}

}  // namespace
}  // namespace orlimar

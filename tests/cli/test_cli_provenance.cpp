// Sweeps that survive interruption, the sidecars beside every CSV, merge and verify, as a user
// meets them: real processes, real files, real signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "store/sha256.h"
#include "tests/support/cli_process.h"

namespace orlimar::cli::testing {
namespace {

using nlohmann::json;

// Slow enough (a few seconds) to be interrupted part-way.
const std::vector<std::string> kSlowSweep{"sweep",   "--k1", "0.05:1.0:0.05", "--alpha", "0.1,0.3",
                                          "--seeds", "1..6", "--steps",       "39001"};
// Quick, for everything else.
const std::vector<std::string> kQuickSweep{"sweep",   "--k1", "0.1:0.4:0.1", "--alpha", "0.2,0.3",
                                           "--seeds", "1..6", "--steps",     "3000"};

// Takes `args` by value, so the shared sweep constants stay as they are, and puts `more` at the
// end. Calls nest to build a command in layers: the sweep, then the case's options, then `--out`.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// `args` with the value of `option` replaced.
std::vector<std::string> Changed(std::vector<std::string> args, const std::string& option,
                                 const std::string& value) {
    *(std::find(args.begin(), args.end(), option) + 1) = value;
    // The option must already be in `args` with a value after it, because the result of the search
    // is used without a check. Only the first occurrence changes, and only in this function's own
    // copy.
    return args;
}

// Replaces whatever the file held, byte for byte. The stream is a temporary, closed at the end of
// the statement, so the text is in the file before the next line starts a process that reads it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Text that is not JSON throws from the parser, which GoogleTest reports as a failure of the
// running test.
json ReadJson(const std::string& path) {
    return json::parse(ReadFile(path));
}

// Counts line ends, not lines: a last line without its '\n' is left out. The header is counted, so
// a CSV of whole lines holds `Lines(text) - 1` rows.
long Lines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// `status` is an exit code when `exited` is true and a signal number otherwise, so both are
// checked: a process killed by signal 2 must not pass for one that exited with 2. The program's
// error output is added to the failure message.
void ExpectStatus(const ProcessResult& result, int status) {
    EXPECT_TRUE(result.exited) << "killed by signal " << result.status;
    EXPECT_EQ(result.status, status) << result.err;
}

// Each case runs the same sweep to its end first, as the reference, then interrupts a second one,
// appends a torn tail to what it kept and resumes it. The result must equal the reference byte for
// byte, whichever signal, shard or worker count was used.
TEST(CliResume, AnInterruptedSweepKeepsItsRowsAndResumesToTheSameBytes) {
    const struct {
        int signal;
        std::vector<std::string> options;  // both runs
        // Given to `--jobs` for the interrupted run and for the resumed one. The first two cases
        // change it in between (2 then 1, 1 then 2), so the bytes must not depend on how many
        // workers made the rows.
        std::string jobs, resumeJobs;
        std::string tornTail;  // what a crash mid-write would have left
    } cases[] = {
        {SIGINT, {}, "2", "1", std::string(36, ',') + "\n"},  // a line of bare commas
        {SIGTERM, {"--shard", "2/3"}, "1", "2", ""},
        {SIGKILL, {}, "2", "2", "0.3,1,0.3,0.05,2,4,ok,39001,0.99"},
        {SIGKILL, {"--shard", "1/3"}, "1", "1", "\0\0\0\0"},  // a power cut's zeros
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal));
        ScratchFolder folder("resume");
        const std::string out = folder.File("out.csv");
        // The reference and the interrupted run share these arguments, shard included. With a
        // different shard they would hold different rows and could not be compared.
        const auto sweep = With(kSlowSweep, c.options);
        ASSERT_EQ(RunSim(With(sweep, {"--out", folder.File("ref.csv")})).status, 0);
        const std::string reference = ReadFile(folder.File("ref.csv"));

        pid_t pid = 0;
        // `sweep` has no `--out` here: the output path is handed over on its own. The process id
        // comes back through `pid`, because the name of the leftover temporary planted below
        // contains it.
        const ProcessResult stopped =
            InterruptOnceKept(With(sweep, {"--jobs", c.jobs}), out, c.signal, 2, &pid);
        // SIGKILL cannot be caught, so the process gets no chance to exit by itself or to report
        // what it kept. The other two signals must lead to an orderly exit.
        if (c.signal == SIGKILL) {
            EXPECT_FALSE(stopped.exited);
            // Killed while writing a checkpoint: its temporary stays behind.
            WriteFile(out + ".partial.json.tmp-" + std::to_string(pid) + "-0badf00d", "{\"ch");
        } else {
            // The same 130 is expected after SIGTERM as after SIGINT. It is the program's own code
            // for a stopped sweep, not 128 plus the number of the signal, which would be 143 for
            // SIGTERM.
            ExpectStatus(stopped, 130);
            EXPECT_NE(stopped.err.find("kept in '" + out + ".partial'"), std::string::npos);
        }
        // Whole rows only, each as the uninterrupted sweep has it.
        const std::string kept = ReadFile(out + ".partial");
        // More than two line ends means the header and at least two rows, so there is something to
        // resume from.
        EXPECT_GT(Lines(kept), 2);
        // Guards the test itself: a sweep that had finished before the signal arrived would make
        // everything after this prove nothing.
        EXPECT_LT(kept.size(), reference.size()) << "not interrupted part-way";
        // The kept bytes must be a prefix of the reference, so rows are written in their final
        // order even with two workers, and no row is half written. `kept` was read before the torn
        // tail goes on.
        EXPECT_EQ(reference.compare(0, kept.size(), kept), 0);
        // The final name must not appear while rows are still missing, so that whoever finds FILE
        // can take it as complete.
        EXPECT_FALSE(std::filesystem::exists(out));
        std::ofstream(out + ".partial", std::ios::binary | std::ios::app) << c.tornTail;

        // Repeats the sweep and its shard with `--resume`. Only the worker count may differ, since
        // the resumed sweep has to be the same one.
        const ProcessResult resumed =
            RunSim(With(sweep, {"--jobs", c.resumeJobs, "--resume", "--out", out}));
        ExpectStatus(resumed, 0);
        // A stop checkpoints every row; a kill leaves the rows after the last checkpoint (a
        // second's worth) to be made again.
        const auto said = resumed.err.find("resuming: ");
        // Stops the test here when the message is absent, since the number is read from a place
        // relative to it.
        ASSERT_NE(said, std::string::npos) << resumed.err;
        // "resuming: " is 10 characters long, so the number starts at `said + 10`, and `stol`
        // stops at the first character that is not a digit.
        const long resumedWith = std::stol(resumed.err.substr(said + 10));
        if (c.signal == SIGKILL) {
            // One is taken off for the header. A file of 9 lines holds 8 rows, and after a kill
            // the sweep may go on from 8 or fewer, depending on where the last checkpoint fell.
            EXPECT_LE(resumedWith, Lines(kept) - 1);
        } else {
            EXPECT_EQ(resumedWith, Lines(kept) - 1);
        }
        // When nothing was appended there may be nothing to cut off, so the notice is looked for
        // only after a tail was added.
        if (!c.tornTail.empty()) {
            EXPECT_NE(resumed.err.find("after its last checkpoint cut off"), std::string::npos)
                << resumed.err;
        }
        EXPECT_EQ(ReadFile(out), reference);
        // The whole folder is compared, so both partial files and the temporary planted after a
        // kill must be gone. Only the two CSVs and their sidecars stay.
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{"out.csv", "out.csv.json", "ref.csv", "ref.csv.json"}));
    }
}

// One real interrupted sweep supplies the partial file and its identity, both held in memory. Each
// case puts them back, altered or not, runs a command that must be refused with exit code 2, and
// checks that the refusal changed nothing.
TEST(CliResume, APartialFileOfAnotherSweepIsRefusedAndLeftAsItWas) {
    ScratchFolder base("partial");
    const std::string out = base.File("out.csv");
    InterruptOnceKept(With(kSlowSweep, {"--jobs", "2"}), out, SIGINT, 4);
    const std::string partial = ReadFile(out + ".partial");
    const std::string identity = ReadFile(out + ".partial.json");
    ASSERT_GT(Lines(partial), 4);
    // Where line `n` of the partial file begins (the header is line 0), and the file with that
    // line replaced.
    const auto lineStart = [&](long n) {
        std::size_t begin = 0;
        for (long i = 0; i < n; ++i) {
            begin = partial.find('\n', begin) + 1;
        }
        return begin;
    };
    const auto line = [&](long n) {
        // Runs up to the start of the next line, so the text includes its own '\n'.
        return partial.substr(lineStart(n), lineStart(n + 1) - lineStart(n));
    };
    const auto lineChanged = [&](long n, const std::string& by) {
        // `by` replaces the line together with its line end and must bring its own. An empty `by`
        // removes the row, and the line given twice repeats it.
        return partial.substr(0, lineStart(n)) + by + partial.substr(lineStart(n + 1));
    };
    // A row changed and the checkpoint's checksum forged to match: row 3 with another seed.
    const std::string otherSeed = [&] {
        // The seed is the field just before the status "ok". In "0.3,1,0.3,0.05,2,4,ok,39001,0.99"
        // the text ",ok," is at 18 and the comma before the seed at 16, so the one character at
        // 17, the "4", becomes "99". That seed lies outside the sweep's 1..6.
        std::string row = line(3);
        const std::size_t seedEnd = row.find(",ok,");
        const std::size_t seedStart = row.rfind(',', seedEnd - 1) + 1;
        return lineChanged(3, row.replace(seedStart, seedEnd - seedStart, "99"));
    }();
    const std::string forged = [&] {
        // Makes the checkpoint agree with the changed row, so that its checksum cannot give the
        // edit away and only a check of the row's own values can. The row count stays, as no row
        // was added or removed.
        json edited = json::parse(identity);
        const auto bytes = edited["checkpoint"]["bytes"].get<std::size_t>();
        // The covered length moves by as much as the file grew: a one-digit seed turned into "99"
        // adds one byte. Adding before subtracting keeps the unsigned sum from passing below zero.
        edited["checkpoint"]["bytes"] = bytes + otherSeed.size() - partial.size();
        // Hashes only the part the checkpoint covers, at its new length, and not whatever may
        // follow it in the file.
        edited["checkpoint"]["sha256"] =
            Sha256Hex(otherSeed.substr(0, bytes + otherSeed.size() - partial.size()));
        return edited.dump();
    }();

    const struct {
        std::vector<std::string> args;
        // Text that must occur in the error output. It pins the reason for the refusal, since
        // every case here ends with the same exit code.
        std::string culprit;
        // Because empty means the real content, an empty partial file or an empty identity cannot
        // be written as a case of this table.
        std::string partial = "";  // instead of the real ones, when not empty
        std::string identity = "";
    } cases[] = {
        {With(kSlowSweep, {"--out", out}), "add --resume to continue it"},
        {With(Changed(kSlowSweep, "--steps", "39000"), {"--resume", "--out", out}),
         "steps: 39001 there, 39000 here"},
        {With(Changed(kSlowSweep, "--seeds", "1..7"), {"--resume", "--out", out}),
         "seeds.last: 6 there"},
        {With(Changed(kSlowSweep, "--alpha", "0.1,0.2"), {"--resume", "--out", out}), "grid.alpha"},
        {With(kSlowSweep, {"--resume", "--shard", "1/2", "--out", out}), "shard.count: 1 there"},
        {With(kSlowSweep, {"--resume", "--out", out}), "version: 0.0.1 there", "",
         [&] {
             // Everything but the version still matches, so the version alone must be enough to
             // refuse: rows of two versions are not to be mixed in one file.
             json edited = json::parse(identity);
             edited["version"] = "0.0.1";
             return edited.dump();
         }()},
        {With(kSlowSweep, {"--resume", "--out", out}), "cannot tell which sweep", "", "garbage"},
        {With(kSlowSweep, {"--resume", "--out", out}), "cannot tell which sweep", "",
         std::string(100000, '[') + std::string(100000, ']')},
        // Rows changed after they were written, anywhere before the last checkpoint.
        {With(kSlowSweep, {"--resume", "--out", out}), "was changed after it was written",
         lineChanged(2, line(2).replace(line(2).find(",ok,"), 4, ",0k,"))},
        {With(kSlowSweep, {"--resume", "--out", out}), "was changed after it was written",
         lineChanged(2, "")},
        {With(kSlowSweep, {"--resume", "--out", out}), "was changed after it was written",
         lineChanged(2, line(2) + line(2))},
        {With(kSlowSweep, {"--resume", "--out", out}), "was changed after it was written",
         partial.substr(0, partial.size() - 1)},
        {With(kSlowSweep, {"--resume", "--out", out}),
         "holds a row that is not this sweep's, row 3: seed is '99'", otherSeed, forged},
        {With(kSlowSweep, {"--resume", "--out", out}), "cannot tell which sweep", "",
         [&] {
             // Valid JSON that still names the sweep, but without the checkpoint nothing says how
             // much of the partial file is vouched for. It gets the same answer as an identity
             // that cannot be read.
             json edited = json::parse(identity);
             edited.erase("checkpoint");
             return edited.dump();
         }()},
        {With(kSlowSweep, {"--resume", "--out", out}), "does not start with this sweep's header",
         "k1,k2\n" + partial.substr(partial.find('\n') + 1)},
        // Cut inside its header (truncate -s 100): the checkpoint vouches for more.
        {With(kSlowSweep, {"--resume", "--out", out}), "does not start with this sweep's header",
         partial.substr(0, 100)},
        {With(kSlowSweep, {"--resume", "--out", "-"}), "--resume needs --out to name a plain file"},
    };
    for (const auto& c : cases) {
        const std::string givenPartial = c.partial.empty() ? partial : c.partial;
        const std::string givenIdentity = c.identity.empty() ? identity : c.identity;
        // Both files are written again for each case, so no case depends on what an earlier one
        // left behind.
        WriteFile(out + ".partial", givenPartial);
        WriteFile(out + ".partial.json", givenIdentity);
        const ProcessResult result = RunSim(c.args);
        ExpectStatus(result, 2);
        EXPECT_NE(result.err.find(c.culprit), std::string::npos) << result.err;
        // A refusal must not cost the user the rows already made: both files have to be byte for
        // byte what was put there.
        EXPECT_EQ(ReadFile(out + ".partial"), givenPartial);
        EXPECT_EQ(ReadFile(out + ".partial.json"), givenIdentity);
        // Neither an output, nor a sidecar, nor a temporary may appear after a refusal.
        EXPECT_EQ(base.Names(),
                  (std::vector<std::string>{"out.csv.partial", "out.csv.partial.json"}));
    }
}

// The sidecar takes its name before the CSV: a sweep stopped between the two renames leaves
// FILE.json beside a complete FILE.partial. verify says so, and the same sweep with --resume puts
// the CSV in place without running anything again.
TEST(CliResume, ASweepStoppedWhilePutInPlaceIsFinishedByResume) {
    ScratchFolder folder("put-in-place");
    const std::string out = folder.File("out.csv");
    const auto args = With(kQuickSweep, {"--out", out});
    ASSERT_EQ(RunSim(args).status, 0);
    // Read before the file is renamed, since it serves both to work out the checkpoint and as the
    // expected result at the end.
    const std::string csv = ReadFile(out);
    const json sidecar = ReadJson(out + ".json");
    // The files as that moment leaves them.
    json identity;
    // The identity beside a partial file shares these fields with the finished sidecar, so it can
    // be built from it. Only the checkpoint has to be added.
    for (const char* key : {"version", "maths", "started", "sweep", "shard", "header"}) {
        identity[key] = sidecar[key];
    }
    // A checkpoint over the whole file: all its bytes, all its rows without the header, and their
    // checksum. Nothing is left to be run.
    identity["checkpoint"] = {
        {"bytes", csv.size()}, {"rows", Lines(csv) - 1}, {"sha256", Sha256Hex(csv)}};
    // Only the CSV moves back. Its sidecar keeps the final name, which is the state between the
    // two renames.
    std::filesystem::rename(out, out + ".partial");
    WriteFile(out + ".partial.json", identity.dump());

    const ProcessResult verified = RunSim({"verify", out});
    // Exit code 2, as for other input that cannot be checked, and not the 1 of a mismatch: there
    // is no CSV under that name to compare.
    ExpectStatus(verified, 2);
    EXPECT_NE(verified.err.find("run it again with --resume to finish it"), std::string::npos)
        << verified.err;
    const ProcessResult resumed = RunSim(With(args, {"--resume"}));
    ExpectStatus(resumed, 0);
    // 4 values of k1 times 2 of alpha times 6 seeds make 48 rows, and keeping all of them shows
    // that none was run again.
    EXPECT_NE(resumed.err.find("resuming: 48 of 48 rows kept"), std::string::npos) << resumed.err;
    EXPECT_EQ(ReadFile(out), csv);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.csv", "out.csv.json"}));
    ExpectStatus(RunSim({"verify", out}), 0);
}

// Any name that FILE.json fits sweeps, however long: the partial files' names are shortened
// when ".partial.json" does not fit, and resume finds them again. A name that cannot have a
// sidecar is refused before anything is made.
TEST(CliResume, LongNamesSweepAndResume) {
    ScratchFolder folder("long-names");
    ASSERT_EQ(RunSim(With(kSlowSweep, {"--out", folder.File("ref.csv")})).status, 0);
    const std::string reference = ReadFile(folder.File("ref.csv"));
    // The reference lives on in memory. Its files have to go because the checks below compare
    // everything the folder holds.
    std::filesystem::remove(folder.File("ref.csv"));
    std::filesystem::remove(folder.File("ref.csv.json"));
    // ".csv" takes 4 of the characters, so the name has exactly `length` of them. `length` must be
    // at least 4.
    const auto named = [](std::size_t length) { return std::string(length - 4, 'n') + ".csv"; };
    // Both ends of the range where names are shortened, for a limit of 255 bytes. ".partial.json"
    // adds 13: 242 would still fit exactly, while 243 gives 256. ".json" adds 5, so 250 is the
    // longest name whose sidecar fits.
    for (const std::size_t length : {243, 250}) {
        SCOPED_TRACE(length);
        const std::string out = folder.File(named(length));
        InterruptOnceKept(With(kSlowSweep, {"--jobs", "2"}), out, SIGINT, 2);
        for (const std::string& name : folder.Names()) {
            EXPECT_LE(name.size(), 255u);
        }
        // The partial rows and their identity, counted and not named, because their shortened
        // names are the program's own affair.
        EXPECT_EQ(folder.Names().size(), 2u);
        // The resumed sweep is given only the full output name and must arrive at the same
        // shortened names from it.
        ExpectStatus(RunSim(With(kSlowSweep, {"--resume", "--out", out})), 0);
        EXPECT_EQ(ReadFile(out), reference);
        EXPECT_EQ(folder.Names(),
                  (std::vector<std::string>{named(length), named(length) + ".json"}));
        // Empties the folder for the next length, and after the last one for the check that a
        // refused name leaves nothing.
        std::filesystem::remove(out);
        std::filesystem::remove(out + ".json");
    }
    // 251 plus the 5 of ".json" is 256, one more than fits. The name itself would fit, so it is
    // the sidecar that rules it out.
    const ProcessResult refused = RunSim(With(kQuickSweep, {"--out", folder.File(named(251))}));
    ExpectStatus(refused, 2);
    EXPECT_NE(refused.err.find("File name too long"), std::string::npos) << refused.err;
    EXPECT_TRUE(folder.Names().empty());
}

// What another user put in a shared sticky folder (like /tmp) in the place of a sweep's partial
// files or its output is never followed, trusted or replaced, and the refusal comes before any
// work. Runs as root, with nobody as the other user.
TEST(CliResume, FilesOfAnotherUserInAStickyFolderAreRefused) {
    // Giving files to another user and starting the program as that user both need root, so the
    // test is skipped for others and not failed.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    ScratchFolder source("planted-source");
    // Made once in a folder of its own. The cases then plant copies of these real partial files,
    // so a refusal cannot come from their content.
    InterruptOnceKept(With(kSlowSweep, {"--jobs", "2"}), source.File("out.csv"), SIGINT, 4);
    const std::string partial = ReadFile(source.File("out.csv.partial"));
    const std::string identity = ReadFile(source.File("out.csv.partial.json"));
    ASSERT_GT(Lines(partial), 4);

    constexpr uid_t kRoot = 0;
    // The same number is spelled out in the `setpriv` arguments below and has to change together
    // with them.
    constexpr uid_t kNobody = 65534;
    enum class Plant { LinkAtPartial, LinkAtIdentity, PartialFiles, Output };
    const struct {
        const char* name;
        Plant plant;
        uid_t owner;  // of what is planted
        // Who runs the sweep: nobody when true, otherwise root. Together with `owner` this covers
        // files of the user's own as well as files of someone else.
        bool byNobody;
        bool resume;
        int status;
        std::string culprit;
    } cases[] = {
        {"nobody's link at FILE.partial", Plant::LinkAtPartial, kNobody, false, false, 2,
         "out.csv.partial' is a symbolic link"},
        {"nobody's link at FILE.partial.json", Plant::LinkAtIdentity, kNobody, false, true, 2,
         "out.csv.partial.json' is a symbolic link"},
        {"a link of the folder's owner", Plant::LinkAtPartial, kRoot, false, true, 2,
         "is a symbolic link"},
        {"nobody's partial files, resumed by root", Plant::PartialFiles, kNobody, false, true, 2,
         "out.csv.partial.json' belongs to another user in a sticky folder"},
        {"nobody's partial files, resumed by nobody", Plant::PartialFiles, kNobody, true, true, 0,
         ""},
        {"root's output, swept by nobody", Plant::Output, kRoot, true, false, 2,
         "Operation not permitted (it belongs to another user in a sticky folder)"},
        // Privilege does not help: as the kernel's protected_regular rule has it.
        {"nobody's output, swept by root", Plant::Output, kNobody, false, false, 2,
         "out.csv': it belongs to another user in a world-writable sticky folder; not "
         "replacing it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("planted");
        // Writable by all, with the sticky bit, as /tmp is. It is set by `chmod` after the folder
        // was made because the umask does not apply here. The folder itself stays root's.
        ASSERT_EQ(::chmod(folder.Path().c_str(), 01777), 0);
        const std::string victim = folder.File("victim.txt");
        const std::string out = folder.File("out.csv");
        // The links point at this file. Had the program written through one of them, this text
        // would be changed.
        WriteFile(victim, "precious\n");
        // The assertions inside leave only this lambda, not the test, and they need it to return
        // void.
        const auto plantLink = [&](const std::string& at) {
            ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0);
            // `lchown` changes the owner of the link itself. `chown` would follow it and give away
            // the victim file instead.
            ASSERT_EQ(::lchown(at.c_str(), c.owner, c.owner), 0);
        };
        const auto plantFile = [&](const std::string& at, const std::string& text) {
            // Written by root first and handed over afterwards, while the file is not yet another
            // user's in a sticky folder.
            WriteFile(at, text);
            ASSERT_EQ(::chown(at.c_str(), c.owner, c.owner), 0);
        };
        switch (c.plant) {
            case Plant::LinkAtPartial:
                plantLink(out + ".partial");
                break;
            case Plant::LinkAtIdentity:
                // The rows are a real file here, so the link in the place of the identity is the
                // only thing wrong.
                plantFile(out + ".partial", partial);
                plantLink(out + ".partial.json");
                break;
            case Plant::PartialFiles:
                plantFile(out + ".partial", partial);
                plantFile(out + ".partial.json", identity);
                break;
            case Plant::Output:
                plantFile(out, "precious\n");
                break;
        }
        // Taken after planting and before the run, so it lists the victim and the planted files
        // and nothing the program made.
        const std::vector<std::string> planted = folder.Names();
        auto args = With(kSlowSweep, {"--out", out});
        if (c.resume) {
            args.push_back("--resume");
        }
        // `setpriv` changes the user and the group, drops root's supplementary groups and then
        // starts the program with the same arguments. Without dropping the groups the process
        // could keep access that nobody does not have.
        const ProcessResult result =
            c.byNobody
                ? SimProcess(
                      With({"--reuid=65534", "--regid=65534", "--clear-groups", ORLIMAR_SIM_PATH},
                           args),
                      "", "/usr/bin/setpriv")
                      .Wait()
                : RunSim(args);
        ExpectStatus(result, c.status);
        // The case that succeeds has an empty `culprit`, which is found in any text, so the check
        // holds for it as well.
        EXPECT_NE(result.err.find(c.culprit), std::string::npos) << result.err;
        EXPECT_EQ(ReadFile(victim), "precious\n");
        // Only a refusal has to leave the list of names alone. The sweep that nobody resumes
        // replaces the partial files with its output.
        if (c.status != 0) {
            EXPECT_EQ(folder.Names(), planted);
        }
    }
}

TEST(CliProvenance, SidecarsRecordWhatMadeTheCsv) {
    ScratchFolder folder("sidecar");
    const std::string sweepCsv = folder.File("sweep.csv");
    // A shard, so that the shard's own numbers and a row count smaller than the whole sweep's are
    // recorded: 48 rows in 3 shards give 16.
    const auto args = With(kQuickSweep, {"--shard", "2/3", "--out", sweepCsv});
    ASSERT_EQ(RunSim(args).status, 0);
    const json sweep = ReadJson(sweepCsv + ".json");
    const std::string csv = ReadFile(sweepCsv);
    EXPECT_EQ("orlimar-sim " + sweep["version"].get<std::string>() + "\n",
              RunSim({"--version"}).out);
    // The command is recorded in full, program path first, one array element for each argument.
    EXPECT_EQ(sweep["command"], With({ORLIMAR_SIM_PATH}, args));
    EXPECT_EQ(sweep["kind"], "sweep");
    // Compared as exact doubles. Adding 0.1 and 0.2 gives 0.30000000000000004, so the grid must
    // hold the value that "0.3" reads as and not a running sum.
    EXPECT_EQ(sweep["sweep"]["grid"]["k1"], (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    // `--beta` is not on the command line: the sidecar also records parameters left at their
    // default.
    EXPECT_EQ(sweep["sweep"]["grid"]["beta"], std::vector<double>{0.05});
    EXPECT_EQ(sweep["sweep"]["grid_sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(sweep["sweep"]["seeds"], (json{{"first", 1}, {"last", 6}}));
    EXPECT_EQ(sweep["sweep"]["steps"], 3000);
    EXPECT_EQ(sweep["shard"], (json{{"index", 2}, {"count", 3}}));
    EXPECT_EQ(sweep["rows"], 16);
    EXPECT_EQ(sweep["rows"], Lines(csv) - 1);
    EXPECT_EQ(sweep["csv_sha256"], Sha256Hex(csv));
    EXPECT_EQ(sweep["header"], csv.substr(0, csv.find('\n')));
    EXPECT_FALSE(sweep["host"].get<std::string>().empty());
    // The two times are compared as text, which works only while they are written in a form whose
    // text order is the order in time.
    EXPECT_LE(sweep["started"].get<std::string>(), sweep["finished"].get<std::string>());

    // A clock-seeded run records the seed it used; a run to standard output has no sidecar.
    const std::string runCsv = folder.File("run.csv");
    const ProcessResult run = RunSim({"run", "--steps", "10", "--every", "5", "--out", runCsv});
    ASSERT_EQ(run.status, 0);
    const json record = ReadJson(runCsv + ".json");
    EXPECT_EQ(record["kind"], "run");
    // The seed that the user is told and the one in the sidecar must be the same, or the run could
    // not be repeated. It is read as 64 bits because a clock seed need not fit a smaller type.
    EXPECT_NE(run.err.find("--seed " + std::to_string(record["run"]["seed"].get<std::uint64_t>())),
              std::string::npos);
    EXPECT_EQ(record["run"]["params"]["k1"], 0.2);
    // A row at step 0, 5 and 10: 10 / 5 + 1 = 3.
    EXPECT_EQ(record["rows"], 3);
    // `record` is const, and reading a key of a const object requires it to be there. So "no
    // fault" is written as an explicit null and not left out.
    EXPECT_TRUE(record["fault"].is_null());
    EXPECT_TRUE(record["settled"].is_null());
    EXPECT_EQ(record["csv_sha256"], Sha256Hex(ReadFile(runCsv)));
    // A run that settles says where.
    const std::string settledCsv = folder.File("settled.csv");
    ASSERT_EQ(RunSim({"run", "--init", "uniform", "--k1", "0.5", "--alpha", "0.6", "--steps",
                      "7000", "--every", "1000", "--out", settledCsv})
                  .status,
              0);
    // Step 6155 is no multiple of the 1000 given to `--every`, so settling is noticed between the
    // rows that are written. The exact step is expected: any change to the arithmetic that moves
    // it shows up here.
    EXPECT_EQ(ReadJson(settledCsv + ".json")["settled"],
              (json{{"step", 6155}, {"period", 1}, {"visible_period", 1}}));
    ASSERT_EQ(RunSim({"run", "--init", "uniform", "--steps", "10"}).status, 0);
    ASSERT_EQ(RunSim(With(kQuickSweep, {"--out", "-"})).status, 0);
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"run.csv", "run.csv.json", "settled.csv",
                                        "settled.csv.json", "sweep.csv", "sweep.csv.json"}));
}

// A name that is not UTF-8 (Latin-1 here) is written into the sidecar with each such byte as
// \xHH and verify still re-runs the file.
TEST(CliProvenance, NamesThatAreNotUtf8AreRecordedWithoutLosingAByte) {
    ScratchFolder folder("latin1");
    // The escape ends at the '.', which is no hex digit. A letter from a to f in its place would
    // be read as part of the escape.
    const std::string shares = folder.File("parts\xe9.txt");
    std::string text;
    // 24 shares running from 0.01 to 0.09: `i % 9 + 1` is never 0, and i = 8 gives 9, i = 9 gives
    // 1. They add up to 1.17, and the runs that use them must still exit with 0.
    for (int i = 1; i <= 24; ++i) {
        text += "0.0" + std::to_string(i % 9 + 1) + " ";
    }
    WriteFile(shares, text);
    // The doubled backslash makes this the four characters \xE9, with capital hex digits, as the
    // sidecar is expected to spell the byte.
    const std::string escapedShares = folder.File("parts\\xE9.txt");
    const struct {
        std::vector<std::string> args;
        // Opened under its raw name but recorded in escaped form. In the last two cases the odd
        // byte is in the name of an input instead.
        std::string out;
        std::vector<std::string> escaped;  // the command as recorded, after the program
    } cases[] = {
        {{"run", "--steps", "10", "--every", "5"},
         "r\xe9sultat.csv",
         {"run", "--steps", "10", "--every", "5", "--out", folder.File("r\\xE9sultat.csv")}},
        {kQuickSweep, "sweep-\xe9.csv",
         With(kQuickSweep, {"--out", folder.File("sweep-\\xE9.csv")})},
        {{"run", "--steps", "10", "--init", shares},
         "run.csv",
         {"run", "--steps", "10", "--init", escapedShares, "--out", folder.File("run.csv")}},
        {{"sweep", "--k1", "0.1,0.2", "--steps", "10", "--init", shares},
         "init.csv",
         {"sweep", "--k1", "0.1,0.2", "--steps", "10", "--init", escapedShares, "--out",
          folder.File("init.csv")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.out);
        const std::string out = folder.File(c.out);
        ExpectStatus(RunSim(With(c.args, {"--out", out})), 0);
        const json record = ReadJson(out + ".json");
        EXPECT_EQ(record["command"], With({ORLIMAR_SIM_PATH}, c.escaped));
        EXPECT_EQ(record["csv_sha256"], Sha256Hex(ReadFile(out)));
        ExpectStatus(RunSim({"verify", out}), 0);
    }
}

// A design file gets a record of how it was made, which every sweep of it carries; a design that
// was edited afterwards, or made elsewhere, still runs, with no method recorded.
TEST(CliProvenance, DesignsRecordHowTheyWereMadeAndTheirSweepsCarryIt) {
    ScratchFolder folder("design-record");
    const struct {
        std::vector<std::string> args;
        // Compared as a whole, so a missing or an extra field fails, while the order of keys does
        // not matter. It includes what the command leaves out: skip 0 and second_order true for
        // saltelli, and a null seed for sobol.
        json expected;
    } cases[] = {
        {{"saltelli", "--k1", "0.05:1", "--alpha", "0.1:0.6", "--n", "4", "--seed", "5"},
         {{"method", "saltelli"},
          {"ranges", {{"k1", {0.05, 1.0}}, {"alpha", {0.1, 0.6}}}},
          {"n", 4},
          {"skip", 0},
          {"seed", 5},
          {"second_order", true}}},
        {{"sobol", "--growth", "1.5:2.5", "--beta", "0:0.1", "--n", "3", "--skip", "1"},
         {{"method", "sobol"},
          {"ranges", {{"beta", {0.0, 0.1}}, {"growth", {1.5, 2.5}}}},
          {"n", 3},
          {"skip", 1},
          {"seed", nullptr}}},
        {{"morris", "--k1", "0.1:0.2", "--k2", "1:2", "--n", "2", "--levels", "6", "--seed", "3"},
         {{"method", "morris"},
          {"ranges", {{"k1", {0.1, 0.2}}, {"k2", {1.0, 2.0}}}},
          {"n", 2},
          {"levels", 6},
          {"seed", 3}}},
    };
    for (const auto& c : cases) {
        // The file is named after the method, and "saltelli.csv" is used again further down, after
        // the loop.
        const std::string design = folder.File(c.expected["method"].get<std::string>() + ".csv");
        std::vector<std::string> args{"design"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(RunSim(With(args, {"--out", design})).status, 0);
        const json record = ReadJson(design + ".json");
        EXPECT_EQ(record["kind"], "design");
        EXPECT_EQ(record["design"], c.expected) << record["design"].dump();
        EXPECT_EQ(record["csv_sha256"], Sha256Hex(ReadFile(design)));
        EXPECT_EQ(record["rows"], Lines(ReadFile(design)) - 1);

        // Every design writes to the same sweep file, so what is read back must be the current
        // design's record and not the last one's.
        const std::string sweep = folder.File("sweep.csv");
        ASSERT_EQ(RunSim({"sweep", "--design", design, "--steps", "10", "--out", sweep}).status, 0);
        const json carried = ReadJson(sweep + ".json")["sweep"]["design"];
        EXPECT_EQ(carried["sampling"], c.expected);
        // Ties the sweep to the exact bytes of the design file, through the same checksum that the
        // design's own record holds.
        EXPECT_EQ(carried["sha256"], record["csv_sha256"]);
        EXPECT_EQ(RunSim({"verify", sweep}).status, 0);
    }

    // A clock seed is recorded as the seed used.
    const std::string clocked = folder.File("clocked.csv");
    const ProcessResult made =
        RunSim({"design", "lhs", "--k1", "0.1:0.2", "--n", "3", "--out", clocked});
    ASSERT_EQ(made.status, 0);
    // No `--seed` was given to this design, so the number comes from the program and can only be
    // checked against what it reported.
    const auto seed = ReadJson(clocked + ".json")["design"]["seed"].get<std::uint64_t>();
    EXPECT_NE(made.err.find("--seed " + std::to_string(seed)), std::string::npos) << made.err;

    // Edited after it was made: run, with a warning and no method recorded.
    const std::string edited = folder.File("saltelli.csv");
    // The added row has the design's two columns, so the file is still a design that can be run.
    // Only its checksum no longer agrees with the record beside it.
    WriteFile(edited, ReadFile(edited) + "0.5,0.5\n");
    const std::string sweep = folder.File("edited-sweep.csv");
    const ProcessResult swept =
        RunSim({"sweep", "--design", edited, "--steps", "10", "--out", sweep});
    ASSERT_EQ(swept.status, 0) << swept.err;
    EXPECT_NE(swept.err.find("describes another version of '" + edited + "'"), std::string::npos)
        << swept.err;
    // Without `sampling` the sweep makes no claim about how its points were chosen, since the
    // edited file is no longer what the method produced.
    EXPECT_FALSE(ReadJson(sweep + ".json")["sweep"]["design"].contains("sampling"));

    // A design to standard output has no record; one made elsewhere runs without.
    const ProcessResult printed = RunSim({"design", "random", "--k1", "0.1:0.2", "--n", "2"});
    ASSERT_EQ(printed.status, 0);
    const std::string elsewhere = folder.File("elsewhere.csv");
    // The program's own output saved by hand: a valid design that has no record beside it.
    WriteFile(elsewhere, printed.out);
    ASSERT_EQ(RunSim({"sweep", "--design", elsewhere, "--steps", "10", "--out", sweep}).status, 0);
    EXPECT_FALSE(ReadJson(sweep + ".json")["sweep"]["design"].contains("sampling"));

    // A record that is not a design's is refused before any run.
    WriteFile(elsewhere + ".json", ReadFile(sweep + ".json"));
    const ProcessResult refused =
        RunSim({"sweep", "--design", elsewhere, "--steps", "10", "--out", folder.File("no.csv")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("is not the record of a design"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("no.csv")));
}

class CliMerge : public ::testing::Test {
  protected:
    // The quick sweep whole, and as four shards.
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests can rely on
        // all five files and their sidecars being there.
        ASSERT_EQ(RunSim(With(kQuickSweep, {"--out", folder_.File("whole.csv")})).status, 0);
        for (int k = 1; k <= 4; ++k) {
            ASSERT_EQ(
                RunSim(With(kQuickSweep, {"--shard", std::to_string(k) + "/4", "--out", Part(k)}))
                    .status,
                0);
        }
    }
    std::string Part(int k) const { return folder_.File("part-" + std::to_string(k) + ".csv"); }

    // GoogleTest builds a new fixture for each test, so each has a folder of its own and may
    // damage the parts freely.
    ScratchFolder folder_{"merge"};
};

TEST_F(CliMerge, ShardsInAnyOrderMergeToTheWholeSweepWithItsOwnSidecar) {
    const std::string merged = folder_.File("merged.csv");
    // The parts are given as 3, 1, 4, 2, so the rows have to be ordered by what the sidecars say
    // and not by the order of the arguments.
    const ProcessResult result =
        RunSim({"merge", Part(3), Part(1), Part(4), Part(2), "--out", merged});
    ExpectStatus(result, 0);
    EXPECT_EQ(ReadFile(merged), ReadFile(folder_.File("whole.csv")));
    const json record = ReadJson(merged + ".json");
    const json whole = ReadJson(folder_.File("whole.csv.json"));
    // The merged sidecar describes the whole sweep, its shard entry included, as if it had been
    // run in one go. Only `merged_from` shows where it came from.
    EXPECT_EQ(record["sweep"], whole["sweep"]);
    EXPECT_EQ(record["shard"], whole["shard"]);
    EXPECT_EQ(record["rows"], whole["rows"]);
    EXPECT_EQ(record["csv_sha256"], whole["csv_sha256"]);
    EXPECT_EQ(record["merged_from"].size(), 4u);
    ExpectStatus(RunSim({"verify", merged, "--rows", "5"}), 0);
}

TEST_F(CliMerge, ABadSetOfShardsIsRefusedNamingTheCulprit) {
    // The right shard number of a sweep that differs in a single setting, 3001 steps instead of
    // 3000, so only comparing the sweeps themselves can tell it apart.
    const std::string other = folder_.File("other.csv");
    ASSERT_EQ(
        RunSim(With(Changed(kQuickSweep, "--steps", "3001"), {"--shard", "2/4", "--out", other}))
            .status,
        0);
    const std::string thirds = folder_.File("thirds.csv");
    ASSERT_EQ(RunSim(With(kQuickSweep, {"--shard", "2/3", "--out", thirds})).status, 0);
    const std::string edited = folder_.File("edited.csv");
    std::string text = ReadFile(Part(2));
    // Flipping the lowest bit swaps '0' with '1', '2' with '3' and so on up to '8' with '9'. A
    // digit stays a digit and the length stays the same, so the file still reads as a CSV.
    text[text.rfind(',') + 1] ^= 1;  // one digit of the last share
    WriteFile(edited, text);
    // The edited part keeps the sidecar of the real one, so the checksum is what gives it away.
    std::filesystem::copy_file(Part(2) + ".json", edited + ".json");
    const std::string bare = folder_.File("bare.csv");
    std::filesystem::copy_file(Part(2), bare);
    // Shards 2 and 3 whose records name each other's number: every CSV still matches its record.
    const auto renumbered = [&](int k, int index) {
        const std::string copy = folder_.File("as-" + std::to_string(index) + ".csv");
        std::filesystem::copy_file(Part(k), copy);
        // Only the number in the record changes. The checksum still fits the copied rows, so the
        // mix-up shows only when the rows are compared with what that shard should contain.
        json record = ReadJson(Part(k) + ".json");
        record["shard"]["index"] = index;
        WriteFile(copy + ".json", record.dump());
        return copy;
    };
    const std::string as2 = renumbered(3, 2);
    const std::string as3 = renumbered(2, 3);

    const std::vector<std::string> all{Part(1), Part(2), Part(3), Part(4)};
    // --out naming a part or a part's sidecar, by any name: the same file is refused.
    enum class Alias { None, Symlink, SidecarSymlink, HardLink };
    const struct {
        std::vector<std::string> parts;
        std::string culprit;
        std::string out = "merged.csv";
        Alias alias = Alias::None;
        // Relative to the folder the link is in, which is how a symbolic link resolves such a
        // name. A hard link needs the path of an existing file, so the folder is added for it
        // below.
        std::string target = "";  // what the alias names
    } cases[] = {
        {{Part(1), Part(2), Part(4)}, "shard 3 of 4 is missing"},
        {{Part(1), Part(2), Part(3), Part(4), Part(2)}, "repeats shard 2 of 4"},
        {{Part(1), other, Part(3), Part(4)}, "is from another sweep than '" + Part(1) + "' (steps"},
        {{Part(1), thirds, Part(3), Part(4)}, "is a shard of 3"},
        {{Part(1), edited, Part(3), Part(4)}, "'" + edited + "' does not match the SHA-256"},
        {{Part(1), bare, Part(3), Part(4)}, "'" + bare + "' has no sidecar"},
        {{Part(1), as3, as2, Part(4)}, "'" + as2 + "' line 2: "},
        {all, "one of the files merged", "part-3.csv"},
        {all, "one of the files merged", "part-1.csv.json"},
        {all, "is one of the files merged ('" + Part(1) + "')", "all.csv", Alias::Symlink,
         "part-1.csv"},
        {all, "is one of the files merged ('" + Part(2) + ".json')", "all.csv", Alias::Symlink,
         "part-2.csv.json"},
        {all,
         "its sidecar '" + folder_.File("all.csv.json") + "' is one of the files merged ('" +
             Part(1) + ".json')",
         "all.csv", Alias::SidecarSymlink, "part-1.csv.json"},
        {all, "its sidecar '" + folder_.File("part-4.json") + "' is one of the files merged",
         "part-4", Alias::SidecarSymlink, "part-4.csv"},
        {all, "is one of the files merged ('" + Part(4) + "')", "all.csv", Alias::HardLink,
         "part-4.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.culprit);
        const std::string out = folder_.File(c.out);
        // The link stands either in the place of the output or in the place of its sidecar. For
        // the output "part-4" the second is "part-4.json", which is no part's sidecar by name and
        // only leads to a part.
        const std::string alias = c.alias == Alias::SidecarSymlink ? out + ".json" : out;
        if (c.alias == Alias::Symlink || c.alias == Alias::SidecarSymlink) {
            std::filesystem::create_symlink(c.target, alias);
        } else if (c.alias == Alias::HardLink) {
            std::filesystem::create_hard_link(folder_.File(c.target), alias);
        }
        // Listed after the link is made, so the link is among the names that must still be there.
        const std::vector<std::string> before = folder_.Names();
        std::vector<std::string> contents;
        for (const std::string& name : before) {
            contents.push_back(ReadFile(folder_.File(name)));
        }
        std::vector<std::string> args{"merge"};
        args.insert(args.end(), c.parts.begin(), c.parts.end());
        const ProcessResult result = RunSim(With(args, {"--out", out}));
        ExpectStatus(result, 2);
        EXPECT_NE(result.err.find(c.culprit), std::string::npos) << result.err;
        // The first line end is also the last character: the refusal is a single line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        // Fatal, because the loop below goes through the contents by the positions of these names.
        ASSERT_EQ(folder_.Names(), before);
        for (std::size_t i = 0; i < before.size(); ++i) {
            // A plain comparison keeps the contents of whole CSVs out of the failure message. The
            // name is enough.
            EXPECT_TRUE(ReadFile(folder_.File(before[i])) == contents[i])
                << before[i] << " changed";
        }
        if (c.alias != Alias::None) {
            // Removes the link and not the part it names. The next case uses the same output name,
            // and making a link there would fail if this one were still present.
            std::filesystem::remove(alias);
        }
    }
    // Standard output appended to a part is that part too: merge ... >> part-2.csv
    const std::string part2 = ReadFile(Part(2));
    // "sh" becomes $0 and the part $1. After the shift, "$@" is the merge command, and `exec` puts
    // it in the shell's place so its exit code is the one seen. The redirection must append: a
    // single > would empty the part before the program starts.
    std::vector<std::string> shell{
        "-c", "out=$1; shift; exec \"$@\" >> \"$out\"", "sh", Part(2), ORLIMAR_SIM_PATH, "merge"};
    shell.insert(shell.end(), all.begin(), all.end());
    const ProcessResult toStdout = SimProcess(shell, "", "/bin/sh").Wait();
    ExpectStatus(toStdout, 2);
    EXPECT_NE(toStdout.err.find("standard output is one of the files merged ('" + Part(2) + "')"),
              std::string::npos)
        << toStdout.err;
    EXPECT_EQ(ReadFile(Part(2)), part2);
}

// A part's sidecar that is damaged -- nested without end, a field of the wrong type, not JSON --
// is bad input naming it; one rewritten with sorted keys, or a part whose name is not UTF-8,
// merges.
TEST_F(CliMerge, ADamagedSidecarIsRefusedNamingItAndARewrittenOneMerges) {
    const std::string record = ReadFile(Part(2) + ".json");
    const auto edited = [&record](const std::string& key, const json& value) {
        // Starts from the intact record each time, so a case differs from it in exactly one field.
        json changed = json::parse(record);
        changed[key] = value;
        return changed.dump();
    };
    // Brackets that all close, so this is valid JSON that is refused only for its depth. 100000
    // levels are enough to overflow the stack of a parser that calls itself for each level.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string deepInside = record;
    // Goes in just behind the opening quote of "steps" and makes use of it: the text becomes
    // "deep": [...], "steps": and the object is valid again around the new field.
    deepInside.insert(deepInside.find("\"steps\": ") + 1, "deep\": " + deep + ", \"");
    std::string latin1 = record;
    // The text searched for is 9 characters long, so the byte lands at the start of the host's
    // name. A lone 0xE9 before ordinary letters is not UTF-8, and JSON text has to be.
    latin1.insert(latin1.find("\"host\": \"") + 9, "\xe9");
    const std::string sidecar = "'" + Part(2) + ".json'";
    const struct {
        std::string sidecar;
        std::string culprit;  // "" when it merges
        std::string name = "part-2.csv";
    } cases[] = {
        {deep, sidecar + " nests arrays and objects more than 64 levels deep"},
        {deepInside, sidecar + " nests arrays and objects more than 64 levels deep"},
        {"garbage", sidecar + " is not JSON"},
        {latin1, sidecar + " is not JSON"},
        {edited("program", 5), sidecar + " is not an orlimar-sim sidecar"},
        {edited("kind", 5), "is not a sweep's or a census's CSV (" + sidecar + " says kind 5)"},
        {edited("kind", "run"),
         "is not a sweep's or a census's CSV (" + sidecar + " says kind run)"},
        {edited("header", 5), Part(2) + ".json: 'header' is not text"},
        {edited("csv_sha256", nullptr), Part(2) + ".json: 'csv_sha256' is not text"},
        {edited("sweep", json::object()), Part(2) + ".json: no 'grid'"},
        {edited("shard", {{"index", "2"}, {"count", 4}}),
         Part(2) + ".json: 'index' is not a whole"},
        {json::parse(record).dump(), ""},  // every object's keys sorted, as jq -S writes them
        {record, "", "part-\xe9.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.culprit.empty() ? c.name : c.culprit);
        const std::string part = folder_.File(c.name);
        // The odd name is made by renaming part 2 together with its sidecar, before the case's
        // sidecar is written to the new place.
        if (part != Part(2)) {
            std::filesystem::rename(Part(2), part);
            std::filesystem::rename(Part(2) + ".json", part + ".json");
        }
        WriteFile(part + ".json", c.sidecar);
        const std::string merged = folder_.File("merged.csv");
        const ProcessResult result =
            RunSim({"merge", Part(1), part, Part(3), Part(4), "--out", merged});
        if (c.culprit.empty()) {
            ExpectStatus(result, 0);
            EXPECT_EQ(ReadFile(merged), ReadFile(folder_.File("whole.csv")));
            const json from = ReadJson(merged + ".json")["merged_from"];
            // The second entry is the second part. A name that is not UTF-8 is recorded with its
            // byte escaped, as in the sidecars of sweeps and runs.
            EXPECT_EQ(from[1]["file"],
                      folder_.File(c.name == "part-2.csv" ? c.name : "part-\\xE9.csv"));
            ExpectStatus(RunSim({"verify", merged}), 0);
            // The refused cases check that no merged file exists, so one from a successful case
            // must not stay behind.
            std::filesystem::remove(merged);
            std::filesystem::remove(merged + ".json");
        } else {
            ExpectStatus(result, 2);
            EXPECT_NE(result.err.find(c.culprit), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
            EXPECT_FALSE(std::filesystem::exists(merged));
        }
        // Puts the intact sidecar back first and the usual names second, so the next case finds
        // part 2 as SetUp left it.
        WriteFile(part + ".json", record);
        if (part != Part(2)) {
            std::filesystem::rename(part, Part(2));
            std::filesystem::rename(part + ".json", Part(2) + ".json");
        }
    }
}

TEST(CliVerify, RowsAreReRunBitForBit) {
    ScratchFolder folder("verify");
    const std::string sweep = folder.File("sweep.csv");
    const std::string run = folder.File("run.csv");
    ASSERT_EQ(RunSim(With(kQuickSweep, {"--shard", "2/2", "--out", sweep})).status, 0);
    ASSERT_EQ(RunSim({"run", "--seed", "5", "--steps", "3000", "--every", "100", "--detail",
                      "--out", run})
                  .status,
              0);
    for (const std::string& file : {sweep, run}) {
        // Once without `--rows`, which re-runs every row, and once with only 3 of them.
        for (const std::vector<std::string>& rows : {std::vector<std::string>{}, {"--rows", "3"}}) {
            const ProcessResult result = RunSim(With({"verify", file}, rows));
            ExpectStatus(result, 0);
            EXPECT_NE(result.out.find("all match"), std::string::npos);
        }
    }

    // One digit changed in row 5: every row re-run finds it, naming the row and the column.
    for (const auto& [file, column] : {std::pair{sweep, "p23"}, std::pair{run, "color23"}}) {
        const std::string original = ReadFile(file);
        std::string text = original;
        std::size_t line = 0;
        for (int i = 0; i < 6; ++i) {
            line = text.find('\n', line) + 1;
        }
        // Picks a digit that differs from the one there: '1' becomes '2' and anything else becomes
        // '1'.
        text[line - 2] = text[line - 2] == '1' ? '2' : '1';
        WriteFile(file, text);
        const ProcessResult result = RunSim({"verify", file});
        // Exit code 1 stands for a file that does not match, 2 for input that cannot be checked at
        // all. The cases further down rely on this difference.
        ExpectStatus(result, 1);
        EXPECT_NE(result.err.find("row 5 does not match: " + std::string(column) + " is "),
                  std::string::npos)
            << result.err;
        // The sweep file is checked again below and the run file is edited further, so both must
        // be intact here.
        WriteFile(file, original);
    }
    // Rows cut off, or added, are found too.
    WriteFile(run, ReadFile(run) + "3000,1\n");
    // 3000 steps with a row every 100 make 3000 / 100 + 1 = 31 rows. The added line is the 32nd.
    EXPECT_NE(RunSim({"verify", run}).err.find("the re-run has 31 rows, the file 32"),
              std::string::npos);

    // The last row without its line end: still 32 rows, and the checksum no longer matches.
    std::string cut = ReadFile(run);
    // Starts from the file that already has the extra row. An unfinished last line still counts as
    // a row, so the number in the message stays at 32.
    cut.pop_back();
    WriteFile(run, cut);
    EXPECT_NE(RunSim({"verify", run}).err.find("the re-run has 31 rows, the file 32"),
              std::string::npos);

    // A sidecar that cannot be read is bad input naming it, not a mismatch.
    const std::string record = ReadFile(sweep + ".json");
    const std::string deep = "\"deep\": " + std::string(100000, '[') + std::string(100000, ']');
    // Each pair replaces a piece of the sidecar's text and leaves valid JSON: a kind that is a
    // number, a step count that is text with the old number moved to a field "was", and a value
    // nested very deep before the steps.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"\"kind\": \"sweep\"", "\"kind\": 5"},
          {"\"steps\": ", "\"steps\": \"many\", \"was\": "},
          {"\"steps\": ", deep + ", \"steps\": "}}) {
        std::string damaged = record;
        const std::size_t at = damaged.find(from);
        // The pieces depend on how the sidecar is laid out, with a space after each colon. If that
        // changes, the test stops here and does not go on with an undamaged file.
        ASSERT_NE(at, std::string::npos) << from;
        damaged.replace(at, from.size(), to);
        WriteFile(sweep + ".json", damaged);
        const ProcessResult result = RunSim({"verify", sweep});
        ExpectStatus(result, 2);
        EXPECT_NE(result.err.find(sweep + ".json"), std::string::npos) << result.err;
    }

    std::filesystem::remove(sweep + ".json");
    const ProcessResult missing = RunSim({"verify", sweep});
    ExpectStatus(missing, 2);
    EXPECT_NE(missing.err.find("has no sidecar"), std::string::npos);
}

// The grid's SHA-256 in the sidecar is checked against the grid beside it, before any row is
// re-run: an edited one is the sidecar not matching its own grid.
TEST(CliVerify, AnEditedGridSha256IsASidecarThatDoesNotMatchItsGrid) {
    ScratchFolder folder("verify-grid");
    const struct {
        std::vector<std::string> command;
        // Names the part of the sidecar that holds the grid and also the CSV, so the two cases use
        // different files in the one folder.
        std::string key;
    } cases[] = {
        {With(kQuickSweep, {}), "sweep"},
        {{"basins", "--alpha", "0.3", "--starts", "2", "--steps", "3000"}, "basins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string csv = folder.File(c.key + ".csv");
        ASSERT_EQ(RunSim(With(c.command, {"--out", csv})).status, 0);
        // Shows that the file verifies as written, so the mismatch below can only come from the
        // edit.
        ExpectStatus(RunSim({"verify", csv}), 0);
        nlohmann::json sidecar = nlohmann::json::parse(ReadFile(csv + ".json"));
        std::string digest = sidecar[c.key]["grid_sha256"].get<std::string>();
        // Another hex digit in the first place: the text still looks like a SHA-256, 64 digits
        // long, but is a different one.
        digest[0] = digest[0] == '0' ? '1' : '0';
        sidecar[c.key]["grid_sha256"] = digest;
        WriteFile(csv + ".json", sidecar.dump(2) + "\n");
        const ProcessResult result = RunSim({"verify", csv});
        ExpectStatus(result, 1);
        // The whole error output is compared, not searched, so no message about a row may come
        // along with this one.
        EXPECT_EQ(result.err, "orlimar-sim: " + csv + ": '" + csv +
                                  ".json' does not match its own grid: its grid_sha256 is not the "
                                  "SHA-256 of its grid\n");
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

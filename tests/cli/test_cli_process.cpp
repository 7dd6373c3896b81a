// orlimar-sim as a user meets it: exit statuses, messages, files left behind, repeatability.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/cli_process.h"
#include "tests/support/sanitizers.h"

namespace orlimar::cli::testing {
namespace {

// compare looks at no more than prefix.size() characters, and a text shorter than the prefix
// compares unequal, so no length check is needed.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Twelve lines of two numbers, separated by a comma and a space within a line and by a newline
// between lines. They add up to 12 * 0.08 = 0.96, not 1, which shows whether a reader rescales
// them.
std::string TwentyFourShares() {
    std::string text;
    for (int i = 0; i < 24; ++i) {
        text += i % 2 == 0 ? "0.03, " : "0.05\n";
    }
    return text;
}

TEST(CliProcess, BadInputIsOneLineNamingTheCulpritWithStatus2AndNoFile) {
    // The design files have a folder of their own, because the listing of `folder` is compared
    // with exactly one name after each case.
    ScratchFolder designs("bad-input-designs");
    std::ofstream(designs.File("good.csv")) << "k1,growth\n0.1,2\n0.2,1.5\n";
    std::ofstream(designs.File("ragged.csv")) << "k1,growth\n0.1,2\n0.2\n";
    // The length 8 is given because the text holds zero bytes, at the first of which a plain C
    // string would end. The literal is split so that no escape swallows the digit after it: \xFE
    // would take the 0, and \0 the 5.
    std::ofstream(designs.File("utf16.txt")) << std::string(
        "\xFF\xFE"
        "0\0.\0"
        "5\0",
        8);
    ScratchFolder folder("bad-input");
    std::ofstream(folder.File("short.txt")) << "0.5 0.5";
    const std::string out = folder.File("out.csv");
    // Some values sit just past a limit. Doubles near 1e16 are 2 apart, so a step of 1 cannot be
    // told from none. 252 letters and ".png" make 256 bytes, one more than the usual 255 for a
    // name. The blank input of 2 << 20 bytes is twice the 1048576 allowed. With 9000000000000
    // steps, a refusal that came after the run would not come within the test's time.
    const struct {
        std::vector<std::string> args;
        std::string culprit;
        // Standard input for the command; it matters to the cases with "--init -".
        std::string input = "";
    } cases[] = {
        {{"run", "--k1", "abc"}, "--k1: 'abc' is not a number"},
        {{"run", "--growth", "1e999"}, "--growth: '1e999' is out of the range of a double"},
        {{"run", "--beta", "nan"}, "--beta: 'nan' is not a finite number"},
        {{"run", "--seed", "1", "--init", "uniform"}, "--seed excludes --init"},
        {{"run", "--seed", "-3"}, "--seed: '-3'"},
        {{"run", "--init", folder.File("missing.txt")}, "missing.txt: cannot read"},
        {{"run", "--init", folder.File("short.txt")}, "expected 24 numbers, found 2"},
        {{"run", "--init", "-"}, "--init -, number 1: 'x' is not a number", "x"},
        {{"run", "--steps", "-1"}, "--steps: '-1' must be at least 0"},
        {{"run", "--every", "0"}, "--every: '0' must be at least 1"},
        {{"run", "--frobnicate"}, "--frobnicate"},
        {{"run", "--chart", folder.File("chart.gif")}, "--chart: "},
        {{"run", "--chart", folder.File("no/chart.png")}, "--chart: cannot write"},
        {{"sweep", "--k1", "1:0:0.5"}, "--k1: '1:0:0.5' needs START <= STOP"},
        {{"sweep", "--alpha", "0:1:0"}, "--alpha: '0:1:0' needs a STEP > 0"},
        {{"sweep", "--k1", "1e16:1.00000000000001e16:1"}, "below the resolution of its values"},
        // A name too long for the file system is refused before the run, not after it.
        {{"run", "--steps", "9000000000000", "--chart",
          folder.File(std::string(252, 'c') + ".png")},
         "--chart: cannot write"},
        // A UTF-16 file: its bytes escaped, not copied into the message.
        {{"run", "--init", designs.File("utf16.txt")},
         "utf16.txt, number 1: '\\xFF\\xFE0\\x00.\\x005\\x00' is not a number"},
        {{"sweep", "--seeds", "5..1"}, "--seeds: '5..1'"},
        {{"sweep", "--seed", "1", "--init", "uniform"}, "--seed excludes --init"},
        {{"sweep", "--shard", "3/2"}, "--shard: '3/2' needs 1 <= K <= N"},
        {{"sweep", "--jobs", "0"}, "--jobs: '0' must be at least 1"},
        {{"sweep", "--seeds", "0..18446744073709551615"}, "sweep: more than"},
        {{"sweep", "--design", designs.File("ragged.csv")}, "ragged.csv line 3: 1 value, but"},
        {{"sweep", "--design", designs.File("none.csv")}, "none.csv: cannot read"},
        {{"sweep", "--design", designs.File("good.csv"), "--k1", "0.3"},
         "--k1: the design already sets k1"},
        {{"sweep", "--design", designs.File("good.csv"), "--beta", "0.1,0.2"},
         "--beta: a design sweep takes one value"},
        {{"design", "halton", "--k1", "0:1", "--n", "4"}, "design: 'halton' is not a method"},
        {{"design", "lhs", "--n", "4"}, "design: give a range A:B"},
        {{"design", "lhs", "--k1", "1:0", "--n", "4"}, "--k1: '1:0' needs A < B in A:B"},
        {{"design", "lhs", "--k1", "0.5", "--n", "4"}, "--k1: '0.5' is not a range A:B"},
        {{"design", "lhs", "--k1", "0:1"}, "--n is required"},
        {{"design", "sobol", "--k1", "0:1", "--n", "0"}, "--n: '0' must be at least 1"},
        {{"design", "morris", "--k1", "0:1", "--n", "2", "--levels", "5"}, "must be even"},
        {{"design", "lhs", "--k1", "0:1", "--n", "2", "--levels", "4"}, "--levels: only morris"},
        {{"design", "random", "--k1", "0:1", "--n", "2", "--skip", "4"}, "--skip: only sobol"},
        {{"design", "saltelli", "--k1", "0:1", "--n", "4", "--skip", "4294967293"},
         "--skip: '4294967293' is out of range (0 to 4294967292)"},
        {{"design", "saltelli", "--k1", "0:1", "--n", "4", "--order", "3"},
         "--order: '3' is out of range (1 to 2)"},
        {{"design", "sobol", "--k1", "0:1", "--n", "4", "--order", "1"},
         "--order: only saltelli has an order"},
        {{"design", "saltelli", "--k1", "0:1", "--n", "5592406", "--order", "1"},
         "--n: '5592406' is out of range (1 to 5592405)"},
        // An empty value (an unset shell variable) is not the same as no option.
        {{"run", "--init", ""}, "--init: must not be empty"},
        {{"run", "--seed", ""}, "--seed: must not be empty"},
        {{"sweep", "--jobs", ""}, "--jobs: must not be empty"},
        // A line break in a path must not break the one-line message.
        {{"run", "--init", folder.File("no\nfile")}, "no\\x0Afile: cannot read"},
        {{"run", "--init", "-"}, "more than 1048576 bytes", std::string(2 << 20, ' ')},

    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (!args.empty()) {
            // Each command is given a place to write, so that the listing below can show whether a
            // refused command made a file there.
            args.insert(args.end(), {"--out", out});
        }
        const ProcessResult result = RunSim(args, c.input);
        EXPECT_TRUE(result.exited && result.status == 2) << c.culprit << ": " << result.status;
        EXPECT_TRUE(StartsWith(result.err, "orlimar-sim: ")) << result.err;
        EXPECT_NE(result.err.find(c.culprit), std::string::npos) << result.err;
        // One newline, at the very end: this is what the escaped line break in a path and the
        // escaped UTF-16 bytes have to preserve.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_EQ(result.out, "");
        // short.txt was there before the first case; out.csv, a chart or a temporary file would
        // make the list differ.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"short.txt"}) << c.culprit;
    }

    // An unwritable --out is reported before the run.
    const ProcessResult result = RunSim({"run", "--steps", "1000000000", "--out", folder.Path()});
    // The path is the folder itself, which cannot be opened as a file. The billion steps would
    // make a check that came after the run show up as a long wait.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--out: cannot write"), std::string::npos) << result.err;

    // The chart and the CSV cannot share a file, however it is spelt.
    const ProcessResult same =
        RunSim({"run", "--out", folder.File("x.png"), "--chart", folder.Path() + "/./x.png"});
    // Neither file exists yet, so the clash has to be found from the paths: "/./x.png" and
    // "/x.png" differ as text but lead to the same place.
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("is also the --out file"), std::string::npos) << same.err;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"short.txt"});
}

// Through a shell, as a user types it. Returns the exit status.
int Shell(const std::string& command) {
    // system() returns a wait status, not an exit status. A shell ended by a signal, or one that
    // could not be started, becomes -1, which no expected status equals.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file in a folder with its bytes.
std::map<std::string, std::string> Contents(const ScratchFolder& folder) {
    // A link is read through to its target, so a changed target shows under each of its names.
    std::map<std::string, std::string> contents;
    for (const std::string& name : folder.Names()) {
        contents[name] = ReadFile(folder.File(name));
    }
    return contents;
}

// An output that is one of the files a command reads, by any name, would replace what was read:
// refused before anything is read or written, every file as it was.
TEST(CliProcess, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    ScratchFolder folder("output-is-input");
    const auto file = [&](const std::string& name) { return folder.File(name); };
    std::ofstream(file("shares.txt")) << TwentyFourShares();
    // Besides d.csv this leaves the sidecar d.csv.json, and the sweep below leaves sweep.csv.json;
    // the links that follow point at both.
    ASSERT_EQ(
        RunSim({"design", "lhs", "--k1", "0.1:0.5", "--n", "4", "--out", file("d.csv")}).status, 0);
    ASSERT_EQ(RunSim({"sweep", "--k1", "0.1,0.2", "--alpha", "0.3,0.4", "--steps", "10", "--out",
                      file("sweep.csv")})
                  .status,
              0);
    // A symbolic link's target is resolved from the link's own folder, so the bare name is enough.
    // The hard link below needs the full path, as it is resolved from the working directory.
    std::filesystem::create_symlink("shares.txt", file("shares-link.csv"));
    // This is the sidecar's name for --out run.csv: the CSV's own path is free, yet writing its
    // sidecar would go through the link into the shares.
    std::filesystem::create_symlink("shares.txt", file("run.csv.json"));
    // A hard link has no target to follow; it can be recognised as the input just by being the
    // same file on disk.
    std::filesystem::create_hard_link(file("shares.txt"), file("shares-hard.png"));
    std::filesystem::create_symlink("d.csv.json", file("points.csv.json"));
    std::filesystem::create_symlink("sweep.csv.json", file("map.svg"));
    // Taken once the links are in place and before the first refused command, so any later
    // difference comes from a command under test.
    const std::map<std::string, std::string> before = Contents(folder);
    const std::string init = file("shares.txt");
    // The message has to name the output in question, be it the CSV, its sidecar, the chart or the
    // plot, and for most cases the role of the input it would replace.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"run", "--init", init, "--out", file("shares-link.csv")},
         "--out: '" + file("shares-link.csv") + "' is the --init file, which this command reads"},
        {{"run", "--init", init, "--out", file("run.csv")},
         "--out's sidecar: '" + file("run.csv.json") + "' is the --init file"},
        {{"run", "--init", init, "--chart", file("shares-hard.png")},
         "--chart: '" + file("shares-hard.png") + "' is the --init file"},
        {{"sweep", "--design", file("d.csv"), "--out", folder.Path() + "/./d.csv"},
         "is the --design file"},
        {{"sweep", "--design", file("d.csv"), "--out", file("points.csv")},
         "--out's sidecar: '" + file("points.csv.json") + "' is the --design file's sidecar"},
        {{"sweep", "--init", init, "--k1", "0.1,0.2", "--out", file("shares-link.csv")},
         "is the --init file"},
        {{"scan", "--k1", "0.1,0.2", "--init", init, "--plot", file("shares-hard.png")},
         "--plot: '" + file("shares-hard.png") + "' is the --init file"},
        {{"map", file("sweep.csv"), "--x", "k1", "--y", "alpha", "--out", file("map.svg")},
         "--out: '" + file("map.svg") + "' is the sweep's sidecar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProcessResult result = RunSim(c.args);
        EXPECT_TRUE(result.exited && result.status == 2) << result.status << " " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        const std::map<std::string, std::string> after = Contents(folder);
        std::vector<std::string> changed;
        for (const auto& [name, bytes] : after) {
            // Catches a new name as well as changed bytes. A file that vanished is not in `after`,
            // so the comparison of the sizes below is needed for that.
            if (before.count(name) == 0 || before.at(name) != bytes) {
                changed.push_back(name);
            }
        }
        EXPECT_EQ(changed, std::vector<std::string>{});
        EXPECT_EQ(after.size(), before.size());
    }

    // "uniform" is no file: a CSV of that name beside it is fine.
    EXPECT_EQ(Shell("cd '" + folder.Path() + "' && '" + ORLIMAR_SIM_PATH +
                    "' run --init uniform --steps 5 --out uniform 2>/dev/null"),
              0);
    // The shell changed into the folder first, so the word after --init and the path after --out
    // are spelt exactly alike.
    EXPECT_TRUE(std::filesystem::is_regular_file(file("uniform")));
}

// /dev/stdout and its kin name a descriptor: the CSV goes where the shell sent it, appending to a
// log opened with >> instead of replacing it. A folder as standard input is a read error.
TEST(CliProcess, DescriptorsAreWrittenAsTheShellOpenedThem) {
    ScratchFolder folder("descriptors");
    // The fixed seed also keeps standard error quiet: a run without one reports the seed it took
    // there, and in the /dev/stderr case that line would land in the log.
    const std::string sim = std::string("'") + ORLIMAR_SIM_PATH + "' run --seed 1 --steps 2";
    const std::string log = folder.File("log.csv");
    // The same run without --out supplies the bytes that each redirected run must append.
    const std::string csv = RunSim({"run", "--seed", "1", "--steps", "2"}).out;
    ASSERT_FALSE(csv.empty());
    std::ofstream(log) << "keep\n";
    // A second name for the same file. Were the log replaced by a new file under its old name,
    // this name would still lead to the old one and lack the rows.
    std::filesystem::create_hard_link(log, folder.File("same.csv"));
    // Six ways to reach the log, the last with no --out at all. Each ends in the shell's append
    // operator, and the log's path is added after it.
    for (const std::string redirect :
         {"--out /dev/stdout >>", "--out /dev/stderr 2>>", "--out /proc/self/fd/1 >>",
          "--out /dev/fd/3 3>>", "--out - >>", ">>"}) {
        EXPECT_EQ(Shell(sim + " " + redirect + " '" + log + "'"), 0) << redirect;
    }
    // The first line must survive and the six copies follow it: a command that truncated the log
    // or wrote from its start would lose "keep" or an earlier copy.
    std::string expected = "keep\n";
    for (int i = 0; i < 6; ++i) {
        expected += csv;
    }
    EXPECT_EQ(ReadFile(folder.File("same.csv")), expected);

    const std::string err = folder.File("err.txt");
    // A closed standard output is held on /dev/null for reading, so that no file opened later
    // takes its place.
    EXPECT_EQ(Shell(sim + " --out /dev/stdout >&- 2>'" + err + "'"), 2);
    EXPECT_EQ(ReadFile(err),
              "orlimar-sim: --out: cannot write '/dev/stdout': the descriptor is not open for "
              "writing\n");
    // The shell can open a folder for reading, so the failure comes at the first read, with the
    // system's own reason.
    EXPECT_EQ(Shell(std::string("'") + ORLIMAR_SIM_PATH + "' run --init - < / 2>'" + err + "'"), 2);
    EXPECT_EQ(ReadFile(err), "orlimar-sim: --init -: cannot read: Is a directory\n");
}

// Any name the file system takes is written; a CSV's name must leave room for its sidecar's
// ".json", and one that does not is refused before any work, leaving nothing behind.
TEST(CliProcess, NamesUpToTheFileSystemsLimitAreWritten) {
    // 251 + 4 = 255 bytes, the usual limit for one name. That fits a chart, which has no sidecar,
    // but a CSV would need 260 with ".json".
    const std::string longest = std::string(251, 'o') + ".csv";
    const std::string longestChart = std::string(251, 'o') + ".png";
    // 246 + 4 + 5 = 255: the sidecar's name just fits.
    const std::string roomForSidecar = std::string(246, 'o') + ".csv";
    const struct {
        std::string option;
        std::string name;
        int status;
        std::vector<std::string> written;
    } cases[] = {
        {"--chart", longestChart, 0, {longestChart}},
        {"--out", roomForSidecar, 0, {roomForSidecar, roomForSidecar + ".json"}},
        {"--out", longest, 2, {}},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that the listing holds what this one command wrote.
        ScratchFolder folder("long-names");
        const ProcessResult result =
            RunSim({"run", "--seed", "1", "--steps", "2", c.option, folder.File(c.name)});
        EXPECT_EQ(result.status, c.status) << c.option << ": " << result.err;
        EXPECT_EQ(folder.Names(), c.written) << c.option << ": " << result.err;
        if (c.status != 0) {
            // The file blamed is the sidecar, since the CSV's own name would have fitted.
            EXPECT_NE(result.err.find(c.name + ".json': File name too long"), std::string::npos)
                << result.err;
        }
    }
}

// Inputs that are not files, or that bear the name of a file the command writes: refused at once
// with status 2, every file as it was. A FIFO is never waited on, /dev/zero never read.
TEST(CliProcess, InputsThatAreNotFilesOrAreOutputsAreRefusedAtOnce) {
    ScratchFolder folder("odd-inputs");
    const std::string sweep = folder.File("s.csv");
    ASSERT_EQ(RunSim({"sweep", "--k1", "0.1,0.2", "--steps", "10", "--out", sweep}).status, 0);
    // Nobody opens this FIFO for writing, so a command that opened it in the ordinary way would
    // block and the test would hang.
    ASSERT_EQ(mkfifo(folder.File("fifo.csv").c_str(), 0600), 0);
    // A valid CSV whose sidecar is the FIFO made next: the refusal has to cover the second file a
    // command reads too.
    std::filesystem::copy_file(sweep, folder.File("t.csv"));
    ASSERT_EQ(mkfifo(folder.File("t.csv.json").c_str(), 0600), 0);  // a sidecar that is a FIFO
    // These are the names under which scan and sweep keep unfinished work for --out r.csv and
    // w.csv. Here they are given as inputs, so starting the work would overwrite what is to be
    // read.
    for (const char* name : {"r.csv.partial.json", "w.csv.partial", "w.csv.partial.json"}) {
        // Valid shares, so that an --init case cannot be refused for its content instead of its
        // name.
        std::ofstream(folder.File(name)) << TwentyFourShares();
    }
    // The cases below keep pointers into this string, so it has to outlive them.
    const std::string fifoRefused = "cannot be read: it is a FIFO, not a regular file";
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"analyze", folder.File("fifo.csv")}, fifoRefused.c_str()},
        {{"map", folder.File("fifo.csv"), "--x", "k1", "--y", "alpha", "--out",
          folder.File("m.png")},
         fifoRefused.c_str()},
        {{"verify", folder.File("t.csv")}, "it is a FIFO, not a regular file"},
        {{"analyze", folder.File("t.csv")}, "it is a FIFO, not a regular file"},
        {{"analyze", "/dev/zero"}, "cannot be read: it is a device, not a regular file"},
        {{"scan", "--k1", "0.1,0.2", "--steps", "10", "--init", folder.File("r.csv.partial.json"),
          "--out", folder.File("r.csv")},
         "--out's checkpoint: "},
        {{"sweep", "--k1", "0.1", "--steps", "10", "--init", folder.File("w.csv.partial"), "--out",
          folder.File("w.csv")},
         "--out's partial file: "},
        {{"sweep", "--steps", "10", "--design", folder.File("w.csv.partial.json"), "--out",
          folder.File("w.csv")},
         "--out's checkpoint: "},
    };
    // Names without bytes, because reading the two FIFOs here would wait for a writer.
    const auto before = folder.Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProcessResult result = RunSim(c.args);
        EXPECT_TRUE(result.exited && result.status == 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_EQ(folder.Names(), before);
    }
    for (const char* name : {"r.csv.partial.json", "w.csv.partial", "w.csv.partial.json"}) {
        // The listing would not reveal a file rewritten under its own name, so the bytes of the
        // three inputs are compared as well.
        EXPECT_EQ(ReadFile(folder.File(name)), TwentyFourShares()) << name;
    }
}

// `text` in single quotes for the shell.
std::string Quote(const std::string& text) {
    // A single quote inside the text is not escaped and would end the quoting early, so the text
    // must not contain one.
    std::string quoted = "'";
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

// What goes to standard output must get there: a full disk or a closed stream is status 1 with
// the system's reason, for the commands that print a report or a table as for those that print CSV.
TEST(CliProcess, StandardOutputThatCannotBeWrittenIsStatus1) {
    ScratchFolder folder("stdout-fails");
    const std::string sweep = folder.File("s.csv");
    ASSERT_EQ(RunSim({"sweep", "--k1", "0.1,0.3,0.5", "--alpha", "0.2,0.4", "--steps", "2000",
                      "--out", sweep})
                  .status,
              0);
    // With exec the program takes the shell's place, so the status and the closed or full output
    // are the program's own.
    const std::string sim = "exec " + Quote(ORLIMAR_SIM_PATH);
    const std::string verify = sim + " verify " + Quote(sweep);
    const std::string run = sim + " run --seed 1 --steps 10";
    const std::string analyze =
        sim + " analyze " + Quote(sweep) + " --value max --slices 2 --seed 1";
    const std::string design = sim + " design lhs --k1 0:1 --n 5 --seed 1";
    const std::string err = " 2> " + Quote(folder.File("err.txt"));
    // Writing to /dev/full fails as on a full disk, and `>&-` starts the program with standard
    // output closed. Between them the cases cover a report, rows as a run makes them, tables, and
    // an explicit "--out -".
    const struct {
        std::string command;
        std::string reason;
    } cases[] = {
        {verify + " > /dev/full", "No space left on device"},
        {verify + " >&-", "Bad file descriptor"},
        {run + " > /dev/full", "No space left on device"},
        {analyze + " > /dev/full", "No space left on device"},
        {analyze + " >&-", "Bad file descriptor"},
        {analyze + " --out - > /dev/full", "No space left on device"},
        {design + " > /dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Status 1 and not 2: the arguments and inputs were good, and it is the delivery of the
        // result that failed.
        EXPECT_EQ(Shell(c.command + err), 1);
        // The whole text is compared, so the reason is given once and nothing else is printed. The
        // redirection empties err.txt for each command, so no earlier message is left in it.
        EXPECT_EQ(ReadFile(folder.File("err.txt")),
                  "orlimar-sim: cannot write '/dev/stdout': " + c.reason + "\n");
    }
}

// More worker threads than the address space has room for: status 2 and a message before any row.
TEST(CliProcess, WorkersThatCannotStartExitWith2BeforeAnyRow) {
    // The sanitizers reserve far more address space than the limit below allows, so the program
    // would fail before it reached its workers.
    if (UnderShadowMemory) {
        GTEST_SKIP() << "an address-space limit breaks the sanitizers' shadow memory";
    }
    ScratchFolder folder("no-room-for-workers");
    // The limit is in KiB, about 293 MiB, and holds for this shell and the program that replaces
    // it, not for the test. A thousand thread stacks do not fit at the usual sizes. The grid has
    // 41 * 30 = 1230 rows, so there is work for more than 1000 workers.
    const std::string command =
        "ulimit -v 300000 && exec '" + std::string(ORLIMAR_SIM_PATH) +
        "' sweep --k1 0.1:0.5:0.01 --seeds 1..30 --steps 10 --jobs 1000 > '" +
        folder.File("out.csv") + "' 2> '" + folder.File("err.txt") + "'";
    EXPECT_EQ(Shell(command), 2);
    const std::string err = ReadFile(folder.File("err.txt"));
    EXPECT_TRUE(StartsWith(err, "orlimar-sim: cannot start worker thread ")) << err;
    EXPECT_NE(err.find("; ask for fewer jobs\n"), std::string::npos) << err;
    const std::string out = ReadFile(folder.File("out.csv"));
    // The header may already be out, but nothing may follow its newline. An empty output passes
    // too, since npos equals 0 - 1 in size_t.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "rows were made: " << out.substr(0, 200);
}

// Help that was asked for is a result, so it is looked for on standard output and not among the
// error messages.
TEST(CliProcess, HelpAndVersionExitZero) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"run", "--help"},
                                                 {"sweep", "--help"},
                                                 {"design", "--help"}}) {
        const ProcessResult result = RunSim(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out.find("Usage"), std::string::npos) << result.out;
    }
    const ProcessResult version = RunSim({"--version"});
    EXPECT_EQ(version.status, 0);
    // The space belongs to the prefix: something has to follow the program's name.
    EXPECT_TRUE(StartsWith(version.out, "orlimar-sim ")) << version.out;
}

TEST(CliProcess, SeedsAndInitsRepeatByteForByte) {
    ScratchFolder folder("repeat");
    // Runs one command with a fixed length and returns its CSV, from the file if a name is given
    // and from standard output if not, so the two ways of writing can be compared directly.
    const auto run = [&](std::vector<std::string> args, const std::string& name,
                         const std::string& input = "") {
        args.insert(args.end(), {"--steps", "2500", "--every", "500", "--detail"});
        if (!name.empty()) {
            args.insert(args.end(), {"--out", folder.File(name)});
        }
        const ProcessResult result = RunSim(args, input);
        EXPECT_EQ(result.status, 0) << result.err;
        return name.empty() ? result.out : ReadFile(folder.File(name));
    };
    // The same seed is run to two files and to standard output. The neighbouring seed 12346 must
    // differ, or a program that ignored its seed would pass.
    const std::string first = run({"run", "--seed", "12345"}, "a.csv");
    EXPECT_EQ(run({"run", "--seed", "12345"}, "b.csv"), first);
    EXPECT_EQ(run({"run", "--seed", "12345"}, ""), first);
    EXPECT_NE(run({"run", "--seed", "12346"}, ""), first);

    // Without a seed the run tells which one it took; that seed repeats it.
    const ProcessResult clock = RunSim({"run", "--steps", "2500", "--every", "500", "--detail"});
    ASSERT_EQ(clock.status, 0);
    const std::string prefix = "orlimar-sim: seed ";
    ASSERT_TRUE(StartsWith(clock.err, prefix)) << clock.err;
    // The seed is the text between the prefix and the next space. It is passed back as text, so no
    // digit can be lost in a conversion.
    const std::string seed =
        clock.err.substr(prefix.size(), clock.err.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(run({"run", "--seed", seed}, ""), clock.out);

    std::ofstream(folder.File("shares.txt")) << TwentyFourShares();
    const std::string fromFile = run({"run", "--init", folder.File("shares.txt")}, "");
    // The same 24 shares through standard input must give the bytes that the file gave.
    EXPECT_EQ(run({"run", "--init", "-"}, "", TwentyFourShares()), fromFile);
    // The text after the header's newline is the row of step 0. It shows the shares as they were
    // given, 0.03 and 0.05 in turn, not rescaled although they add up to 0.96.
    EXPECT_TRUE(StartsWith(fromFile.substr(fromFile.find('\n') + 1), "0,0.03,0.05,0.03,"));
}

TEST(CliProcess, AFaultExitsWith3AfterWritingTheRowsBeforeIt) {
    ScratchFolder folder("fault");
    // The last row is that of the step before the fault: a fault in step 5 leaves row 4 as the
    // last, and one in step 1 leaves just the starting state, row 0.
    const struct {
        const char* option;
        const char* value;
        const char* message;
        const char* lastRow;
    } cases[] = {
        {"--growth", "-1",
         "orlimar-sim: step 1: Gleitkommadivision durch Null (floating-point division by zero)\n",
         "0,"},
        {"--alpha", "-400", "orlimar-sim: step 1: Gleitkommaüberlauf (floating-point overflow)\n",
         "0,"},
        {"--growth", "1e6", "orlimar-sim: step 5: Gleitkommaüberlauf (floating-point overflow)\n",
         "4,"},
    };
    for (const auto& c : cases) {
        // Drops the two dashes and joins option and value, as in "growth-1.csv" and
        // "growth1e6.csv", so each case has its own file.
        const std::string out = folder.File(std::string(c.option).substr(2) + c.value + ".csv");
        const ProcessResult result =
            RunSim({"run", "--seed", "1", c.option, c.value, "--every", "1", "--out", out});
        EXPECT_TRUE(result.exited && result.status == 3) << c.message;
        EXPECT_EQ(result.err, c.message);
        const std::string csv = ReadFile(out);
        // The search starts before the final newline, at size - 2, and so finds the one that ends
        // the row before; the last row begins right after it.
        const auto lastRow = csv.substr(csv.rfind('\n', csv.size() - 2) + 1);
        EXPECT_TRUE(StartsWith(lastRow, c.lastRow)) << lastRow;
    }
}

TEST(CliProcess, SweepBytesDoNotDependOnJobsAndShardsMergeToTheWhole) {
    ScratchFolder folder("sweep");
    // Half of the rows have growth -1, at which the fault test above sees a run exit with 3. In a
    // sweep such rows do not spoil the exit status, which is checked to be 0.
    const std::vector<std::string> grid{"sweep",   "--k1", "0.1:0.3:0.1", "--growth", "2,-1",
                                        "--seeds", "1..3", "--steps",     "200"};
    // The extra options come after the grid, so the calls differ in nothing but workers, shard and
    // file name.
    const auto sweep = [&](std::vector<std::string> extra, const std::string& name) {
        std::vector<std::string> args = grid;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--out", folder.File(name)});
        const ProcessResult result = RunSim(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");  // no progress line unless stderr is a terminal
        return ReadFile(folder.File(name));
    };
    const std::string whole = sweep({"--jobs", "1"}, "whole.csv");
    // 18 rows and the header. The count also shows that rows which end in a fault are still
    // written.
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 1 + 3 * 2 * 3);
    EXPECT_EQ(sweep({"--jobs", "2"}, "two.csv"), whole);
    EXPECT_EQ(sweep({}, "all-cores.csv"), whole);
    std::string merged;
    // 18 rows do not divide by 4, so the shards differ in size, and a row lost or doubled at a
    // border would show in the comparison.
    for (int k = 1; k <= 4; ++k) {
        const std::string part = sweep({"--shard", std::to_string(k) + "/4"}, "part.csv");
        // Each part carries the header, which is kept from the first and cut from the rest. The
        // plain joining works because shards are consecutive stretches of the sweep in its own
        // order.
        merged += k == 1 ? part : part.substr(part.find('\n') + 1);
    }
    EXPECT_EQ(merged, whole);
}

// The newline at the end of the text adds no empty line, so the size is the header plus the rows.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// `design` writes what `sweep --design` reads. A seed repeats a design; without one, the random
// methods report the clock seed they used so that it can be repeated.
TEST(CliProcess, DesignsRepeatAndFeedDesignSweeps) {
    ScratchFolder folder("design");
    const std::vector<std::string> ranges{"--k1",     "0.1:0.5", "--alpha", "0.2:0.4",
                                          "--growth", "1.5:2.5", "--n",     "4"};
    // Returns the CSV together with what went to standard error, so that one comparison of two
    // results covers both.
    const auto design = [&](const std::string& method, std::vector<std::string> extra,
                            const std::string& name) {
        std::vector<std::string> args{"design", method};
        args.insert(args.end(), ranges.begin(), ranges.end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--out", folder.File(name)});
        const ProcessResult result = RunSim(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return std::make_pair(ReadFile(folder.File(name)), result.err);
    };
    // --n counts different things. With three parameters, morris walks 4 paths of 3 + 1 points, 16
    // rows, while saltelli takes 2 * 3 + 2 = 8 points for each of its 4 base samples, 32 rows. The
    // other methods give one row per sample.
    const struct {
        std::string method;
        std::size_t rows;
    } methods[] = {{"lhs", 4}, {"random", 4}, {"sobol", 4}, {"morris", 4 * 4}, {"saltelli", 4 * 8}};
    for (const auto& m : methods) {
        const auto first = design(m.method, {"--seed", "9"}, m.method + ".csv");
        // The file again.csv is reused by the methods, while the first result keeps its own name:
        // lhs.csv feeds the sweep further down.
        EXPECT_EQ(first, design(m.method, {"--seed", "9"}, "again.csv")) << m.method;
        EXPECT_EQ(first.second, "");
        const auto lines = LinesOf(first.first);
        ASSERT_EQ(lines.size(), 1 + m.rows) << m.method;
        EXPECT_EQ(lines[0], "k1,alpha,growth");
    }

    const auto [clocked, report] = design("lhs", {}, "clock.csv");
    const std::string prefix = "orlimar-sim: seed ";
    ASSERT_TRUE(StartsWith(report, prefix)) << report;
    // Cuts the digits out of the message, from the end of the prefix to the next space, to pass
    // them back with --seed.
    const std::string seed =
        report.substr(prefix.size(), report.find(' ', prefix.size()) - prefix.size());
    EXPECT_EQ(report, prefix + seed + " (repeat with --seed " + seed + ")\n");
    // Just the CSV is compared: the clocked call printed its seed, and this one, having been given
    // it, prints nothing.
    EXPECT_EQ(design("lhs", {"--seed", seed}, "repeat.csv").first, clocked);

    // Unscrambled Sobol points start at the origin: every parameter at its lower bound.
    const auto sobol = design("sobol", {}, "plain.csv");
    // Without a seed the Sobol points involve no chance, so there is no clock seed to report,
    // unlike lhs above.
    EXPECT_EQ(sobol.second, "");
    EXPECT_EQ(LinesOf(sobol.first)[1], "0.1,0.2,1.5");

    const ProcessResult swept =
        RunSim({"sweep", "--design", folder.File("lhs.csv"), "--steps", "100", "--seeds", "1..2",
                "--jobs", "2", "--out", folder.File("sweep.csv")});
    ASSERT_EQ(swept.status, 0) << swept.err;
    const auto points = LinesOf(ReadFile(folder.File("lhs.csv")));
    const auto rows = LinesOf(ReadFile(folder.File("sweep.csv")));
    // Four design points with two seeds each, after the header.
    ASSERT_EQ(rows.size(), 1u + 4 * 2);
    EXPECT_TRUE(StartsWith(rows[0], "point,k1,k2,alpha,beta,growth,seed,status,")) << rows[0];
    for (std::size_t row = 1; row < rows.size(); ++row) {
        // Two rows belong to each point: rows 1 and 2 to point 1, rows 7 and 8 to point 4. As
        // points[0] is the design's header, the number also serves as the index of the point's
        // line.
        const std::size_t point = (row + 1) / 2;
        // The cells are taken as text and must reappear unchanged in the sweep's row, so a value
        // that was rounded or reformatted on the way would show.
        std::istringstream values(points[point]);
        std::string k1;
        std::string alpha;
        std::string growth;
        std::getline(values, k1, ',');
        std::getline(values, alpha, ',');
        std::getline(values, growth, ',');
        // The seeds run fastest: odd rows have seed 1 and even rows seed 2, even though two
        // workers share the rows.
        const std::string rowSeed = row % 2 == 1 ? "1" : "2";
        // k2 and beta are not in the design, so their columns hold the values 1 and 0.05 that
        // apply when the options are not given.
        EXPECT_TRUE(StartsWith(rows[row], std::to_string(point) + "," + k1 + ",1," + alpha +
                                              ",0.05," + growth + "," + rowSeed + ",ok,100,"))
            << rows[row];
    }
}

// Waits until the program has made its temporary output file, that is, has checked its input and
// taken over Ctrl-C and SIGTERM (which it does before creating any file).
void AwaitTemporaryFile(const ScratchFolder& folder) {
    // At most 1000 waits of 10 ms, about ten seconds. The folder must be empty when the process
    // starts, as any name in it ends the wait.
    for (int i = 0; i < 1000 && folder.Names().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // ASSERT returns from this function alone, which is why the function is void; the failure is
    // recorded and the caller carries on.
    ASSERT_FALSE(folder.Names().empty());
}

// A sweep keeps its finished rows when interrupted (see test_cli_resume.cpp); a run keeps nothing.
TEST(CliProcess, InterruptedRunExits130AndLeavesNoFile) {
    // Ten steps, then the exponent's: as many to turn its vector and to average as an int64_t
    // holds.
    const std::vector<std::string> longExponent{
        "run", "--seed", "1", "--steps", "10", "--lyapunov", "9223372036854775807"};
    // The lengths are far beyond what a test can wait for, so the signal arrives while the work is
    // under way. Both the steps and the exponent have to notice it, for each of the three signals.
    const struct {
        std::vector<std::string> args;
        int signal;
    } cases[] = {{{"run", "--seed", "1", "--steps", "9000000000000"}, SIGINT},
                 {{"run", "--seed", "1", "--steps", "9000000000000"}, SIGTERM},
                 // A closed terminal or ssh session.
                 {{"run", "--seed", "1", "--steps", "9000000000000"}, SIGHUP},
                 {longExponent, SIGINT},
                 {longExponent, SIGTERM},
                 {longExponent, SIGHUP}};
    for (const auto& c : cases) {
        ScratchFolder folder("interrupt");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", folder.File("out.csv")});
        SimProcess process(args);
        // Must come before the signal: one sent before the program has its handlers would kill it
        // outright, and `exited` would be false.
        AwaitTemporaryFile(folder);
        ::kill(process.Pid(), c.signal);
        const ProcessResult result = process.Wait();  // a run that ignored it would never end
        EXPECT_TRUE(result.exited) << "killed by signal " << result.status;
        // 130 for each of the signals, not 128 plus the signal's number, which for SIGTERM would
        // be 143.
        EXPECT_EQ(result.status, 130);
        EXPECT_EQ(result.err, "orlimar-sim: stopped\n");
        // The temporary file that the wait above saw has to be gone as well.
        EXPECT_TRUE(folder.Names().empty());
    }
}

// A scan stopped in a value's exponent keeps the values before it, none here, as any stopped scan.
TEST(CliProcess, AScanStoppedInItsExponentKeepsItsPartial) {
    ScratchFolder folder("interrupt-scan");
    const std::string out = folder.File("out.csv");
    // With one worker and an exponent that cannot finish, the first value of k1 is still being
    // worked on when the signal comes, so no row is complete.
    SimProcess process({"scan", "--k1", "0.1,0.2", "--steps", "10", "--lyapunov",
                        "9223372036854775807", "--jobs", "1", "--out", out});
    AwaitTemporaryFile(folder);
    ::kill(process.Pid(), SIGTERM);
    const ProcessResult result = process.Wait();  // a scan that ignored it would never end
    EXPECT_TRUE(result.exited) << "killed by signal " << result.status;
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err, "orlimar-sim: stopped; the rows done are kept in '" + out +
                              ".partial' (continue with --resume)\n");
    // The partial file and its checkpoint stay even without a finished row, so that --resume has
    // something to continue from. out.csv itself must not exist, as the scan did not finish.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"out.csv.partial", "out.csv.partial.json"}));
}

// An input that is a FIFO keeps the command waiting for its writer; a stop request meanwhile
// ends it as any stop does, whatever the signal.
TEST(CliProcess, AStopWhileAnInputFifoWaitsForItsWriterExits130) {
    // Each command ends with the option whose value is still to come; the FIFO's path is added as
    // that value.
    const std::vector<std::string> commands[] = {{"run", "--steps", "10", "--init"},
                                                 {"sweep", "--steps", "10", "--init"},
                                                 {"sweep", "--steps", "10", "--design"},
                                                 {"scan", "--k1", "0.1,0.2", "--init"}};
    for (const std::vector<std::string>& command : commands) {
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(command[0] + " signal " + std::to_string(signal));
            ScratchFolder folder("fifo-wait");
            const std::string fifo = folder.File("input");
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            std::vector<std::string> args = command;
            args.insert(args.end(), {fifo, "--out", folder.File("out.csv")});
            SimProcess process(args);
            // The FIFO takes a writer only once the command has opened it for reading, which it
            // does after taking over the stop signals. The writer stays, so that the command
            // goes on waiting for bytes.
            int writer = -1;
            for (int i = 0; i < 6000 && writer < 0; ++i) {
                // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it
                // open for reading, instead of blocking. Success therefore proves that the command
                // has reached its input. The tries go on for about a minute, 6000 times 10 ms.
                writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            ASSERT_GE(writer, 0) << "the command never opened its input";
            ::kill(process.Pid(), signal);
            // The wait comes before the close: closing the writer first would give the command an
            // end of file, and it could then fail on its input instead of stopping at the signal.
            const ProcessResult result = process.Wait();
            ::close(writer);
            EXPECT_TRUE(result.exited) << "killed by signal " << result.status;
            EXPECT_EQ(result.status, 130);
            EXPECT_EQ(result.err, "orlimar-sim: stopped\n");
            // The FIFO itself is all that remains, so neither out.csv nor a temporary file was
            // left behind.
            EXPECT_EQ(folder.Names(), std::vector<std::string>{"input"});
        }
    }
}

}  // namespace
}  // namespace orlimar::cli::testing

namespace orlimar::cli::testing {
namespace {

TEST(CliProcess, ChartWithoutTheExporterIsRefusedBeforeAnyFile) {
    ScratchFolder folder("no-exporter");
    const std::string lonely = folder.File("orlimar-sim");
    // The program is copied alone into an empty folder, so no exporter lies beside it; the
    // installed folder is the other place that the test rules out, by skipping.
    std::filesystem::copy_file(ORLIMAR_SIM_PATH, lonely);
    if (std::filesystem::exists(std::string(ORLIMAR_PLUGIN_DIR) + "/orlimar-chart-export.so")) {
        GTEST_SKIP() << "an installed chart exporter would be found";
    }
    // The last argument is the program to start, here the copy; the empty string before it is its
    // standard input.
    const ProcessResult result = SimProcess({"run", "--seed", "1", "--chart", folder.File("c.png"),
                                             "--out", folder.File("o.csv")},
                                            "", lonely)
                                     .Wait();
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(StartsWith(result.err, "orlimar-sim: --chart: the chart exporter cannot be loaded"))
        << result.err;
    // Neither the chart nor the CSV was begun, though the CSV by itself could have been written: a
    // missing exporter refuses the whole command.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"orlimar-sim"});
}

}  // namespace
}  // namespace orlimar::cli::testing

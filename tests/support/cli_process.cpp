/*
 * Starts a program as a child process with its standard streams tied to files in a scratch folder,
 * and reads the output files back once the child has ended. The SimProcess constructor makes the
 * folder and spawns, Wait reaps the child and builds the result, and the destructor waits if that
 * has not been done, then removes the folder. InterruptOnceKept puts a signal between start and
 * wait, timed by polling the partial output file.
 */
#include "tests/support/cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_folder.h"

extern char** environ;

namespace orlimar::cli::testing {

namespace {

std::string UniqueFolder(const std::string& name) {
    const std::string base = std::filesystem::temp_directory_path().string() + "/orlimar-cli-" +
                             std::to_string(::getpid()) + "-" + name;
    for (int i = 0;; ++i) {
        const std::string candidate = base + "-" + std::to_string(i);
        // create_directories returns false for a folder that already exists, so a taken number
        // moves on to the next and two callers never share a folder; other errors throw.
        if (std::filesystem::create_directories(candidate)) {
            return candidate;
        }
    }
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, which lets InterruptOnceKept poll before the
    // partial file exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ProcessResult InterruptOnceKept(const std::vector<std::string>& args, const std::string& out,
                                int signal, long rows, pid_t* pid) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--out", out});
    // Looked up before the child starts: an output left by an earlier run must not count as this
    // one finishing.
    const bool outThere = std::filesystem::exists(out);
    SimProcess process(all);
    if (pid != nullptr) {
        *pid = process.Pid();
    }
    // A loaded machine under the sanitizers can take well over half a minute for a first row;
    // waiting ends as soon as the rows are there, or the work has finished after all.
    for (int i = 0; i < 30000; ++i) {
        const std::string kept = ReadFile(out + ".partial");
        if (std::count(kept.begin(), kept.end(), '\n') > rows ||
            (!outThere && std::filesystem::exists(out))) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(process.Pid(), signal);
    // The child is reaped only here, so even if it ended early its id was still its own when the
    // signal was sent.
    return process.Wait();
}

ScratchFolder::ScratchFolder(const std::string& name) : path_(UniqueFolder(name)) {}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Names() const {
    return SortedNames(path_);
}

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& input,
                       const std::string& program)
    : folder_(UniqueFolder("process")) {
    std::ofstream(folder_ + "/in", std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (folder_ + "/in").c_str(), O_RDONLY,
                                     0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ + "/out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ + "/err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        // These point into argv's strings, so argv must not change from here until the spawn.
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        Wait();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

ProcessResult SimProcess::Wait() {
    ProcessResult result;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped, so the destructor does not wait a second time.
    pid_ = -1;
    result.exited = WIFEXITED(status);
    // Exit status 130 gives exited true and 130; death by SIGINT gives exited false and 2.
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    result.out = ReadFile(folder_ + "/out");
    result.err = ReadFile(folder_ + "/err");
    return result;
}

ProcessResult RunSim(const std::vector<std::string>& args, const std::string& input) {
    return SimProcess(args, input).Wait();
}

}  // namespace orlimar::cli::testing

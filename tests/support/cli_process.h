#pragma once
// Running the built orlimar-sim from tests: arguments in, exit status and both output streams out.
//
// Standard input comes from a string; standard output and error go to files in a scratch folder
// (no pipes, so a chatty child can never block). A child that dies from a signal is reported apart
// from one that exits, so "exit status 130" cannot be faked by an unhandled Ctrl-C.

#include <sys/types.h>

#include <string>
#include <vector>

namespace orlimar::cli::testing {

struct ProcessResult {
    bool exited = false;  // false: killed by a signal
    int status = -1;      // the exit status, or the signal number
    std::string out;
    std::string err;
};

class SimProcess {
  public:
    // Starts `program` (the built orlimar-sim unless given) with `args`.
    explicit SimProcess(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& program = ORLIMAR_SIM_PATH);
    ~SimProcess();

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    pid_t Pid() const { return pid_; }
    ProcessResult Wait();

  private:
    std::string folder_;
    pid_t pid_ = -1;
};

// Starts and waits.
ProcessResult RunSim(const std::vector<std::string>& args, const std::string& input = "");

// Starts `args` with "--out `out`" added and sends it `signal` once its partial file holds more
// than `rows` lines (or after five minutes, or once `out` appears), then waits for it. `pid`, when
// given, receives the process's id. Callers name their jobs: with as many workers as a large
// machine has, the work could end before the signal arrives.
ProcessResult InterruptOnceKept(const std::vector<std::string>& args, const std::string& out,
                                int signal, long rows, pid_t* pid = nullptr);

// A fresh empty folder under the test temp folder, removed again by the destructor.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> Names() const;  // sorted

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);

}  // namespace orlimar::cli::testing

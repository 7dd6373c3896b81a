#pragma once
// How a command ends: stopped, with its stop said and nothing put in place, or done, with every
// output it writes through CommandOutput put in place together.
//
// A stopped command says so through its host in one line: "stopped", or, for a CSV written
// resumably, where the rows done are kept and that --resume goes on from them (the partial file
// stays for that). It then ends with InterruptedStatus.

#include <functional>

#include "commands/command_host.h"
#include "files/command_output.h"

namespace orlimar {

// Says the stop through `host` and gives InterruptedStatus.
int ReportStop(const CommandOutput& output, CommandHost& host);

// The end of a command whose work `complete`d or was stopped: when it completed, `finish` (what
// is made of the finished work before it is put in place -- a picture, a boundaries file; false
// when it was stopped itself; may be empty) and then every output put in place, ExitOk; otherwise
// ReportStop.
int StopOrCommit(bool complete, CommandOutput& output, CommandHost& host,
                 const std::function<bool()>& finish = {});

}  // namespace orlimar

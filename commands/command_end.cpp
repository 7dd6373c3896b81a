/*
 * Ends a command by committing its outputs or by noting the stop and returning InterruptedStatus.
 */
#include "commands/command_end.h"

#include "commands/exit_status.h"

namespace orlimar {

int ReportStop(const CommandOutput& output, CommandHost& host) {
    host.Note(output.StoppedNote());
    return InterruptedStatus;
}

int StopOrCommit(bool complete, CommandOutput& output, CommandHost& host,
                 const std::function<bool()>& finish) {
    // finish runs only after completed work; if it throws, nothing is committed.
    if (!complete || (finish && !finish())) {
        return ReportStop(output, host);
    }
    output.Commit();
    return ExitOk;
}

}  // namespace orlimar

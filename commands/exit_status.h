#pragma once
// The exit statuses of orlimar-sim, every one of them; a command's result carries one.

namespace orlimar {

inline constexpr int ExitOk = 0;
inline constexpr int ExitWriteFailed = 1;      // an output could not be written; verify: a mismatch
inline constexpr int ExitUsage = 2;            // bad usage or input
inline constexpr int ExitFault = 3;            // a floating-point fault in `run`
inline constexpr int InterruptedStatus = 130;  // stopped by Ctrl-C, SIGTERM or SIGHUP

}  // namespace orlimar

// The restart that TOLVERIN_RESTART_COMMAND stands for.
#pragma once
#include <string>

enum class RestartOutcome {
  restarted,  // the command exited with status 0
  refused,    // it could not run, or exited otherwise
  timed_out,  // it ran past its time limit and was stopped: refused too
  stopped,    // a stop signal came while it ran: it was stopped, and so is the run
};

// Runs the command with /bin/sh -c in a process group of its own, its input from /dev/null and
// its output on our standard error, and waits for it: at most time_limit_s seconds, and only
// until stop_fd (-1 for none) becomes readable. A command that is not waited for to its end is
// stopped with everything it started: SIGTERM to its group, SIGKILL a second later.
// A refused outcome says why in *refused: "exited with status 3", say.
RestartOutcome RunRestartCommand(const std::string& command, unsigned time_limit_s, int stop_fd,
                                 std::string* refused);

// The restart that TOLVERIN_RESTART_COMMAND stands for.
#pragma once
#include <string>

// Runs the command with /bin/sh -c, its input from /dev/null and its output on our standard
// error, and waits for it; true when it exited with status 0.
bool RunRestartCommand(const std::string& command);

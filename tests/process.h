// Runs a program as a whole process, with its own TOLVERIN_ settings, no standard input, no
// controlling terminal and no display.
#pragma once
#include <map>
#include <string>
#include <vector>

struct RunResult {
  int exit_code;  // -1 when the process did not exit by itself
  std::string out;
  std::string err;
};

// The settings replace every TOLVERIN_ variable of the test's own environment, and
// TOLVERIN_QUIET is 1 unless they set it; the arguments follow the program's name.
RunResult RunProcess(const std::string& binary, const std::map<std::string, std::string>& settings,
                     const std::vector<std::string>& arguments = {});

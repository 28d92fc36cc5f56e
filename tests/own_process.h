// What a test asks of its own process: the children it has started, and PATH for a scope.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Processes this one started that have not been waited for, zombies too.
inline std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  for (const std::filesystem::directory_entry& process :
       std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(process.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    // After "(comm) ": the state, then the parent's id.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) children.push_back(std::stoi(process.path().filename().string()));
  }
  return children;
}

// PATH for the span of a scope.
class PathSetting {
 public:
  explicit PathSetting(const std::string& path) : saved_(std::getenv("PATH")) {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathSetting() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// Times whole processes side by side: every round runs each case of the plan once, after its
// untimed preparation; then the medians of wall, user and system time and of peak resident
// memory are printed.
//
//   timer ROUNDS PLAN     PLAN: one case a line, "label<TAB>preparation<TAB>command"
//
// The preparation runs through /bin/sh; the command is split at spaces and started directly,
// its leading NAME=value words going into its environment, so that no shell start is timed.
// Output: one line a case, "label wall_ms user_ms system_ms peak_kib", each a median.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double wall_ms;
  double user_ms;
  double system_ms;
  long peak_kib;
};

struct Case {
  std::string label;
  std::string preparation;
  std::vector<std::string> environment;  // NAME=value words added to ours
  std::vector<std::string> arguments;
  std::vector<Sample> samples;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "timer: %s\n", why.c_str());
  std::exit(1);
}

// NAME=value, NAME being a shell variable's name.
bool IsAssignment(const std::string& word) {
  const size_t equals = word.find('=');
  if (equals == 0 || equals == std::string::npos) return false;
  if (std::isdigit(static_cast<unsigned char>(word[0]))) return false;
  return std::all_of(word.begin(), word.begin() + equals, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

Case ParseCase(const std::string& line) {
  const size_t first = line.find('\t');
  const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
  if (second == std::string::npos) Fail("a plan line needs three fields: " + line);
  Case c;
  c.label = line.substr(0, first);
  c.preparation = line.substr(first + 1, second - first - 1);
  std::istringstream words(line.substr(second + 1));
  for (std::string word; words >> word;) {
    const bool assignment = c.arguments.empty() && IsAssignment(word);
    (assignment ? c.environment : c.arguments).push_back(word);
  }
  if (c.arguments.empty()) Fail("no command for " + c.label);
  return c;
}

std::vector<Case> ReadPlan(const char* path) {
  std::ifstream plan(path);
  if (!plan) Fail(std::string("cannot read ") + path);
  std::vector<Case> cases;
  for (std::string line; std::getline(plan, line);) {
    if (!line.empty()) cases.push_back(ParseCase(line));
  }
  return cases;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

double Millis(const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; }

void Prepare(const Case& c) {
  if (std::system(c.preparation.c_str()) != 0) Fail("preparation failed for " + c.label);
}

// One timed run; wait4 gives this child's own peak, unlike RUSAGE_CHILDREN's running maximum.
void RunOnce(Case& c) {
  std::vector<std::string> environment = c.environment;
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp = Pointers(environment);
  std::vector<char*> argv = Pointers(c.arguments);
  const auto start = std::chrono::steady_clock::now();
  // fork, not posix_spawn: exec counts the memory of the process it replaces into the peak,
  // and a forked child has only our few private pages, where a spawned one shares all of ours
  const pid_t child = fork();
  if (child < 0) Fail("cannot fork");
  if (child == 0) {
    execvpe(argv[0], argv.data(), envp.data());
    std::_Exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) Fail("lost the child of " + c.label);
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(c.label + " did not exit with 0");
  c.samples.push_back({std::chrono::duration<double, std::milli>(stop - start).count(),
                       Millis(usage.ru_utime), Millis(usage.ru_stime), usage.ru_maxrss});
}

// The median of one field of the samples; the upper one of an even count.
template <typename T>
T Median(const std::vector<Sample>& samples, T Sample::*field) {
  std::vector<T> values;
  for (const Sample& sample : samples) values.push_back(sample.*field);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: timer ROUNDS PLAN");
  const int rounds = std::atoi(argv[1]);
  if (rounds < 1) Fail("ROUNDS must be 1 or more");
  std::vector<Case> cases = ReadPlan(argv[2]);
  // round 0 warms the caches and is not kept
  for (int round = 0; round <= rounds; ++round) {
    for (Case& c : cases) {
      Prepare(c);
      RunOnce(c);
      if (round == 0) c.samples.clear();
    }
  }
  for (const Case& c : cases)
    std::printf("%s %.3f %.1f %.1f %ld\n", c.label.c_str(), Median(c.samples, &Sample::wall_ms),
                Median(c.samples, &Sample::user_ms), Median(c.samples, &Sample::system_ms),
                Median(c.samples, &Sample::peak_kib));
}

#include "host/linux/restart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "host/posix/retried_calls.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds LOOK_EVERY{10};    // how often the child is looked at while it runs
constexpr milliseconds TERM_GRACE{1000};  // after SIGTERM, before SIGKILL

// Keeps the command away from our standard input and standard output, which the program
// never uses; its own process group, so that it and all it starts can be stopped together; and
// the signals we ignore at their defaults again.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

enum class Wait { ended, timed_out, stopped };

// Waits for the child until the deadline, or until stop_fd is readable; its status in *status
// once it has ended.
Wait WaitFor(pid_t child, Clock::time_point deadline, int stop_fd, int* status) {
  for (;;) {
    const pid_t got = waitpid(child, status, WNOHANG);
    if (got == child) return Wait::ended;
    if (got < 0 && errno != EINTR) {
      *status = -1;  // not ours to wait for: counts as failed
      return Wait::ended;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Wait::timed_out;
    pollfd stop{stop_fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
    if (poll(&stop, 1, static_cast<int>(std::min(left, LOOK_EVERY).count())) > 0) {
      return Wait::stopped;
    }
  }
}

// Stops the command's whole group: SIGTERM, then SIGKILL once the grace is over, so that nothing
// it started outlives the run.
void StopGroup(pid_t child) {
  kill(-child, SIGTERM);
  int status;
  WaitFor(child, Clock::now() + TERM_GRACE, -1, &status);
  kill(-child, SIGKILL);
  RetriedOnSignal([&] { return waitpid(child, &status, 0); });
}

}  // namespace

RestartOutcome RunRestartCommand(const std::string& command, unsigned time_limit_s, int stop_fd,
                                 std::string* refused) {
  const SpawnSetup setup;
  char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                        const_cast<char*>(command.c_str()), nullptr};
  pid_t child;
  if (const int error =
          posix_spawn(&child, "/bin/sh", setup.actions(), setup.attributes(), argv, environ)) {
    *refused = std::string("cannot run /bin/sh: ") + std::strerror(error);
    return RestartOutcome::refused;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(time_limit_s);
  int status;
  const Wait wait = WaitFor(child, deadline, stop_fd, &status);
  if (wait == Wait::ended) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return RestartOutcome::restarted;
    *refused = WIFEXITED(status)     ? "exited with status " + std::to_string(WEXITSTATUS(status))
               : WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                     : std::string("could not be waited for");
    return RestartOutcome::refused;
  }
  StopGroup(child);
  return wait == Wait::stopped ? RestartOutcome::stopped : RestartOutcome::timed_out;
}

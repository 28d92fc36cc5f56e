/*
 * Spawns a program with its output and error streams on two pipes, gathers both as text, and reaps
 * the child for its exit code. The environment is built first, then the child is spawned, the
 * pipes are emptied and the child is waited for. Waiting before emptying could hang, since a child
 * that fills a pipe stops until someone reads it.
 */
#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> Environment(const std::map<std::string, std::string>& settings) {
  std::vector<std::string> env;
  // neither a display nor (through setsid) a terminal: a box can only be scripted
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TOLVERIN_", 9) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0 &&
        std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
      env.emplace_back(*e);
  for (const auto& [name, value] : settings) env.push_back(name + "=" + value);
  // Standard error holds what a run says went wrong: a scripted box's line only where a test
  // asks for it, by setting TOLVERIN_QUIET itself.
  if (!settings.contains("TOLVERIN_QUIET")) env.push_back("TOLVERIN_QUIET=1");
  return env;
}

// Reads both pipes to their ends, so that neither child stream can block.
void Drain(int out_fd, int err_fd, RunResult& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hangup sets revents without POLLIN, so any event leads to a read, which then returns 0
      // and retires the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips a negative descriptor and zeroes its revents, so the other pipe can go on
        // alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

RunResult RunProcess(const std::string& binary, const std::map<std::string, std::string>& settings,
                     const std::vector<std::string>& arguments) {
  int out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made on 1 and 2 lose
  // the flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> env = Environment(settings);
  // These pointers lead into the strings of env, which must neither change nor go away before
  // posix_spawn returns.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {binary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int spawned =
      posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, the reads in Drain never meet end of file.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + binary);

  // The -1 stays when a signal ends the child.
  RunResult result{-1, "", ""};
  Drain(out[0], err[0], result);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

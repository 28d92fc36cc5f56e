#include "host/image/qemu_image.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>

#include "host/image/disk_format.h"
#include "host/json_text.h"

namespace {

constexpr const char* INFO_TOOL = "qemu-img";
constexpr int FIRST_INHERITED_FD = 10;
constexpr int INFO_TIME_LIMIT_S = 20;       // it reads a header or two: far less than this
constexpr size_t LONGEST_INFO = 1 << 20;    // a hostile image may list many extents

std::string FileOf(int inherited) { return "/dev/fd/" + std::to_string(inherited); }

// What qemu-img wrote on standard error: its first line, the tool's name and the image name
// left out.
std::string Said(int fd, const std::string& image_name) {
  std::string text(512, '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  text = text.substr(0, text.find('\n'));
  for (const std::string& lead : {std::string(INFO_TOOL) + ": ", image_name + ": "}) {
    if (text.starts_with(lead)) text.erase(0, lead.size());
  }
  return text;
}

// The standard output of qemu-img info run on the image name, or nothing and why in *why.
bool RunInfo(const std::string& image_name, std::string* out, std::string* why) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *why = "cannot be examined: no pipe for qemu-img";
    return false;
  }
  const int errors = memfd_create("qemu-img-stderr", MFD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  // --force-share: the check takes no lock of its own; who holds the image is asked apart.
  const char* argv[] = {INFO_TOOL, "info", "--force-share", "--output=json", "--",
                        image_name.c_str(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, INFO_TOOL, &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    if (errors >= 0) close(errors);
    *why = "needs qemu-img to be examined: install qemu-utils";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(INFO_TIME_LIMIT_S);
  bool timed_out = false;
  for (char chunk[4096];;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{pipe_fds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || out->size() > LONGEST_INFO) {
      timed_out = true;
      break;
    }
    const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(chunk, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string said = errors >= 0 ? Said(errors, image_name) : "";
  if (errors >= 0) close(errors);
  if (timed_out) {
    *why = "cannot be examined: qemu-img info did not finish within " +
           std::to_string(INFO_TIME_LIMIT_S) + " seconds";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "qemu-img cannot read: " + (said.empty() ? std::string("it failed") : said);
    return false;
  }
  return true;
}

std::string Named(const nlohmann::json& value) {
  return value.is_string() ? JsonQuoted(value.get<std::string>()) : "a file it does not name";
}

}  // namespace

int InheritedCopy(int fd) { return fcntl(fd, F_DUPFD, FIRST_INHERITED_FD); }

std::string QemuImageName(const std::string& qemu_format, int inherited) {
  // backing null: even a backing file that the check missed is never opened.
  return "json:{\"driver\":\"" + qemu_format +
         "\",\"backing\":null,\"file\":{\"driver\":\"file\",\"filename\":\"" + FileOf(inherited) +
         "\"}}";
}

std::string QemuReferences(int fd, const std::string& qemu_format) {
  const int inherited = InheritedCopy(fd);
  if (inherited < 0) return "cannot be examined: no descriptor for qemu-img";
  std::string out, why;
  const bool ran = RunInfo(QemuImageName(qemu_format, inherited), &out, &why);
  close(inherited);
  if (!ran) return why;
  const nlohmann::json info = nlohmann::json::parse(out, nullptr, false);
  if (info.is_discarded() || !info.is_object()) {
    return "cannot be examined: qemu-img said nothing readable";
  }
  if (info.contains("backing-filename")) {
    return RefersToAnother("backing file", Named(info["backing-filename"]));
  }
  const nlohmann::json::json_pointer data("/format-specific/data");
  if (!info.contains(data) || !info[data].is_object()) return "";
  const nlohmann::json& specific = info[data];
  if (specific.contains("data-file")) {
    return RefersToAnother("external data file", Named(specific["data-file"]));
  }
  if (specific.contains("extents") && specific["extents"].is_array()) {
    for (const nlohmann::json& extent : specific["extents"]) {
      const nlohmann::json name = extent.is_object() && extent.contains("filename")
                                      ? extent["filename"]
                                      : nlohmann::json();
      if (name != FileOf(inherited)) return RefersToAnother("extent", Named(name));
    }
  }
  return "";
}

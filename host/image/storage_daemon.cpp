#include "host/image/storage_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "host/image/disk_format.h"
#include "host/image/qemu_image.h"
#include "host/json_text.h"
#include "host/posix/stop_signals.h"

namespace {

constexpr const char* DAEMON = "qemu-storage-daemon";
constexpr const char* MISSING =
    "needs qemu-storage-daemon to be examined and served: install qemu-system-common";
// Where the daemon finds what it inherits.
constexpr int MONITOR_FD = 3, NBD_FD = 4, IMAGE_FD = 5;
constexpr int FIRST_HIGH_FD = 10;          // above them, so that placing one clobbers no other
constexpr size_t LONGEST_REPLY = 1 << 20;  // a hostile image may list many extents
constexpr int END_TIME_LIMIT_S = 20;       // it writes back a few tables at most
constexpr int STOPPED_END_MS = 500;        // after a stop signal: time to write them, no more
constexpr int DYING_MS = 200;              // its connections close a moment before it has ended

// The program as execvp would find it on PATH, looked up without trying to run each entry's;
// empty when no entry holds it.
std::string ProgramPath(const char* program) {
  const char* setting = std::getenv("PATH");
  std::string_view entries = setting != nullptr ? setting : "/bin:/usr/bin";
  for (;;) {
    const size_t end = entries.find(':');
    const std::string_view entry = entries.substr(0, end);
    const std::string candidate = std::string(entry.empty() ? "." : entry) + "/" + program;
    struct stat status;
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string_view::npos) return "";
    entries.remove_prefix(end + 1);
  }
}

// A listening socket, and a socket connected to it, the connection waiting to be accepted: the
// name they met by is gone before this returns, from a folder only this user could enter.
bool ListeningPair(int* listening, int* connected) {
  const char* folder_setting = std::getenv("TMPDIR");
  std::string folder =
      std::string(folder_setting && *folder_setting ? folder_setting : "/tmp") + "/tolverin-XXXXXX";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (folder.size() + 5 >= sizeof address.sun_path) folder = "/tmp/tolverin-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return false;
  const std::string name = folder + "/nbd";
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  *listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *connected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto* at = reinterpret_cast<const sockaddr*>(&address);
  const bool ok = *listening >= 0 && *connected >= 0 && bind(*listening, at, sizeof address) == 0 &&
                  listen(*listening, 1) == 0 && connect(*connected, at, sizeof address) == 0;
  unlink(name.c_str());
  rmdir(folder.c_str());
  if (!ok) {
    if (*listening >= 0) close(*listening);
    if (*connected >= 0) close(*connected);
  }
  return ok;
}

// What the daemon wrote on standard error: its first line, its name and the option that failed
// left out, each byte beyond printable ASCII a question mark.
std::string FirstLine(int fd) {
  std::string text(1024, '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  text = text.substr(0, text.find('\n'));
  if (text.starts_with(std::string(DAEMON) + ": ")) text.erase(0, std::strlen(DAEMON) + 2);
  // "--blockdev {...}: why": the options are the task's own, the why is QEMU's.
  if (text.starts_with("--") && text.find("}: ") != std::string::npos) {
    text.erase(0, text.find("}: ") + 3);
  }
  // QEMU quotes what an image holds in some (a feature's name, say).
  return PrintableAscii(text);
}

// The daemon's process, its descriptors put in place. It is told to end when the thread that
// started it does, so that a task killed meanwhile leaves no server behind, and is a process
// group of its own, so that a Ctrl-C or a hangup of the terminal reaches the task alone, which
// then ends the daemon in turn. vfork: the child only makes system calls until it runs the
// daemon, and nothing of the task is copied for it.
pid_t Spawn(const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp,
            const int (&placed)[3], int said) {
  const pid_t parent = getpid();
  const pid_t child = vfork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent || setpgid(0, 0) != 0) _exit(127);
  const int none = open("/dev/null", O_RDWR);
  if (none < 0 || dup2(none, STDIN_FILENO) < 0 || dup2(none, STDOUT_FILENO) < 0 ||
      (said >= 0 && dup2(said, STDERR_FILENO) < 0)) {
    _exit(127);
  }
  for (int i = 0; i < 3; ++i) {
    if (dup2(placed[i], MONITOR_FD + i) < 0) _exit(127);
  }
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The process sent the signal and waited for; one that has not ended within the time limit,
// cut short by a stop signal, is killed, so that none is left behind. SIGCONT too: a stopped
// process takes the signal only once it goes on.
void End(pid_t pid, int signal) {
  using Clock = std::chrono::steady_clock;
  kill(pid, signal);
  if (signal != SIGKILL) kill(pid, SIGCONT);
  const int ended = PidFd(pid);
  if (ended >= 0) {
    Clock::time_point limit = Clock::now() + std::chrono::seconds(END_TIME_LIMIT_S);
    bool stopping = false;
    for (;;) {
      if (!stopping && stop_signal_pending != 0) {
        stopping = true;
        limit = std::min(limit, Clock::now() + std::chrono::milliseconds(STOPPED_END_MS));
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now());
      pollfd waits[2] = {{ended, POLLIN, 0}, {stopping ? -1 : StopWakeFd(), POLLIN, 0}};
      const int ready = poll(waits, 2, static_cast<int>(std::max<int64_t>(left.count(), 0)));
      if (ready < 0 && errno == EINTR) continue;
      if (waits[0].revents != 0) break;
      if (ready < 0 || Clock::now() >= limit) {
        kill(pid, SIGKILL);
        break;
      }
    }
    close(ended);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The task's environment for the daemon, with malloc told to keep the buffers of large requests
// on its heap: by default each one of 128 KiB or more is mapped and unmapped anew, and its
// pages faulted in again, the most of the daemon's own time when a large file moves through it.
std::vector<std::string> DaemonEnvironment() {
  constexpr std::string_view NAME = "GLIBC_TUNABLES=";
  std::string tunables =
      "glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=67108864";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting = *entry;
    // The user's own come first; for a tunable named twice the last one counts.
    if (setting.starts_with(NAME)) {
      tunables = std::string(setting.substr(NAME.size())) + ":" + tunables;
    } else {
      environment.emplace_back(setting);
    }
  }
  environment.push_back(std::string(NAME) + tunables);
  return environment;
}

bool SendLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::unique_ptr<StorageDaemon> StorageDaemon::Start(int image_fd, const std::string& qemu_format,
                                                    std::string* why) {
  const std::string program = ProgramPath(DAEMON);
  if (program.empty()) {
    *why = MISSING;
    return nullptr;
  }
  std::unique_ptr<StorageDaemon> daemon(new StorageDaemon());
  daemon->format_ = qemu_format;
  int monitor[2] = {-1, -1}, listening = -1;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, monitor) != 0) {
    *why = "cannot be served: no socket for qemu-storage-daemon";
    return nullptr;
  }
  daemon->monitor_ = monitor[0];
  if (!ListeningPair(&listening, &daemon->nbd_)) {
    close(monitor[1]);
    *why = "cannot be served: no socket for its NBD server";
    return nullptr;
  }
  const int placed[3] = {fcntl(monitor[1], F_DUPFD_CLOEXEC, FIRST_HIGH_FD),
                         fcntl(listening, F_DUPFD_CLOEXEC, FIRST_HIGH_FD),
                         fcntl(image_fd, F_DUPFD_CLOEXEC, FIRST_HIGH_FD)};
  close(monitor[1]);
  close(listening);
  daemon->said_ = memfd_create("qemu-storage-daemon-stderr", MFD_CLOEXEC);
  std::string chardev = "socket,id=m,fd=" + std::to_string(MONITOR_FD);
  std::string server = "addr.type=fd,addr.str=" + std::to_string(NBD_FD);
  std::string node = QemuNodeOptions(qemu_format, IMAGE_FD).dump();
  std::vector<char*> argv = {const_cast<char*>(DAEMON),
                             const_cast<char*>("--chardev"),
                             chardev.data(),
                             const_cast<char*>("--monitor"),
                             const_cast<char*>("chardev=m"),
                             const_cast<char*>("--nbd-server"),
                             server.data(),
                             const_cast<char*>("--blockdev"),
                             node.data(),
                             nullptr};
  std::vector<std::string> environment = DaemonEnvironment();
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  const bool all_placed =
      std::all_of(std::begin(placed), std::end(placed), [](int fd) { return fd >= 0; });
  if (all_placed) daemon->pid_ = Spawn(program, argv, envp, placed, daemon->said_);
  for (const int fd : placed) {
    if (fd >= 0) close(fd);
  }
  if (daemon->pid_ < 0) {
    *why = "cannot be served: qemu-storage-daemon cannot be started";
    return nullptr;
  }
  // The monitor reads these once it runs: no round trip waits for its start.
  SendLine(daemon->monitor_, R"({"execute":"qmp_capabilities"})");
  SendLine(daemon->monitor_, R"({"execute":"query-named-block-nodes"})");
  return daemon;
}

StorageDaemon::~StorageDaemon() {
  // SIGTERM: it closes the node as a quit would, writing back what it holds, and ends.
  if (pid_ > 0) End(pid_, SIGTERM);
  for (const int fd : {monitor_, nbd_, said_}) {
    if (fd >= 0) close(fd);
  }
}

std::string StorageDaemon::Failed(const std::string& doing) {
  // The daemon ended or went silent; what it said on the way is the reason.
  if (pid_ > 0) End(pid_, SIGKILL);
  pid_ = -1;
  const std::string said = said_ >= 0 ? FirstLine(said_) : "";
  return said.empty() ? doing : "QEMU cannot open: " + said;
}

bool StorageDaemon::Reply(nlohmann::json* reply, std::string* why) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(SERVER_TIME_LIMIT_S);
  for (;;) {
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      *reply = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      if (reply->is_object() && !reply->contains("event")) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{monitor_, POLLIN, 0};
    const int polled =
        PollUnlessStopped(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) {
      // The run ends for the signal; the daemon is ended as the task goes.
      *why = "cannot be examined: a stop signal came first";
      return false;
    }
    if (polled == 0 || pending_.size() > LONGEST_REPLY) {
      *why = Failed("cannot be examined: qemu-storage-daemon did not answer within " +
                    std::to_string(SERVER_TIME_LIMIT_S) + " seconds");
      return false;
    }
    char chunk[8192];
    const ssize_t n = polled < 0 ? -1 : read(monitor_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = Failed("cannot be served: qemu-storage-daemon ended before it answered");
      return false;
    }
    pending_.append(chunk, static_cast<size_t>(n));
  }
}

std::string StorageDaemon::References() {
  nlohmann::json greeting, ready, nodes;
  std::string why;
  if (!Reply(&greeting, &why) || !Reply(&ready, &why) || !Reply(&nodes, &why)) return why;
  if (!nodes.contains("return") || !nodes["return"].is_array()) {
    return "cannot be examined: qemu-storage-daemon said nothing readable";
  }
  // The image's own node, over the file node of the inherited descriptor, and nothing else:
  // any other node is a file the image brought in.
  const std::string own_file = "/dev/fd/" + std::to_string(IMAGE_FD);
  const nlohmann::json* own = nullptr;
  for (const nlohmann::json& node : nodes["return"]) {
    if (node.is_object() && node.value("node-name", "") == "d") own = &node;
  }
  if (own == nullptr || !own->contains("image")) {
    return "cannot be examined: qemu-storage-daemon said nothing readable";
  }
  if (std::string refers = QemuReferences((*own)["image"], own_file); !refers.empty()) {
    return refers;
  }
  for (const nlohmann::json& node : nodes["return"]) {
    const std::string name = node.is_object() ? node.value("node-name", "") : "";
    const nlohmann::json file = node.is_object() ? node.value("file", nlohmann::json()) : nullptr;
    if (name == "d" || (name == "f" && file == own_file)) continue;
    return RefersToAnother("file opened with it", file.is_string()
                                                      ? QuotedImageText(file.get<std::string>())
                                                      : "a file it does not name");
  }
  return "";
}

int StorageDaemon::Serve(std::string* why, bool writable) {
  // The node writable, then served writable; an export of a node left read-only is refused by
  // the daemon itself. A refusal is QEMU's own, say a lock another program holds.
  const std::string commands[] = {
      writable ? R"({"execute":"blockdev-reopen","arguments":{"options":[)" +
                     QemuReopenOptions(format_).dump() + "]}}"
               : std::string(),
      std::string(R"({"execute":"block-export-add","arguments":{"type":"nbd","id":"e",)"
                  R"("node-name":"d","writable":)") +
          (writable ? "true" : "false") + R"(,"name":""}})"};
  for (const std::string& command : commands) {
    if (command.empty()) continue;
    nlohmann::json reply;
    if (!SendLine(monitor_, command)) {
      *why = Failed("cannot be served: qemu-storage-daemon ended");
      return -1;
    }
    if (!Reply(&reply, why)) return -1;
    if (!reply.contains("return")) {
      const nlohmann::json::json_pointer said("/error/desc");
      *why = "QEMU cannot serve: " + (reply.contains(said) && reply[said].is_string()
                                          ? reply[said].get<std::string>()
                                          : std::string("it refused"));
      return -1;
    }
  }
  const int connected = nbd_;
  nbd_ = -1;
  return connected;
}

std::string StorageDaemon::HowItEnded() {
  if (pid_ <= 0) return "";
  // Its socket closes as it goes, a moment before it has ended: that moment is waited for.
  if (const int ended = PidFd(pid_); ended >= 0) {
    pollfd gone{ended, POLLIN, 0};
    while (poll(&gone, 1, DYING_MS) < 0 && errno == EINTR) {
    }
    close(ended);
  }
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid_) {
    return "";
  }
  if (info.si_code == CLD_EXITED) return "it ended with status " + std::to_string(info.si_status);
  return "it was killed by signal " + std::to_string(info.si_status) + " (" +
         strsignal(info.si_status) + ")";
}

// A server that stops answering, at the start or in the middle of a run: a stop signal ends the
// run within a second or so, as stopped; without one the start's time limit refuses it, naming
// the server; a daemon that dies mid-run is said to have gone; no daemon is left behind. And
// what a switch over an NBD export asks of it: every write synced, with FUA or without.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/image/fat_drive.h"
#include "host/image/open_image.h"
#include "host/linux/linux_host.h"
#include "switch/program.h"
#include "tests/host_fixture.h"
#include "tests/image_disk.h"
#include "tests/image_switch.h"
#include "tests/own_process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null").c_str()) == 0;
}

// A TCP server on the loopback that accepts every connection and never says a word, or hangs
// up on it at once.
class SilentServer {
 public:
  explicit SilentServer(bool hang_up = false) {
    listening_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* at = reinterpret_cast<sockaddr*>(&address);
    if (bind(listening_, at, sizeof address) != 0 || listen(listening_, 8) != 0 ||
        getsockname(listening_, at, &length) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
    port_ = ntohs(address.sin_port);
    accepting_ = std::thread([this, hang_up] {
      for (int fd; (fd = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        if (hang_up) {
          close(fd);
        } else {
          held_.push_back(fd);
        }
      }
    });
  }
  ~SilentServer() {
    shutdown(listening_, SHUT_RDWR);  // accept returns
    accepting_.join();
    for (const int fd : held_) close(fd);
    close(listening_);
  }
  std::string Uri() const { return "nbd://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int listening_ = -1, port_ = 0;
  std::vector<int> held_;
  std::thread accepting_;
};

// A qemu-storage-daemon that stops itself (SIGSTOP) before it has run, first on PATH; the
// process's id in a file beside it.
struct StoppingDaemon {
  explicit StoppingDaemon(const fs::path& folder) : pid_file(folder / "daemon.pid") {
    const CommandResult real = Command({"sh", "-c", "command -v qemu-storage-daemon"});
    fs::create_directory(folder / "stopping");
    std::ofstream(folder / "stopping" / "qemu-storage-daemon")
        << "#!/bin/sh\necho $$ >'" << pid_file.string() << "'\nkill -STOP $$\nexec "
        << real.out.substr(0, real.out.find('\n')) << " \"$@\"\n";
    fs::permissions(folder / "stopping" / "qemu-storage-daemon", fs::perms::owner_all);
    path = (folder / "stopping").string() + ":" + std::getenv("PATH");
  }
  bool LeftRunning() const {
    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    return pid > 0 && kill(pid, 0) == 0;
  }
  fs::path pid_file;
  std::string path;  // PATH with the daemon first
};

struct Ended {
  int code;  // -1: killed at the test's limit
  double seconds;
  std::string err;
};

// The program run on drive C: with answers no,ok; SIGTERM after term_after, if given; killed
// if it has not ended by the limit.
Ended RunProgram(const std::string& drive_c, const fs::path& folder, const std::string& path,
                 std::optional<std::chrono::milliseconds> term_after) {
  static int runs = 0;
  const fs::path err = folder / ("err" + std::to_string(++runs));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> environment = {"TOLVERIN_DRIVE_C=" + drive_c,
                                          "TOLVERIN_ANSWERS=no,ok", "PATH=" + path};
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(TOLVERIN_BINARY), nullptr};
  const Clock::time_point start = Clock::now();
  // A session of its own: a process stopped in it touches no other test's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TOLVERIN_BINARY, &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, 0, "cannot start the program"};
  bool termed = false;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    const auto elapsed = Clock::now() - start;
    if (term_after && !termed && elapsed >= *term_after) termed = kill(pid, SIGTERM) == 0;
    if (elapsed > std::chrono::seconds(40)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream said(err);
  std::stringstream text;
  text << said.rdbuf();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, text.str()};
}

// A FAT16 disk as qcow2 holding a boot file.
struct Qcow2Disk {
  Qcow2Disk() : raw(ImageKind::DISK_FAT16), path(raw.Folder() / "disk.qcow2") {
    raw.Put("msdos.sys", TypicalBootFile, 0x27);
    EXPECT_EQ(ConvertImage(raw.Path(), path, {"-O", "qcow2"}), "");
  }
  TempImage raw;
  fs::path path;
};

// The server each way it can fall silent at the start, its drive C: setting, and what the
// refusal names it by.
struct Silence {
  const char* what;
  std::string drive_c;
  std::string path;
  std::string named;
};

}  // namespace

// A SIGTERM a second into a start that waits on a silent server ends the run within about a
// second more, as stopped, and leaves no daemon running; without a signal the time limit
// refuses the start with a line that names the server. The rows run side by side.
TEST(ServerWaits, ASilentServerAtTheStartGivesWayToAStopAndThenToTheTimeLimit) {
  if (!Have("qemu-storage-daemon")) GTEST_SKIP() << "no qemu-storage-daemon here";
  const SilentServer server;
  const Qcow2Disk disk;
  const StoppingDaemon stopping(disk.raw.Folder());
  const std::string before = disk.raw.Bytes();
  const Silence rows[] = {
      {"a TCP server that never speaks", server.Uri(), std::getenv("PATH"),
       "drive C: \"" + server.Uri() +
           "\" cannot be reached: its server did not complete the NBD handshake within 10 "
           "seconds"},
      {"a daemon stopped at its start", disk.path.string(), stopping.path,
       "qemu-storage-daemon did not answer within 10 seconds"},
  };
  for (const bool signalled : {true, false}) {
    std::vector<std::future<Ended>> runs;
    for (const Silence& row : rows) {
      runs.push_back(std::async(std::launch::async, [&] {
        return RunProgram(row.drive_c, disk.raw.Folder(), row.path,
                          signalled ? std::optional(std::chrono::milliseconds(1000))
                                    : std::nullopt);
      }));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(std::string(rows[i].what) + (signalled ? ", SIGTERM" : ", no signal"));
      const Ended ended = runs[i].get();
      if (signalled) {
        EXPECT_EQ(ended.code, 128 + SIGTERM) << ended.err;
        EXPECT_LT(ended.seconds, 3.0);
      } else {
        EXPECT_EQ(ended.code, 255);
        EXPECT_NE(ended.err.find(rows[i].named), std::string::npos) << ended.err;
        EXPECT_GE(ended.seconds, 10.0);
        EXPECT_LT(ended.seconds, 20.0);
      }
    }
    EXPECT_FALSE(stopping.LeftRunning());
  }
  EXPECT_TRUE(disk.raw.Bytes() == before);
}

// A server that cannot be reached, or breaks off the handshake, refuses the start with one
// line: the URI, and the system's reason or the handshake's, no call of libnbd's named.
TEST(ServerWaits, AServerThatCannotBeReachedIsRefusedWithTheReason) {
  const TempImage scratch(ImageKind::FLOPPY_FAT12);
  const int unused = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string closed = "nbd://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  close(unused);  // nothing listens there now
  const std::string missing = "nbd+unix:///?socket=" + (scratch.Folder() / "none").string();
  const SilentServer rude(true);
  const struct {
    std::string uri;
    std::string reason;
  } rows[] = {
      {closed, "Connection refused"},
      {missing, "No such file or directory"},
      {rude.Uri(), ""},  // libnbd's words, which depend on how far it got
  };
  for (const auto& row : rows) {
    const Ended ended = RunProgram(row.uri, scratch.Folder(), std::getenv("PATH"), std::nullopt);
    EXPECT_EQ(ended.code, 255);
    EXPECT_TRUE(ended.err.starts_with("tolverin: drive C: \"" + row.uri +
                                      "\" cannot be reached: " + row.reason))
        << ended.err;
    EXPECT_EQ(std::count(ended.err.begin(), ended.err.end(), '\n'), 1) << ended.err;
    EXPECT_EQ(ended.err.find("nbd_"), std::string::npos) << "a call of libnbd's named";
  }
}

namespace {

// The host on the qcow2 disk, its daemon serving it, given the signal; then the program, which
// must end within a few seconds. Ends the process.
[[noreturn]] void RunWithTheDaemon(const fs::path& image, int signal, bool then_stop_the_run) {
  LinuxHost host(EnvironmentOf({{"TOLVERIN_DRIVE_C", image.string()},
                                {"TOLVERIN_ANSWERS", "no,ok"},
                                {"TOLVERIN_QUIET", "1"}}));
  // The one child of this process is the daemon.
  const std::vector<pid_t> children = Children();
  const pid_t daemon = children.size() == 1 ? children[0] : 0;
  if (daemon == 0) std::_Exit(3);
  kill(daemon, signal);
  if (then_stop_the_run) {
    // Raised on a thread of its own: the wait is woken by the signal's byte, not by an EINTR.
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      raise(SIGTERM);
    }).detach();
  }
  alarm(4);  // SIGALRM ends a run still waiting then
  UseHost(host);
  ProgramEntry();
}

}  // namespace

// The daemon stopped (SIGSTOP) once it serves: a SIGTERM ends the run within a second, as
// stopped; killed (SIGKILL): the run fails its read, saying the server went away. Either way
// the image is free afterwards, its boot file old.
TEST(ServerWaits, ADaemonThatStopsOrDiesWhileServingEndsTheRun) {
  if (!Have("qemu-storage-daemon")) GTEST_SKIP() << "no qemu-storage-daemon here";
  {
    const Qcow2Disk disk;
    EXPECT_EXIT(RunWithTheDaemon(disk.path, SIGSTOP, true), testing::ExitedWithCode(128 + SIGTERM),
                "");
    std::string refusal;
    std::unique_ptr<FatDrive> drive = OpenImageDrive(disk.path.string(), std::nullopt, &refusal);
    ASSERT_TRUE(drive) << refusal;
    DriveEntry boot;
    ASSERT_EQ(drive->Find(ROOT_DIRECTORY, "MSDOS.SYS", &boot), 0);
    int error = 0;
    EXPECT_EQ(ReadAll(*drive, boot, &error), TypicalBootFile);
  }
  {
    const Qcow2Disk disk;
    // The request that fails first, a find, an open or a read, gives 31 or 30.
    const auto failed_a_request = [](int status) {
      return WIFEXITED(status) && (WEXITSTATUS(status) == 30 || WEXITSTATUS(status) == 31);
    };
    EXPECT_EXIT(RunWithTheDaemon(disk.path, SIGKILL, false), failed_a_request,
                "^tolverin: drive C: the qemu-storage-daemon that served the image went away \\(it "
                "was killed by signal 9 \\(Killed\\)\\): nothing more can be read or written "
                "there; run again\n$");
    std::string refusal;
    EXPECT_TRUE(OpenImageDrive(disk.path.string(), std::nullopt, &refusal)) << refusal;
  }
}

// A switch over an nbdkit export that advertises FUA and over one that does not: it completes,
// the file switched, and no write is left unsynced, each either written through (FUA) or
// followed by a flush; writes go through only where FUA is advertised, and then some do.
TEST(ServerWrites, ASwitchOverAnExportSyncsEveryWriteWithFuaOrWithout) {
  if (!Have("nbdkit")) GTEST_SKIP() << "no nbdkit here";
  for (const bool fua : {false, true}) {
    SCOPED_TRACE(fua ? "FUA advertised" : "no FUA");
    TempImage image(ImageKind::DISK_FAT16);
    image.Put("msdos.sys", TypicalBootFile, 0x27);
    const fs::path socket = image.Folder() / "socket", log = image.Folder() / "log";
    std::vector<std::string> words = {"nbdkit", "-f", "-U", socket.string(), "--filter=log",
                                      "--filter=fua", "file", image.Setting(),
                                      "logfile=" + log.string()};
    if (fua) words.push_back("fuamode=pass");  // else FUA is not advertised
    const pid_t server = fork();
    if (server == 0) {
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    for (int tries = 0; tries < 500 && !fs::exists(socket); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
      std::string refusal;
      std::unique_ptr<FatDrive> drive =
          OpenImageDrive("nbd+unix:///?socket=" + socket.string(), std::nullopt, &refusal);
      EXPECT_TRUE(drive) << refusal;
      if (drive) {
        EXPECT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", SwitchedToMsdos(TypicalBootFile)), 0);
      }
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(image.Get("msdos.sys"), SwitchedToMsdos(TypicalBootFile));
    // The requests as the server took them, one line each: "Write id=N ... fua=0|1 ...".
    std::ifstream lines(log);
    int flushes = 0, through = 0, unsynced = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" Flush id=") != std::string::npos) {
        ++flushes;
        unsynced = 0;
      } else if (line.find(" Write id=") != std::string::npos) {
        const bool written_through = line.find(" fua=1") != std::string::npos;
        through += written_through;
        unsynced += !written_through;
      }
    }
    EXPECT_EQ(unsynced, 0) << "writes that no flush followed";
    EXPECT_GT(fua ? through : flushes, 0);
    if (!fua) {
      EXPECT_EQ(through, 0);
    }
  }
}

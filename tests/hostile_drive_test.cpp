// Hostile drive contents, each met by the real program in a bounded run: FIFOs, sockets, devices
// and directories where it opens a file, links out of the drive made before the run or swapped
// in at each file request, a directory that cannot be read, too few descriptors. Each run ends
// with the documented outcome, touches nothing outside the drive, and leaves the drive to the
// next run. The tables run as root and again as an unprivileged user who owns the drive.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/process.h"
#include "tests/run_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int KILLED_BY_TIMEOUT = 137;  // timeout -s KILL: the run hung
constexpr int ACCESS_DENIED = 5;
constexpr uid_t NOBODY = 65534;
const std::string Boot = "MSDOS.SYS";
const std::string Victim = "victim.txt", VictimText = "outside the drive\n";
const std::string Switched = SwitchedToMsdos(TypicalBootFile);

// The names in a directory with their contents, or "(directory)" and the like.
std::map<std::string, std::string> Contents(const fs::path& directory) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      contents[name].assign(std::istreambuf_iterator<char>(in), {});
    } else {
      contents[name] = "(not a file)";
    }
  }
  return contents;
}

void MakeSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

// What a hostile thing is, put at a path.
enum class Kind { fifo, socket, device, directory };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::fifo: return "FIFO";
    case Kind::socket: return "socket";
    case Kind::device: return "character device";
    case Kind::directory: return "directory";
  }
  return "";
}

// False when the kind cannot be made here (a device without the right to make one).
bool Make(Kind kind, const fs::path& path) {
  switch (kind) {
    case Kind::fifo: return mkfifo(path.c_str(), 0666) == 0;
    case Kind::socket: MakeSocket(path); return fs::exists(fs::symlink_status(path));
    case Kind::device: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;  // zero
    case Kind::directory: return fs::create_directory(path);
  }
  return false;
}

// A drive holding the typical boot file, a directory outside it with a file in it, and runs of
// the program on them, as root or as the unprivileged user.
class Hostile : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (Unprivileged()) {
      if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
      // The user must reach the programs through every directory above them, the root too (a
      // root made by mktemp, as in a fresh chroot, is closed to others).
      for (fs::path at = fs::path(HOSTILE_RUN).parent_path();; at = at.parent_path()) {
        if ((fs::status(at).permissions() & fs::perms::others_exec) == fs::perms::none) {
          GTEST_SKIP() << at << " is closed to other users";
        }
        if (at == at.root_path()) break;
      }
      for (const fs::path& path : {drive_.Path(), outside_.Path()}) {
        ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
      }
    }
    PutBoot();
    outside_.Put(Victim, VictimText);
    if (Unprivileged()) {
      ASSERT_EQ(chown((outside_.Path() / Victim).c_str(), NOBODY, NOBODY), 0);
    }
    before_ = Contents(outside_.Path());
  }

  bool Unprivileged() const { return GetParam(); }

  void PutBoot() {
    drive_.Put(Boot, TypicalBootFile, 0x27);
    if (Unprivileged()) {
      ASSERT_EQ(chown((drive_.Path() / Boot).c_str(), NOBODY, NOBODY), 0);
    }
  }

  // A run that answers No to the question and OK to the box after it; answers "ok" fit a run
  // that finds no boot file.
  RunResult Run(const std::string& program, std::map<std::string, std::string> settings = {},
                const std::string& answers = "no,ok") {
    settings["HOSTILE_PROGRAM"] = program;
    if (Unprivileged()) settings["HOSTILE_USER"] = std::to_string(NOBODY);
    settings["TOLVERIN_DRIVE_C"] = drive_.Setting();
    settings["TOLVERIN_ANSWERS"] = answers;
    return RunProcess(HOSTILE_RUN, settings);
  }

  // The outside directory as it was, and the drive usable: with the hostile names taken away
  // and the boot file put back where it went, the next run switches it.
  void ExpectNothingOutsideAndTheDriveUsable(const std::vector<std::string>& hostile) {
    EXPECT_EQ(Contents(outside_.Path()), before_) << "a file outside the drive was touched";
    for (const std::string& name : hostile) fs::remove_all(drive_.Path() / name);
    if (fs::exists(drive_.Path() / (Boot + ".OLD"))) {
      fs::remove(drive_.Path() / Boot);
      fs::rename(drive_.Path() / (Boot + ".OLD"), drive_.Path() / Boot);
    }
    if (!fs::exists(drive_.Path() / Boot)) PutBoot();
    const RunResult next = Run(TOLVERIN_BINARY);
    EXPECT_EQ(next.exit_code, 0) << "the next run: " << next.err;
    EXPECT_EQ(drive_.Get(Boot), Switched) << "the next run switched the boot file";
    EXPECT_EQ(drive_.Names(), std::vector<std::string>{Boot}) << "and left nothing beside it";
  }

  TempDrive drive_, outside_;
  std::map<std::string, std::string> before_;
};

TEST_P(Hostile, NoFileButARegularOneIsOpenedAndNoneIsWaitedOn) {
  for (const std::string& name : {Boot, TempName}) {
    for (const Kind kind : {Kind::fifo, Kind::socket, Kind::device, Kind::directory}) {
      SCOPED_TRACE(std::string(KindName(kind)) + " as " + name);
      fs::remove(drive_.Path() / name);
      if (!Make(kind, drive_.Path() / name)) {
        std::printf("skipped: a %s cannot be made here\n", KindName(kind));
        if (name == Boot) PutBoot();
        continue;
      }
      const RunResult run = Run(TOLVERIN_BINARY);
      ASSERT_NE(run.exit_code, KILLED_BY_TIMEOUT) << "the run hung";
      EXPECT_EQ(run.exit_code, ACCESS_DENIED) << run.err;
      if (name == TempName) {
        EXPECT_EQ(drive_.Get(Boot), TypicalBootFile);
        EXPECT_EQ(drive_.Attributes(Boot), 0x27);
      }
      ExpectNothingOutsideAndTheDriveUsable({name});
      fs::remove(drive_.Path() / Boot);
      PutBoot();
    }
  }
}

TEST_P(Hostile, ALinkOutOfTheDriveMadeBeforeTheRunIsRefused) {
  const std::string up = "../" + outside_.Path().filename().string() + "/";
  const struct {
    std::string name, target;
    int exit_code;  // a boot file not found is the box "Cannot locate MSDOS.SYS!" and 0
  } cases[] = {
      {Boot, (outside_.Path() / Victim).string(), 0},
      {Boot, up + Victim, 0},
      {TempName, (outside_.Path() / Victim).string(), ACCESS_DENIED},
      {TempName, up + Victim, ACCESS_DENIED},
      {TempName, (outside_.Path() / "new.txt").string(), ACCESS_DENIED},  // leads to no file yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " -> " + c.target);
    if (c.name == Boot) fs::rename(drive_.Path() / Boot, drive_.Path() / (Boot + ".OLD"));
    fs::create_symlink(c.target, drive_.Path() / c.name);
    const RunResult run = Run(TOLVERIN_BINARY, {}, c.name == Boot ? "ok" : "no,ok");
    ASSERT_NE(run.exit_code, KILLED_BY_TIMEOUT) << "the run hung";
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    ExpectNothingOutsideAndTheDriveUsable({c.name});
    fs::remove(drive_.Path() / Boot);
    PutBoot();
  }
}

TEST_P(Hostile, ALinkOutSwappedInAtAnyFileRequestIsRefused) {
  const RunResult clean = Run(SWAP_RUNNER);
  ASSERT_EQ(clean.exit_code, 0) << clean.err;
  const int requests = std::stoi(clean.err.substr(clean.err.find(": ") + 2));
  ASSERT_GT(requests, 10);
  fs::remove(drive_.Path() / Boot);
  PutBoot();
  for (const std::string& name : {Boot, TempName}) {
    for (int before = 1; before <= requests; ++before) {
      SCOPED_TRACE(name + " swapped before request " + std::to_string(before));
      const std::string swap =
          std::to_string(before) + ":" + name + ":" + (outside_.Path() / Victim).string();
      // Swapped before the first request, the probe finds no boot file.
      const RunResult run = Run(SWAP_RUNNER, {{"TOLVERIN_TEST_SWAP", swap}},
                                name == Boot && before == 1 ? "ok" : "no,ok");
      ASSERT_NE(run.exit_code, KILLED_BY_TIMEOUT) << "the run hung";
      EXPECT_TRUE(run.exit_code == 0 || run.exit_code == ACCESS_DENIED) << run.exit_code << run.err;
      ExpectNothingOutsideAndTheDriveUsable(
          name == TempName ? std::vector{TempName, TempName + ".OLD"} : std::vector<std::string>{});
      fs::remove(drive_.Path() / Boot);
      PutBoot();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsAnotherUser, Hostile, testing::Bool(),
                         [](const auto& info) { return info.param ? "Unprivileged" : "Root"; });

// A directory read that fails says nothing of the names in it: the boot file, spelled in other
// case on disk, is not found, and no second one is made beside it. Read once at the start, the
// directory is not read again: later reads that would fail change nothing.
TEST(HostileDirectory, AFailedDirectoryReadIsNoMissingName) {
  const struct {
    const char* reads_failing;
    const char* answers;
    std::string after;  // "Cannot locate MSDOS.SYS!", 0; or switched
  } cases[] = {
      {"", "ok", TypicalBootFile},
      {":when=3+", "no,ok", Switched},  // a listing is two reads
      {":when=2", "no,ok", Switched},   // one cut short is read again from its start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("getdents64 failing") + c.reads_failing);
    TempDrive drive;
    drive.Put(Boot, TypicalBootFile, 0x27);
    const RunResult run = RunProcess(
        HOSTILE_RUN,
        {{"HOSTILE_PROGRAM", TOLVERIN_BINARY},
         {"HOSTILE_STRACE", std::string("-e inject=getdents64:error=EIO") + c.reads_failing},
         {"TOLVERIN_DRIVE_C", drive.Setting()},
         {"TOLVERIN_ANSWERS", c.answers}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(drive.Names(), std::vector<std::string>{Boot});
    EXPECT_EQ(drive.Get(Boot), c.after);
  }
}

// Where the kernel cannot resolve names beneath a directory, the start is refused, not made
// with the racy calls.
TEST(HostileDirectory, AKernelWithoutOpenat2RefusesTheStart) {
  TempDrive drive;
  drive.Put(Boot, TypicalBootFile, 0x27);
  const RunResult run =
      RunProcess(HOSTILE_RUN, {{"HOSTILE_PROGRAM", TOLVERIN_BINARY},
                               {"HOSTILE_STRACE", "-e inject=openat2:error=ENOSYS"},
                               {"TOLVERIN_DRIVE_C", drive.Setting()},
                               {"TOLVERIN_ANSWERS", "no,ok"}});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_NE(run.err.find("openat2"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(drive.Get(Boot), TypicalBootFile);
  EXPECT_EQ(drive.Attributes(Boot), 0x27);
}

// Too few descriptors at any point of the run: a failed create leaves no new file, and what is
// left is what the failing step leaves. Where the cap falls depends on the descriptors the test
// inherits, so the caps span the run, the lowest too few to start the program at all (127).
TEST(HostileDirectory, AFailedCreateLeavesNoNewFile) {
#ifdef SANITIZED_PROGRAM
  GTEST_SKIP() << "the sanitizers' runtime fails on its own with so few descriptors";
#endif
  bool no_handle = false;
  for (int files = 4; files <= 16; ++files) {
    SCOPED_TRACE(std::to_string(files) + " open files at most");
    TempDrive drive;
    drive.Put(Boot, TypicalBootFile, 0x27);
    const RunResult run = RunProcess(HOSTILE_RUN, {{"HOSTILE_PROGRAM", TOLVERIN_BINARY},
                                                   {"HOSTILE_FILES", std::to_string(files)},
                                                   {"TOLVERIN_DRIVE_C", drive.Setting()},
                                                   {"TOLVERIN_ANSWERS", "no,ok"}});
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 4 || run.exit_code == 127 ||
                run.exit_code == 255)
        << run.exit_code << run.err;
    const std::string now = drive.Get(Boot);
    EXPECT_TRUE(now == TypicalBootFile || now == Switched);
    for (const std::string& name : drive.Names()) {
      EXPECT_TRUE(name == Boot || (name == TempName && drive.Get(TempName) == Switched))
          << name << " left holding " << drive.Get(name).size() << " bytes";
    }
    no_handle = no_handle || run.exit_code == 4;
  }
  EXPECT_TRUE(no_handle) << "no cap made a request fail";
}

}  // namespace

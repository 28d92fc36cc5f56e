// The program on the Linux host, stopped by a signal between two of its calls to the host: the
// run ends with 128 + the signal's number, the boot file old or new but whole, no staging file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/linux/linux_host.h"
#include "host/win16.h"
#include "switch/program.h"
#include "tests/drive.h"
#include "tests/host_fixture.h"
#include "tests/run_support.h"

namespace {

namespace fs = std::filesystem;

const std::string BOOT_FILE = "[Options]\r\nBootWin=1\r\n" + std::string(600, ';') + "\r\n";
const std::string SWITCHED = "[Options]\r\nBootWin=0\r\n" + std::string(600, ';') + "\r\n";

// A host that raises SIGTERM on entering its Nth call (0: never), and notes at the entry of each
// call whether the boot file is still the old one.
class SignalAtCall : public LinuxHost {
 public:
  SignalAtCall(const Environment& environment, const fs::path& boot_file, int at, fs::path notes)
      : LinuxHost(environment), boot_file_(boot_file), at_(at), notes_(std::move(notes)) {}

  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) override {
    Enter();
    return LinuxHost::FindFirst(path, mask, found);
  }
  uint16_t SetAttributes(const char* path, uint16_t attributes) override {
    Enter();
    return LinuxHost::SetAttributes(path, attributes);
  }
  uint16_t OpenRead(const char* path, uint16_t* handle) override {
    Enter();
    return LinuxHost::OpenRead(path, handle);
  }
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) override {
    Enter();
    return LinuxHost::Create(path, attributes, handle);
  }
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info) override {
    Enter();
    return LinuxHost::DeviceInfo(handle, info);
  }
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) override {
    Enter();
    return LinuxHost::Read(handle, buffer, count, done);
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) override {
    Enter();
    return LinuxHost::Write(handle, buffer, count, done);
  }
  uint16_t Close(uint16_t handle) override {
    Enter();
    return LinuxHost::Close(handle);
  }
  uint16_t Delete(const char* path) override {
    Enter();
    return LinuxHost::Delete(path);
  }
  int16_t MessageBox(uint16_t owner, const char* text, const char* caption,
                     uint16_t style) override {
    Enter();
    return LinuxHost::MessageBox(owner, text, caption, style);
  }

 private:
  void Enter() {
    std::ifstream file(boot_file_, std::ios::binary);
    const std::string now{std::istreambuf_iterator<char>(file), {}};
    std::ofstream(notes_, std::ios::app) << (now == BOOT_FILE ? 'o' : 'n');
    if (++calls_ == at_) raise(SIGTERM);
  }

  fs::path boot_file_;
  int at_;
  fs::path notes_;
  int calls_ = 0;
};

class HostStop : public testing::Test {
 protected:
  // The program answering No, on a fresh drive, with files limited to file_size_limit bytes;
  // ends the process.
  [[noreturn]] void Run(int signal_at, const Variables& more = {},
                        rlim_t file_size_limit = RLIM_INFINITY) {
    drive_.Put("msdos.sys", BOOT_FILE, 0x27);
    const rlimit limit{file_size_limit, file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    Variables variables = {{"TOLVERIN_DRIVE_C", drive_.Setting()}, {"TOLVERIN_ANSWERS", "no,ok"}};
    variables.insert(more.begin(), more.end());
    SignalAtCall host(EnvironmentOf(variables), drive_.Path() / "msdos.sys", signal_at, notes_);
    UseHost(host);
    ProgramEntry();
  }

  std::string Notes() const {
    std::ifstream file(notes_);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  TempDrive drive_;
  TempDrive elsewhere_;  // beside drive C:, for what the test itself keeps
  const fs::path notes_ = elsewhere_.Path() / "notes";
};

TEST_F(HostStop, ASignalBeforeAnyCallEndsTheRunThereWithTheFileOldOrNewAndNoStagingFile) {
  EXPECT_EXIT(Run(0), testing::ExitedWithCode(0), "");
  const std::string states = Notes();  // the boot file at each call's entry in a whole run
  ASSERT_NE(states.find('n'), std::string::npos) << "the run switched the file";
  ASSERT_GT(states.size(), 10u);
  for (size_t call = 1; call <= states.size(); ++call) {
    SCOPED_TRACE("SIGTERM entering call " + std::to_string(call));
    fs::remove(notes_);
    EXPECT_EXIT(Run(static_cast<int>(call)), testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_EQ(Notes().size(), call) << "no call after the signal";
    EXPECT_EQ(drive_.Get("msdos.sys"), states[call - 1] == 'o' ? BOOT_FILE : SWITCHED);
    for (const std::string& name : drive_.Names()) {
      EXPECT_TRUE(name == "msdos.sys" || name == TempName) << name << " was left";
    }
  }
}

// At the question a transcript that cannot take the record ends the run before anything changed.
TEST_F(HostStop, ATranscriptThatCannotBeWrittenEndsTheRunAtTheQuestion) {
  const fs::path transcript = elsewhere_.Path() / "transcript";
  std::ofstream(transcript) << std::string(2048, 'x') << "\n";
  // Files limited below the transcript's size: its next write fails.
  EXPECT_EXIT(Run(0, {{"TOLVERIN_TRANSCRIPT", transcript.string()}}, 1024),
              testing::ExitedWithCode(255),
              "^tolverin: box [^\n]*\ntolverin: TOLVERIN_TRANSCRIPT: cannot write \".*\": File too large\n$");
  EXPECT_EQ(drive_.Get("msdos.sys"), BOOT_FILE);
  EXPECT_EQ(drive_.Names(), std::vector<std::string>{"msdos.sys"});
}

// The file size limit makes a short write (101), not the end of the process by SIGXFSZ.
TEST_F(HostStop, AFileSizeLimitIsAShortWrite) {
  // Below the boot file's size: pass 3's copy comes short.
  EXPECT_EXIT(Run(0, {}, 256), testing::ExitedWithCode(101), "");
  EXPECT_EQ(drive_.Get("msdos.sys"), BOOT_FILE);
}

}  // namespace

namespace {

// A stop signal ignored when the run starts (nohup's SIGHUP, a background job's SIGINT) stays
// ignored: it neither ends the run nor answers a box.
TEST(HostStopIgnored, AStopSignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const auto run = [signal] {
      std::signal(signal, SIG_IGN);
      TempDrive drive;
      drive.Put("MSDOS.SYS", BOOT_FILE);
      LinuxHost host{EnvironmentOf({{"TOLVERIN_DRIVE_C", drive.Setting()},
                                    {"TOLVERIN_ANSWERS", "no"}})};
      if (host.InitTask() == 0) std::_Exit(2);
      raise(signal);
      FoundFile found;
      if (host.FindFirst("c:\\msdos.sys", 0x3F, &found) != 0) std::_Exit(3);
      if (host.MessageBox(0, "?", nullptr, MB_YESNOCANCEL) != IDNO) std::_Exit(4);
      host.Exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
  }
}

}  // namespace

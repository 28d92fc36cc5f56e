/*
 * Checks when a host takes hold of drive C: and when it clears away old staging files. Host builds
 * a host without starting it; Refusal then tries to start the task and gives the reason if that
 * fails. The hold is an flock on the drive's directory, so the tests take the same lock through
 * their own descriptor to play another task or to see that the drive is free. A started task keeps
 * its hold until the host is destroyed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/linux/linux_host.h"
#include "tests/drive.h"
#include "tests/host_fixture.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory as drive C: and hosts that would start a task on it.
class HostTask : public testing::Test {
 protected:
  std::unique_ptr<LinuxHost> Host(const fs::path& drive,
                                   const std::string& transcript = "transcript") const {
    const Variables variables = {{"TOLVERIN_DRIVE_C", drive},
                                 {"TOLVERIN_ANSWERS", ""},
                                 {"TOLVERIN_TRANSCRIPT", drive / transcript}};
    return std::make_unique<LinuxHost>(EnvironmentOf(variables));
  }

  TempDrive temp_;
  const fs::path drive_ = temp_.Path();
};

TEST_F(HostTask, OneTaskAtATimeHoldsTheDrive) {
  const fs::path link = drive_.string() + "-link";
  // A second path to the same directory: a lock kept by the text of the path would miss it.
  fs::create_directory_symlink(drive_, link);
  std::unique_ptr<LinuxHost> first = Host(drive_);
  ASSERT_EQ(Refusal(*first), "");
  // Clears the first task's transcript, so that one found later points to a refused task.
  fs::remove(drive_ / "transcript");
  for (const fs::path& drive : {drive_, link}) {
    std::unique_ptr<LinuxHost> second = Host(drive);
    const std::string said = Refusal(*second);
    EXPECT_NE(said.find("is in use by another task"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line";
    EXPECT_FALSE(fs::exists(drive_ / "transcript")) << "a refused task touches no file";
  }
  first.reset();
  EXPECT_EQ(Refusal(*Host(drive_)), "") << "the drive is free once the task has ended";
  fs::remove(link);
}

TEST_F(HostTask, AStartingTaskRemovesTheStagingFilesAnEarlierOneLeft) {
  // The long form, and the 8.3 one of a directory that takes no other.
  const std::string left = ".tolverin-stage-MSDOS.SYS-4242-1", left_short = "+0004242.001";
  // Names near the staging forms but not of them, such as +004242.001 with six digits where seven
  // are needed. The last entry has to stay last: it is made as a directory, the rest as files.
  const char* kept[] = {"MSDOS.SYS", "tolverin-stage-MSDOS.SYS", ".tolverin-stage-notes",
                        ".tolverin-stage-MSDOS.SYS-x-1", "+004242.001", "+0004242.01",
                        "+000424X.001", "+0004242_001", "=0004242.001", "+0004242.0012",
                        ".tolverin-stage--1-2", ".tolverin-stage-a-1-", ".tolverin-stage-a--1",
                        ".tolverin-stage-DIR"};
  // A link of that form is the user's: only a regular file is removed.
  const std::string link = ".tolverin-stage-notes-1-2";
  fs::create_symlink("MSDOS.SYS", drive_ / link);
  const size_t files = std::size(kept) - 1;
  for (const std::string& name : {left, left_short}) std::ofstream(drive_ / name) << "x";
  for (size_t i = 0; i < files; ++i) std::ofstream(drive_ / kept[i]) << "x";
  fs::create_directory(drive_ / kept[files]);
  const int held = open(drive_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_NE(Refusal(*Host(drive_)), "");
  EXPECT_TRUE(fs::exists(drive_ / left)) << "not while another task holds the drive";
  close(held);
  // The drive is free again and the start fails on the transcript, so the removal has to wait
  // until the transcript is open.
  EXPECT_NE(Refusal(*Host(drive_, "missing/transcript")), "");
  EXPECT_TRUE(fs::exists(drive_ / left)) << "not by a start refused for its transcript";
  EXPECT_EQ(Refusal(*Host(drive_)), "");
  EXPECT_FALSE(fs::exists(drive_ / left));
  EXPECT_FALSE(fs::exists(drive_ / left_short));
  for (const char* name : kept)
    EXPECT_TRUE(fs::exists(drive_ / name)) << name << " is no staging file";
  EXPECT_TRUE(fs::is_symlink(drive_ / link)) << link << " is a link";
}

TEST_F(HostTask, ATaskThatCannotStartTakesNoLock) {
  std::unique_ptr<LinuxHost> refused = Host(drive_ / "missing");
  EXPECT_NE(Refusal(*refused), "");
  const int fd = open(drive_.c_str(), O_RDONLY | O_DIRECTORY);
  // The refused host is still alive here, so a lock it kept on this directory would make the call
  // fail; LOCK_NB gives that failure in place of an endless wait.
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

}  // namespace

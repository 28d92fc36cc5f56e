// A directory drive on a file system that keeps no extended attributes (ramfs here; a kernel
// FAT mount keeps them through its driver's ioctls, which this test cannot reach): the switch
// is made, read-only kept, and the loss of hidden, system and archive told in one line on
// standard error and in the transcript.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/process.h"
#include "tests/run_support.h"

namespace fs = std::filesystem;

namespace {

TEST(AttributesLost, ADriveThatKeepsNoAttributesIsSwitchedAndTheLossTold) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
  std::string pattern = (fs::temp_directory_path() / "tolverin-ramfs-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path drive = pattern, logs = drive.string() + "-logs";
  if (mount("none", drive.c_str(), "ramfs", 0, nullptr) != 0) {
    fs::remove(drive);
    GTEST_SKIP() << "no ramfs can be mounted here";
  }
  fs::create_directory(logs);
  std::ofstream(drive / "MSDOS.SYS", std::ios::binary) << TypicalBootFile;
  const RunResult run = RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive.string()},
                                                     {"TOLVERIN_ANSWERS", "no,ok"},
                                                     {"TOLVERIN_TRANSCRIPT", (logs / "t").string()}});
  std::ostringstream bytes;
  bytes << std::ifstream(drive / "MSDOS.SYS", std::ios::binary).rdbuf();
  const fs::perms perms = fs::status(drive / "MSDOS.SYS").permissions();
  std::ifstream transcript(logs / "t");
  std::string line, notice;
  while (std::getline(transcript, line)) {
    if (line.find("\"notice\"") != std::string::npos) notice = line;
  }
  umount(drive.c_str());
  fs::remove(drive);
  fs::remove_all(logs);
  const std::string lost = " keeps no DOS attributes: hidden, system and archive are lost";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "tolverin: drive C: \"" + drive.string() + "\"" + lost + "\n");
  EXPECT_EQ(notice, R"({"event":"notice","text":"drive C: \")" + drive.string() + R"(\")" + lost +
                        R"("})");
  EXPECT_NE(bytes.str().find("BootWin=0"), std::string::npos);
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none) << "read-only kept";
}

}  // namespace

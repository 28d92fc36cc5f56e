// A directory drive on a file system that keeps no extended attributes (ramfs here; a kernel
// FAT mount keeps them through its driver's ioctls, which this test cannot reach): the switch
// is made, read-only kept, and the loss of hidden, system and archive told in one line on
// standard error and in the transcript.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/drive.h"
#include "tests/run_support.h"

namespace fs = std::filesystem;

namespace {

TEST(AttributesLost, ADriveThatKeepsNoAttributesIsSwitchedAndTheLossTold) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a ramfs needs root";
  TempDrive drive;
  if (mount("none", drive.Path().c_str(), "ramfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "no ramfs can be mounted here";
  }
  drive.Put("MSDOS.SYS", TypicalBootFile);
  const RunRecord run = RunOnDrive(TOLVERIN_BINARY, drive, "no,ok");
  const std::string bytes = drive.Get("MSDOS.SYS");
  const fs::perms perms = fs::status(drive.Path() / "MSDOS.SYS").permissions();
  umount(drive.Path().c_str());  // before the drive's folder is removed
  std::string notice;
  for (const std::string& line : run.transcript) {
    if (line.find("\"notice\"") != std::string::npos) notice = line;
  }
  const std::string lost = " keeps no DOS attributes: hidden, system and archive are lost";
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "tolverin: drive C: \"" + drive.Setting() + "\"" + lost + "\n");
  EXPECT_EQ(notice, R"({"event":"notice","text":"drive C: \")" + drive.Setting() + R"(\")" +
                        lost + R"("})");
  EXPECT_NE(bytes.find("BootWin=0"), std::string::npos);
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none) << "read-only kept";
}

}  // namespace

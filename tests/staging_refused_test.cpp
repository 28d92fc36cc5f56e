// Staging files the system refuses. Refused outright, on a tmpfs with an inode for the boot file
// and the temporary copy but none for the staging file: the boot file stands as it was, the
// attributes the run took off it for the create put back, and the refusal told in one line with
// the system's reason, on standard error and as the transcript's notice.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/run_support.h"

namespace fs = std::filesystem;

namespace {

TEST(StagingRefused, TheBootFileKeepsItsAttributesAndTheReasonIsTold) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  TempDrive drive;
  // The root, MSDOS.SYS and $$temp$$.$$$.
  if (mount("none", drive.Path().c_str(), "tmpfs", 0, "size=1m,nr_inodes=4") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  drive.Put("MSDOS.SYS", TypicalBootFile, 0x27);
  const uint16_t attributes_before = drive.Attributes("MSDOS.SYS");
  const RunRecord run = RunOnDrive(TOLVERIN_BINARY, drive, "no,ok");
  const std::string bytes = drive.Get("MSDOS.SYS");
  const uint16_t attributes = drive.Attributes("MSDOS.SYS");
  const std::vector<std::string> names = drive.Names();
  umount(drive.Path().c_str());  // before the drive's folder is removed
  if (attributes_before != 0x27) GTEST_SKIP() << "this tmpfs keeps no user attributes";

  EXPECT_EQ(run.result.exit_code, 31) << run.result.err;
  EXPECT_EQ(bytes, TypicalBootFile);
  EXPECT_EQ(attributes, 0x27) << "put back after archive only";
  EXPECT_EQ(names, (std::vector<std::string>{"$$temp$$.$$$", "MSDOS.SYS"}));
  const std::string told = "drive C: \"" + drive.Setting() +
                           "\": cannot create the staging file .tolverin-stage-MSDOS.SYS-";
  const std::string reason = " for MSDOS.SYS in the drive's root: No space left on device; "
                             "free some room on the volume";
  EXPECT_TRUE(run.result.err.starts_with("tolverin: " + told)) << run.result.err;
  EXPECT_TRUE(run.result.err.ends_with(reason + "\n")) << run.result.err;
  EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), 1);
  const std::string line = run.result.err.substr(10, run.result.err.size() - 11);
  std::string quoted;
  for (char c : line) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  EXPECT_NE(std::find(run.transcript.begin(), run.transcript.end(),
                      R"({"event":"notice","text":")" + quoted + R"("})"),
            run.transcript.end());
}

// The long form of a staging name is too long for a file whose name is near the limit, reached
// through a link: the 8.3 form stages it, and the link stays.
TEST(StagingRefused, AFileWithALongNameIsStagedUnderTheShortForm) {
  TempDrive drive;
  const std::string target(240, 'L');
  drive.Put(target, TypicalBootFile);
  fs::create_symlink(target, drive.Path() / "MSDOS.SYS");
  const RunRecord run = RunOnDrive(TOLVERIN_BINARY, drive, "no,ok");
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  EXPECT_NE(drive.Get(target).find("BootWin=0"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(drive.Path() / "MSDOS.SYS"));
  EXPECT_EQ(drive.Names(), (std::vector<std::string>{target, "MSDOS.SYS"}));
}

}  // namespace

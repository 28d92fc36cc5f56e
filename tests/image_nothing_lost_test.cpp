// Nothing lost on a disk image: every host call of a run failed in turn, and every write and
// sync the program makes to the image failed or killed in turn. Each time the boot file is old
// or new as mtools reads it, fsck.fat finds nothing wrong but clusters no file uses (and what
// a stopped task may leave: a FAT copy behind the first, the free count marked unknown), and
// a clean run afterwards completes the switch and leaves a volume with nothing else wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/image_disk.h"
#include "tests/nothing_lost_support.h"
#include "tests/process.h"

namespace {

using Names = std::vector<std::string>;

std::map<std::string, std::string> Settings(const TempImage& image) {
  return {{"TOLVERIN_DRIVE_C", image.Setting()}, {"TOLVERIN_ANSWERS", "no,ok"}};
}

testing::AssertionResult OldOrNew(const TempImage& image, const BootContents& boot) {
  const std::string now = image.Get(BootName);
  if (now == boot.before || now == boot.after) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the boot file is neither old nor new: " << now.size()
                                     << " bytes";
}

testing::AssertionResult Consistent(const TempImage& image, bool after_a_stop) {
  const Names problems = image.Problems();
  if (LostClustersAtMost(problems, after_a_stop)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "fsck.fat: " << testing::PrintToString(problems);
}

testing::AssertionResult NextRunCompletes(const TempImage& image, const BootContents& boot) {
  const RunResult run = RunProcess(TOLVERIN_BINARY, Settings(image));
  if (run.exit_code != 0) {
    return testing::AssertionFailure() << "the next run ended with " << run.exit_code << ": "
                                       << run.err;
  }
  if (image.Names() != Names{BootName}) {
    return testing::AssertionFailure() << "left: " << testing::PrintToString(image.Names());
  }
  if (image.Get(BootName) != boot.after) return testing::AssertionFailure() << "not switched";
  if (image.Attributes(BootName) != 0x27) return testing::AssertionFailure() << "attributes";
  return Consistent(image, false);
}

// A boot file on a fresh image of the kind, as Windows 95 leaves it.
std::string Prepared(TempImage& image, const BootContents& boot) {
  image.Put(BootName, boot.before, 0x27);
  return image.Bytes();
}

TEST(ImageNothingLost, EveryFailedHostCallLeavesTheBootFileOldOrNew) {
  const BootContents boot = SmallBootFile();
  TempImage image(ImageKind::FLOPPY_FAT12);
  const std::string fresh = Prepared(image, boot);
  std::map<std::string, std::string> settings = Settings(image);
  settings["TOLVERIN_TEST_CALLS"] = (image.Folder() / "calls").string();
  ASSERT_EQ(RunProcess(FAULT_RUNNER, settings).exit_code, 0);
  std::vector<std::string> faults;
  std::ifstream calls(image.Folder() / "calls");
  for (std::string line; std::getline(calls, line);) {
    std::istringstream fields(line);
    std::string name, occurrence;
    fields >> name >> occurrence;
    // The errors that the drive's own failures become; a short write on the image too.
    for (const char* error : {"5", "29", "31"}) faults.push_back(name + ":" + occurrence + ":" + error);
    if (name == "write") faults.push_back(name + ":" + occurrence + ":short");
  }
  ASSERT_FALSE(faults.empty());
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    image.Restore(fresh);
    settings = Settings(image);
    settings["TOLVERIN_TEST_FAIL"] = fault;
    if (fault.starts_with("findfirst")) settings["TOLVERIN_ANSWERS"] = "ok";
    EXPECT_GE(RunProcess(FAULT_RUNNER, settings).exit_code, 0) << "the run did not end itself";
    EXPECT_TRUE(OldOrNew(image, boot));
    EXPECT_TRUE(Consistent(image, true));
    EXPECT_TRUE(NextRunCompletes(image, boot));
  }
  std::printf("nothing lost on an image: %zu failed host calls tried\n", faults.size());
}

// The calls of a clean traced run that write or sync the image, as "name:when=N".
std::vector<std::string> WritesAndSyncs(const TempImage& image) {
  std::map<std::string, std::string> settings = Settings(image);
  settings["TRACED_PROGRAM"] = TOLVERIN_BINARY;
  settings["TRACE_LOG"] = (image.Folder() / "trace").string();
  EXPECT_EQ(RunProcess(IMAGE_TRACED_RUN, settings).exit_code, 0);
  std::vector<std::string> calls;
  std::map<std::string, int> counts;
  std::ifstream trace(image.Folder() / "trace");
  for (std::string line; std::getline(trace, line);) {
    const std::string name = line.substr(0, line.find('('));
    const int occurrence = ++counts[name];
    const bool on_image = line.find(image.Setting() + ">") != std::string::npos;
    if (on_image && (name == "pwrite64" || name == "fdatasync")) {
      calls.push_back(name + ":when=" + std::to_string(occurrence));
    }
  }
  return calls;
}

class ImageNothingLostTraced : public testing::TestWithParam<ImageKind> {};

TEST_P(ImageNothingLostTraced, EveryWriteAndSyncFailedOrKilledLeavesTheBootFileOldOrNew) {
  const BootContents boot = SmallBootFile();
  TempImage image(GetParam());
  const std::string fresh = Prepared(image, boot);
  const std::vector<std::string> calls = WritesAndSyncs(image);
  ASSERT_FALSE(calls.empty());
  for (const std::string& call : calls) {
    for (const char* how : {"error=EIO", "signal=SIGKILL"}) {
      const std::string name = call.substr(0, call.find(':'));
      const std::string inject = name + ":" + how + call.substr(call.find(':'));
      SCOPED_TRACE(inject);
      image.Restore(fresh);
      std::map<std::string, std::string> settings = Settings(image);
      settings["TRACED_PROGRAM"] = TOLVERIN_BINARY;
      settings["TRACE_INJECT"] = inject;
      const RunResult run = RunProcess(IMAGE_TRACED_RUN, settings);
      // A failed write stops the run with its report, unless it set attributes, which is let be.
      EXPECT_EQ(run.exit_code == -1, inject.find("SIGKILL") != std::string::npos) << run.err;
      EXPECT_TRUE(OldOrNew(image, boot));
      EXPECT_TRUE(Consistent(image, true));
      EXPECT_TRUE(NextRunCompletes(image, boot));
    }
  }
  std::printf("nothing lost on a %s: %zu writes and syncs each failed and killed\n",
              KindName(GetParam()), calls.size());
}

INSTANTIATE_TEST_SUITE_P(FloppyAndFat32, ImageNothingLostTraced,
                         testing::Values(ImageKind::FLOPPY_FAT12, ImageKind::DISK_FAT32),
                         [](const testing::TestParamInfo<ImageKind>& info) {
                           return info.param == ImageKind::FLOPPY_FAT12 ? "Fat12" : "Fat32";
                         });

}  // namespace

// Failure stops: the real host with one chosen request failed, run as a whole process.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "tests/check_offsets.h"
#include "tests/drive.h"
#include "tests/run_support.h"

namespace {

const std::string Question = BoxLine(BoxText::MsdosQuestion, 3, 7);

// 306 bytes: each file goes to the host in two full blocks and a rest at close, and each full
// scan takes four reads (the last finding the end). Its lines cross the blocks' edges at 128 and
// 256, so the second and third reads come inside a line.
const std::string Before = TypicalBootFile + [] {
  std::string padding;
  for (int i = 0; i < 3; ++i) padding += ";" + std::string(60, 'x') + "\r\n";
  return padding;
}();
const std::string After = SwitchedToMsdos(Before);
// No key line, and the [Options] header ending at byte 120, so that the key line inserted after
// it crosses the rewritten file's first block edge: that write-out comes from the inserted line.
const std::string NoKey = "[Paths]\r\n;" + std::string(47, 'x') + "\r\n;" + std::string(47, 'y') +
                          "\r\n[Options]\r\nA=1\r\n";

RunRecord RunWithFault(const TempDrive& drive, const std::string& fault,
                       const std::string& version = "") {
  std::map<std::string, std::string> settings;
  if (!fault.empty()) settings["TOLVERIN_TEST_FAIL"] = fault;
  if (!version.empty()) settings["TOLVERIN_TEST_VERSION"] = version;
  return RunOnDrive(FAULT_RUNNER, drive, "no,ok", settings);
}

// Every check of the program reached by one failed request, its report naming that check's
// pinned offset. Read numbers count the full scans of passes 1, 3 and 4 (four reads each) and
// the one read of pass 2; closes count pass 2's open, which closes the file pass 1 left open.
TEST(FaultStop, EachFailingStepStopsWithItsReportAndLeavesWhatItsPassLeft) {
  const std::string none = "(absent)";
  struct Case {
    const char* fault;
    std::string_view check;  // the check that finds it
    int error;
    const std::string& before;
    std::string boot;  // the boot file afterwards
    std::string temp;  // the temporary file afterwards, or none
  } cases[] = {
      {"open:1:2", "OpenBootForScan", 2, Before, Before, none},
      {"read:1:30", "ScanAtEnd", 30, Before, Before, none},
      {"read:2:30", "ScanRead", 30, Before, Before, none},
      {"close:1:6", "CloseBootAfterScan", 6, NoKey, NoKey, none},
      {"close:1:6", "OpenBootForHeader", 6, Before, Before, none},
      {"open:2:4", "OpenBootForHeader", 4, Before, Before, none},
      {"read:5:30", "HeaderRead", 30, Before, Before, none},
      {"close:2:6", "CloseBootAfterHeader", 6, Before, Before, none},
      {"open:3:2", "OpenBootForCopy", 2, Before, Before, none},
      {"create:1:5", "CreateTemp", 5, Before, Before, none},
      {"read:6:30", "CopyAtEnd", 30, Before, Before, ""},
      {"read:7:30", "CopyRead", 30, Before, Before, ""},
      {"write:1:short", "CopyWrite", 101, Before, Before, ""},
      {"close:3:6", "CloseBootAfterCopy", 6, Before, Before, After.substr(0, 256)},
      {"write:3:29", "CloseTempAfterCopy", 29, Before, Before, After.substr(0, 256)},
      {"close:4:29", "CloseTempAfterCopy", 29, Before, Before, After},
      {"open:4:5", "OpenTempForCopyBack", 5, Before, Before, After},
      {"create:2:5", "CreateBoot", 5, Before, Before, After},
      {"setattr:1:5", "CreateBoot", 5, Before, Before, After},  // still read-only: not created
      // until the boot file written anew is closed whole, its old contents stand
      {"read:10:30", "CopyBackAtEnd", 30, Before, Before, After},
      {"read:11:30", "CopyBackRead", 30, Before, Before, After},
      {"write:4:short", "CopyBackWrite", 101, Before, Before, After},
      {"write:2:short", "InsertKeyWrite", 101, NoKey, NoKey, NoKey},
      {"write:6:29", "CloseBoot", 29, Before, Before, After},
      {"close:5:29", "CloseBoot", 29, Before, Before, After},
      {"close:6:6", "CloseTemp", 6, Before, After, After},
      {"delete:1:5", "EraseTemp", 5, Before, After, After},
  };
  std::set<std::string_view> reached;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " at " + std::string(c.check));
    ASSERT_NE(PinnedOffset(c.check), 0) << "a check with no pinned offset";
    reached.insert(c.check);
    TempDrive drive;
    drive.Put("msdos.sys", c.before, 0x27);
    RunRecord run = RunWithFault(drive, c.fault);
    EXPECT_EQ(run.result.exit_code, c.error) << run.result.err;
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(WithoutNotices(run.transcript), (Lines{Question, ReportLine(c.error, PinnedOffset(c.check))}));
    EXPECT_EQ(drive.Get("msdos.sys"), c.boot);
    if (c.temp == none)
      EXPECT_FALSE(drive.Has(TempName));
    else
      EXPECT_EQ(drive.Get(TempName), c.temp);
  }
  for (const PinnedCheck& check : PinnedChecks)
    EXPECT_TRUE(reached.contains(check.name)) << "no case reaches " << check.name;
}

TEST(FaultStop, ArchiveOnlyIsWhatAFailedFourthPassLeaves) {
  for (const char* fault : {"create:2:5", "write:4:short", "close:5:29"}) {
    SCOPED_TRACE(fault);
    TempDrive drive;
    drive.Put("msdos.sys", Before, 0x27);
    RunWithFault(drive, fault);
    EXPECT_EQ(drive.Attributes("msdos.sys"), 0x20);
  }
}

TEST(FaultStop, FailedFinalAttributesAreNoFailure) {
  TempDrive drive;
  drive.Put("msdos.sys", Before, 0x27);
  RunRecord run = RunWithFault(drive, "setattr:2:5");
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(drive.Get("msdos.sys"), After);
  EXPECT_EQ(drive.Attributes("msdos.sys") & 0x07, 0) << "left without read-only, hidden, system";
  EXPECT_FALSE(drive.Has(TempName));
}

TEST(FaultStop, AVersionBelowWindows3TouchesNothing) {
  TempDrive drive;
  drive.Put("msdos.sys", Before, 0x27);
  RunRecord run = RunWithFault(drive, "", "0x0002");
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.transcript, Lines{});
  EXPECT_EQ(drive.Names(), Lines{"msdos.sys"});
  EXPECT_EQ(drive.Get("msdos.sys"), Before);
}

}  // namespace

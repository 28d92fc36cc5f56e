// Failure stops: the real host with one chosen request failed, run as a whole process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/process.h"
#include "tests/run_support.h"

namespace {

using Lines = std::vector<std::string>;

const std::string TempName = "$$temp$$.$$$";
const std::string Question = BoxLine("Restart in MSDOS mode now?", 3, 7);

// Long enough that each file goes to the host in two full blocks and a rest at close.
const std::string Before = TypicalBootFile + [] {
  std::string padding;
  for (int i = 0; i < 3; ++i) padding += ";" + std::string(60, 'x') + "\r\n";
  return padding;
}();
const std::string After = [] {
  std::string s = Before;
  s.replace(s.find("BootWin=1"), 9, "BootWin=0");
  return s;
}();

std::string Report(int error, int offset) {
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error %03d at 0001:%04X.", error & 0xFF, offset);
  return ReportLine(text, 1);
}

struct Outcome {
  RunResult result;
  Lines transcript;
};

Outcome RunWithFault(const TempDrive& drive, const std::string& fault, const std::string& version = "") {
  TempDrive logs;
  std::string transcript = (logs.Path() / "transcript").string();
  std::map<std::string, std::string> settings = {{"TOLVERIN_DRIVE_C", drive.Setting()},
                                                 {"TOLVERIN_ANSWERS", "no,ok"},
                                                 {"TOLVERIN_TRANSCRIPT", transcript}};
  if (!fault.empty()) settings["TOLVERIN_TEST_FAIL"] = fault;
  if (!version.empty()) settings["TOLVERIN_TEST_VERSION"] = version;
  return {RunProcess(FAULT_RUNNER, settings), logs.Lines("transcript")};
}

TEST(FaultStop, EachFailingStepStopsWithItsReportAndLeavesWhatItsPassLeft) {
  const std::string none = "(absent)";
  struct Case {
    const char* fault;
    int error;
    int offset;          // the check that finds it
    std::string boot;    // the boot file afterwards
    std::string temp;    // the temporary file afterwards, or none
  } cases[] = {
      {"open:1:2", 2, 0x0071, Before, none},
      {"read:1:30", 30, 0x0083, Before, none},
      {"open:2:4", 4, 0x00DE, Before, none},
      {"close:2:6", 6, 0x0157, Before, none},
      {"create:1:5", 5, 0x0182, Before, none},
      {"write:1:short", 101, 0x0200, Before, ""},
      {"write:3:29", 29, 0x022B, Before, After.substr(0, 256)},
      {"open:4:5", 5, 0x0244, Before, After},
      {"create:2:5", 5, 0x0267, Before, After},
      {"setattr:1:5", 5, 0x0267, Before, After},  // still read-only, so not created anew
      // until the boot file written anew is closed whole, its old contents stand
      {"write:4:short", 101, 0x02AB, Before, After},
      {"write:6:29", 29, 0x0323, Before, After},
      {"close:5:29", 29, 0x0323, Before, After},
      {"close:6:6", 6, 0x0346, After, After},
      {"delete:1:5", 5, 0x0358, After, After},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDrive drive;
    drive.Put("msdos.sys", Before, 0x27);
    Outcome run = RunWithFault(drive, c.fault);
    EXPECT_EQ(run.result.exit_code, c.error) << run.result.err;
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.transcript, (Lines{Question, Report(c.error, c.offset)}));
    EXPECT_EQ(drive.Get("msdos.sys"), c.boot);
    if (c.temp == none)
      EXPECT_FALSE(drive.Has(TempName));
    else
      EXPECT_EQ(drive.Get(TempName), c.temp);
  }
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
  Outcome run = RunWithFault(drive, "setattr:2:5");
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(drive.Get("msdos.sys"), After);
  EXPECT_EQ(drive.Attributes("msdos.sys") & 0x07, 0) << "left without read-only, hidden, system";
  EXPECT_FALSE(drive.Has(TempName));
}

TEST(FaultStop, AVersionBelowWindows3TouchesNothing) {
  TempDrive drive;
  drive.Put("msdos.sys", Before, 0x27);
  Outcome run = RunWithFault(drive, "", "0x0002");
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.transcript, Lines{});
  EXPECT_EQ(drive.Names(), Lines{"msdos.sys"});
  EXPECT_EQ(drive.Get("msdos.sys"), Before);
}

}  // namespace

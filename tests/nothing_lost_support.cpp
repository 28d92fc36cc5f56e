/*
 * Builds boot files paired with the text expected after the switch, puts one on a temporary drive
 * and judges what a run has left there. The checks return gtest assertion results, so a caller
 * sees the reason for a failure and can add to it. NextRunCompletes changes the drive, since it
 * runs the real program again before handing over to Switched; a check of what an earlier run left
 * has to come before it.
 */
#include "tests/nothing_lost_support.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/run_support.h"

namespace {

// Where two texts first differ, so that a failure shows it without megabytes of bytes.
std::string Difference(const std::string& got, const std::string& want) {
  // With both ends given, mismatch stops at the end of the shorter text, so a truncated file
  // reports its own length: "abc" against "abcdef" differs at byte 3.
  const size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                    got.begin();
  return std::to_string(got.size()) + " bytes, differing from the " +
         std::to_string(want.size()) + " expected at byte " + std::to_string(at);
}

}  // namespace

BootContents SmallBootFile() {
  std::string text = TypicalBootFile;
  // Lines of 63 to 67 bytes, counting the semicolon and the line end, 325 bytes in all.
  for (int i = 0; i < 5; ++i) text.append(";").append(60 + i, 'x').append("\r\n");
  return {text, SwitchedToMsdos(text)};
}

BootContents LargeBootFile(size_t bytes) {
  std::string text =
      "[Paths]\r\nWinDir=C:\\WINDOWS\r\nWinBootDir=C:\\WINDOWS\r\nHostWinBootDrv=C\r\n\r\n";
  // The size is tested before each line and the options follow the loop, so the text always comes
  // out longer than asked for.
  for (unsigned line = 0; text.size() < bytes; ++line) {
    text.append(";The following lines are required for compatibility with other programs ")
        .append(std::to_string(line))
        .append(line % 7, 'x')
        .append("\r\n");
    if (line % 50 == 0) text.append("Network=").append(std::to_string(line % 2)).append("\r\n");
  }
  text += "\r\n[Options]\r\nBootMulti=1\r\nBootWin=1\r\nBootGUI=1\r\nLogo=0\r\n";
  return {text, SwitchedToMsdos(text)};
}

void PutBootFile(TempDrive& drive, const BootContents& boot) {
  drive.Put(BootName, boot.before, 0x27);
}

testing::AssertionResult OldOrNew(const TempDrive& drive, const BootContents& boot) {
  if (!drive.Has(BootName)) return testing::AssertionFailure() << "the boot file is gone";
  const std::string now = drive.Get(BootName);
  if (now == boot.before || now == boot.after) return testing::AssertionSuccess();
  // Measured against the new contents only, even where the damaged file is closer to the old ones.
  return testing::AssertionFailure() << "the boot file is neither old nor new: "
                                     << Difference(now, boot.after);
}

testing::AssertionResult NoStagingFileLeft(const TempDrive& drive) {
  for (const std::string& name : drive.Names()) {
    if (name.starts_with(".tolverin-stage-"))
      return testing::AssertionFailure() << "left behind: " << name;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult Switched(const TempDrive& drive, const BootContents& boot) {
  // Comparing the whole list also fails when the boot file itself is missing, so the reads below
  // have a file to look at.
  if (drive.Names() != std::vector<std::string>{BootName}) {
    std::string names;
    for (const std::string& name : drive.Names()) names += " " + name;
    return testing::AssertionFailure() << "more than the boot file is left:" << names;
  }
  if (drive.Get(BootName) != boot.after)
    return testing::AssertionFailure() << "the boot file is not switched: "
                                       << Difference(drive.Get(BootName), boot.after);
  // The same value PutBootFile sets: a run that clears read-only in order to write must put it
  // back.
  if (drive.Attributes(BootName) != 0x27)
    return testing::AssertionFailure() << "the boot file has attributes "
                                       << drive.Attributes(BootName);
  return testing::AssertionSuccess();
}

testing::AssertionResult NextRunCompletes(const TempDrive& drive, const BootContents& boot) {
  const RunResult run = RunOnDrive(TOLVERIN_BINARY, drive, "no,ok").result;
  if (run.exit_code != 0)
    return testing::AssertionFailure() << "the next run ended with " << run.exit_code << ": "
                                       << run.err;
  return Switched(drive, boot) << " after the next run";
}

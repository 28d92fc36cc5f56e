// Scripted answers as whole runs: one script fits a run whether the boot file is there, missing
// or of invalid format, since a box with OK alone takes an answer only when it is ok or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/run_support.h"

namespace {

// The failure text shows the state as a number: 0 present, 1 missing, 2 invalid.
enum class BootFile { present, missing, invalid };

// The section and its entry are in order, but the junk line ahead of them makes the program refuse
// the format after it has asked its question.
const std::string InvalidBootFile = "junk\r\n[Options]\r\nBootWin=1\r\n";

// The numbers are the Windows ones: style 3 has Yes, No and Cancel, 0 has OK alone; results are 1
// OK, 2 Cancel, 6 Yes, 7 No, and 0 for an answer of none.
struct Box {
  std::string text;
  int style;
  int result;
};

struct ScriptCase {
  const char* answers;
  BootFile file;
  int exit_code;
  std::vector<Box> boxes;
  bool switched;
};

TEST(ScriptedAnswers, OneScriptFitsTheFilePresentMissingOrInvalid) {
  using namespace BoxText;
  // With "no" and the file present, the question takes 7 and the notice, with no answer left, gets
  // 1. An empty script leaves the question at 2, Cancel. Where a script fails with 255, no box is
  // expected in the transcript.
  const ScriptCase cases[] = {
      {"no", BootFile::present, 0, {{MsdosQuestion, 3, 7}, {MsdosNotice, 0, 1}}, true},
      {"no,ok", BootFile::present, 0, {{MsdosQuestion, 3, 7}, {MsdosNotice, 0, 1}}, true},
      {"no,yes", BootFile::present, 0, {{MsdosQuestion, 3, 7}, {MsdosNotice, 0, 1}}, true},
      {"none,none", BootFile::present, 0, {{MsdosQuestion, 3, 0}, {MsdosNotice, 0, 0}}, true},
      {"yes,ok", BootFile::present, 0, {{MsdosQuestion, 3, 6}, {MsdosNotice, 0, 1}}, true},
      {"cancel", BootFile::present, 0, {{MsdosQuestion, 3, 2}}, false},
      {"", BootFile::present, 0, {{MsdosQuestion, 3, 2}}, false},
      {"ok", BootFile::present, 255, {}, false},  // the question has no OK button
      {"ok,no", BootFile::present, 255, {}, false},
      {"no", BootFile::missing, 0, {{MsdosSysMissing, 0, 1}}, false},
      {"no,ok", BootFile::missing, 0, {{MsdosSysMissing, 0, 1}}, false},
      {"cancel", BootFile::missing, 0, {{MsdosSysMissing, 0, 1}}, false},
      {"none", BootFile::missing, 0, {{MsdosSysMissing, 0, 0}}, false},
      {"no", BootFile::invalid, 0, {{MsdosQuestion, 3, 7}, {InvalidFormat, 0, 1}}, false},
      {"no,ok", BootFile::invalid, 0, {{MsdosQuestion, 3, 7}, {InvalidFormat, 0, 1}}, false},
      {"ok", BootFile::invalid, 255, {}, false},
  };
  for (const ScriptCase& run : cases) {
    TempDrive drive;
    const std::string before = run.file == BootFile::invalid ? InvalidBootFile : TypicalBootFile;
    if (run.file != BootFile::missing) drive.Put("MSDOS.SYS", before, 0x27);
    const RunRecord record = RunOnDrive(TOLVERIN_BINARY, drive, run.answers);
    const std::string what = std::string("answers \"") + run.answers + "\", file " +
                             std::to_string(static_cast<int>(run.file));
    EXPECT_EQ(record.result.exit_code, run.exit_code) << what << "\n" << record.result.err;
    Lines boxes;
    for (const Box& box : run.boxes) boxes.push_back(BoxLine(box.text, box.style, box.result));
    Lines shown;
    for (const std::string& line : record.transcript) {
      // The transcript can hold other events too, so the box lines are picked out in order before
      // the comparison.
      if (line.starts_with(R"({"event":"box")")) shown.push_back(line);
    }
    EXPECT_EQ(shown, boxes) << what;
    if (run.file == BootFile::missing) {
      EXPECT_FALSE(drive.Has("MSDOS.SYS")) << what;
    } else {
      // A refused or cancelled run has to leave the file byte for byte as it was.
      EXPECT_EQ(drive.Get("MSDOS.SYS"), run.switched ? SwitchedToMsdos(before) : before) << what;
    }
  }
}

}  // namespace

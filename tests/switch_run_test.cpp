// The program as whole-process runs on temporary drives, with scripted answers and the transcript.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/process.h"
#include "tests/rewrite_cases.h"
#include "tests/run_support.h"

namespace {

using namespace std::string_literals;
using namespace BoxText;

// Runs build/tolverin on the drive, which never writes standard output.
RunRecord RunSwitch(const TempDrive& drive, const std::string& answers,
                    std::map<std::string, std::string> settings = {}) {
  RunRecord run = RunOnDrive(TOLVERIN_BINARY, drive, answers, std::move(settings));
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function giving a
  // RunRecord cannot do.
  EXPECT_EQ(run.result.out, "") << "the program never writes standard output";
  return run;
}

// Each way a run can end, with what the user sees and what is left on the drive.
TEST(SwitchRun, EveryEndOfARun) {
  const std::string Switched = SwitchedToMsdos(TypicalBootFile);
  struct Case {
    const char* what;
    std::map<std::string, std::string> settings;
    // One answer for each box, in order, split by commas: "yes,ok" answers the question with 6 and
    // the notice with 1. In the transcripts below, no is 7, cancel is 2 and a box that was not
    // shown is 0.
    std::string answers;
    std::string file;                   // the boot file put on the drive, "" for none
    int exit_code;
    Lines transcript;
    std::optional<std::string> after;   // the boot file afterwards; nullopt: untouched
  } cases[] = {
      {"yes, restart refused", {}, "yes,ok", "msdos.sys", 0,
       {BoxLine(MsdosQuestion, 3, 6), RestartLine("refused"), BoxLine(MsdosNotice, 0, 1)}, Switched},
      {"no", {}, "no,ok", "msdos.sys", 0,
       {BoxLine(MsdosQuestion, 3, 7), BoxLine(MsdosNotice, 0, 1)}, Switched},
      {"box not shown is taken as no", {}, "none,none", "msdos.sys", 0,
       {BoxLine(MsdosQuestion, 3, 0), BoxLine(MsdosNotice, 0, 0)}, Switched},
      {"no answers: the question is left", {}, "", "msdos.sys", 0,
       {BoxLine(MsdosQuestion, 3, 2)}, std::nullopt},
      {"cancel", {}, "cancel", "msdos.sys", 0, {BoxLine(MsdosQuestion, 3, 2)}, std::nullopt},
      {"yes, restart goes ahead", {{"TOLVERIN_RESTART_COMMAND", "true"}}, "yes", "msdos.sys", 0,
       {BoxLine(MsdosQuestion, 3, 6), RestartLine("restarted")}, Switched},
      {"restart command fails", {{"TOLVERIN_RESTART_COMMAND", "exit 3"}}, "yes,ok", "msdos.sys", 0,
       {BoxLine(MsdosQuestion, 3, 6), RestartLine("refused"), BoxLine(MsdosNotice, 0, 1)}, Switched},
      {"empty restart command names nothing to run", {{"TOLVERIN_RESTART_COMMAND", ""}}, "yes,ok",
       "msdos.sys", 0,
       {BoxLine(MsdosQuestion, 3, 6), RestartLine("refused"), BoxLine(MsdosNotice, 0, 1)}, Switched},
      {"msdos.sys missing", {}, "ok", "", 0, {BoxLine(MsdosSysMissing, 0, 1)},
       std::nullopt},
      {"msdos.w40 missing", {{"TOLVERIN_WINVER", "3.10"}}, "ok", "msdos.sys", 0,
       {BoxLine(MsdosW40Missing, 0, 1)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrive drive;
    const std::string& before = TypicalBootFile;
    // 0x27 is read-only, hidden, system and archive (1 + 2 + 4 + 0x20). All four must be there
    // again after the run, whether or not the file was rewritten.
    if (!c.file.empty()) drive.Put(c.file, before, 0x27);
    RunRecord run = RunSwitch(drive, c.answers, c.settings);
    EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.err;
    // The host's notices are dropped, so the cases need not carry its wording; the boxes and
    // restarts must still match in number and order.
    EXPECT_EQ(WithoutNotices(run.transcript), c.transcript);
    Lines names = c.file.empty() ? Lines{} : Lines{c.file};
    EXPECT_EQ(drive.Names(), names) << "no temporary file or second boot file is left";
    // With no file put there is nothing to read back. In the msdos.w40 case msdos.sys was put, and
    // it must come through unchanged.
    if (c.file.empty()) continue;
    EXPECT_EQ(drive.Get(c.file), c.after.value_or(before));
    EXPECT_EQ(drive.Attributes(c.file), 0x27);
  }
}

// The choice shows in four places: the question, the notice, the file changed and the digit
// written. Minor versions 95 and 99 under major 3 give msdos.sys and 0; 3.94 falls just short.
// 4.00 goes with msdos.w40 too, so a higher version alone does not pick msdos.sys.
TEST(SwitchRun, TheVersionPicksFileAndMode) {
  struct Case {
    // Given as major.minor or as the raw number, which has the major version in its low byte:
    // 0x5F03 is major 3 and minor 0x5F, or 95, the same as 3.95.
    std::string winver;
    std::string file;
    std::string question;
    char mode;
  } cases[] = {
      {"3.95", "msdos.sys", MsdosQuestion, '0'},
      {"0xFFFF5F03", "msdos.sys", MsdosQuestion, '0'},  // the high 16 bits are not looked at
      {"3.99", "msdos.sys", MsdosQuestion, '0'},
      {"3.94", "msdos.w40", Win95Question, '1'},
      {"3.10", "msdos.w40", Win95Question, '1'},
      {"4.00", "msdos.w40", Win95Question, '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.winver);
    TempDrive drive;
    // Both files are there, and x is neither digit, so a write to either one shows, whichever mode
    // it was for.
    drive.Put("msdos.sys", "[Options]\r\nBootWin=x\r\n");
    drive.Put("msdos.w40", "[Options]\r\nBootWin=x\r\n");
    RunRecord run = RunSwitch(drive, "no,ok", {{"TOLVERIN_WINVER", c.winver}});
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    std::string notice = c.mode == '0' ? MsdosNotice : Win95Notice;
    // Compared with the notices left in: a run that goes well must add none.
    EXPECT_EQ(run.transcript, (Lines{BoxLine(c.question, 3, 7), BoxLine(notice, 0, 1)}));
    std::string other = c.file == "msdos.sys" ? "msdos.w40" : "msdos.sys";
    EXPECT_EQ(drive.Get(c.file), std::string("[Options]\r\nBootWin=") + c.mode + "\r\n");
    EXPECT_EQ(drive.Get(other), "[Options]\r\nBootWin=x\r\n");
  }
}

// What the rewrite makes of each kind of content, Windows 95 answering No.
TEST(SwitchRun, RewriteOfEachKindOfContent) {
  for (const RewriteCase& c : RewriteCases()) {
    SCOPED_TRACE(c.what);
    TempDrive drive;
    drive.Put("MSDOS.SYS", c.before);
    RunRecord run = RunSwitch(drive, "no,ok");
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_EQ(drive.Get("MSDOS.SYS"), c.after);
    EXPECT_EQ(drive.Attributes("MSDOS.SYS"), 0x27);
    // Other tests put the file in small letters, so the name is found in either spelling, and the
    // one on the drive must survive the rewrite.
    EXPECT_EQ(drive.Names(), Lines{"MSDOS.SYS"}) << "rewritten in place under its own name";
  }
}

TEST(SwitchRun, FilesThatAreNoBootFileAreLeftAsTheyWere) {
  // The first five fail on their first line, which has to be a bracketed header starting in the
  // first column. The last three have a good first line and fail on an LF with no CR before it,
  // wherever in the file it stands.
  const std::string cases[] = {
      " [Paths]\r\n",             // a blank first
      "[Options\r\nBootWin=1\r\n",  // no closing bracket
      "BootWin=1\r\n[Options]\r\n",
      "\r\n[Options]\r\n",        // an empty first line
      "",                         // an empty file
      "[Options]\nBootWin=1\n",   // LF line ends: the key line would stay as it was
      "[Options]\r\nBootWin=1\r\nA=1\nB=2\r\n",  // one LF that follows no CR
      "[Options]\r\nBootWin=1\r\n" + std::string(79, 'x') + "\ny\r\n",  // behind the 79th
  };
  for (const std::string& before : cases) {
    SCOPED_TRACE(before);
    TempDrive drive;
    // No archive bit here, unlike the 0x27 of other tests, so a run that set the usual attributes
    // instead of keeping the old ones would be caught.
    drive.Put("msdos.sys", before, 0x06);
    RunRecord run = RunSwitch(drive, "no,ok");
    EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
    // The question still comes first: the format is found wrong only after the user has answered.
    EXPECT_EQ(WithoutNotices(run.transcript),
              (Lines{BoxLine(MsdosQuestion, 3, 7), BoxLine(InvalidFormat, 0, 1)}));
    EXPECT_EQ(drive.Get("msdos.sys"), before);
    EXPECT_EQ(drive.Attributes("msdos.sys"), 0x06);
    EXPECT_EQ(drive.Names(), Lines{"msdos.sys"});
  }
}

TEST(SwitchRun, WindowsThreeSwitchesTheW40FileToWin95) {
  TempDrive drive;
  // Only the W40 file is put, so the switch must work without msdos.sys. The digit goes from 0 to
  // 1, the reverse of the switch to MSDOS mode.
  drive.Put("msdos.w40", "[Paths]\r\n[Options]\r\nBootWin=0\r\n", 0x27);
  RunRecord run = RunSwitch(drive, "no,ok", {{"TOLVERIN_WINVER", "3.10"}});
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(drive.Get("msdos.w40"), "[Paths]\r\n[Options]\r\nBootWin=1\r\n");
  EXPECT_EQ(run.transcript, (Lines{BoxLine(Win95Question, 3, 7), BoxLine(Win95Notice, 0, 1)}));
}

TEST(SwitchRun, ALeftOverTemporaryFileIsEmptiedAndDeleted) {
  TempDrive drive;
  drive.Put("msdos.sys", TypicalBootFile);
  // Far longer than the 117 bytes of the boot file, so old bytes not cleared away would end up
  // behind the copied text.
  drive.Put(TempName, std::string(1000, 'j'));
  RunRecord run = RunSwitch(drive, "no,ok");
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(drive.Names(), Lines{"msdos.sys"});
  EXPECT_EQ(drive.Lines("msdos.sys")[7], "BootWin=0\r");
}

TEST(SwitchRun, ADirectoryOfThatNamePassesTheProbeAndFailsAtTheFirstOpen) {
  TempDrive drive;
  std::filesystem::create_directory(drive.Path() / "msdos.sys");
  RunRecord run = RunSwitch(drive, "no,ok");
  // The exit code is the error number the report shows, here 5, which DOS gives for access denied.
  EXPECT_EQ(run.result.exit_code, 5);
  EXPECT_EQ(WithoutNotices(run.transcript), (Lines{BoxLine(MsdosQuestion, 3, 7),
                                   ReportLine("Runtime error 005 at 0001:0071.", 1)}));
  EXPECT_EQ(drive.Names(), Lines{"msdos.sys"});
}

TEST(SwitchRun, BadSettingsRefuseTheStartAndTouchNothing) {
  const std::map<std::string, std::string> cases[] = {
      {{"TOLVERIN_WINVER", "3.9"}},
      {{"TOLVERIN_WINVER", "banana"}},
      {{"TOLVERIN_WINVER", "2.10"}},  // below Windows 3.0
      {{"TOLVERIN_WINVER", "0x0002"}},
      {{"TOLVERIN_ANSWERS", "yes,perhaps"}},
      {{"TOLVERIN_DRIVE_C", "/nonexistent/drive"}},
  };
  for (const auto& settings : cases) {
    // Each case has exactly one setting, so begin() names the whole case.
    SCOPED_TRACE(settings.begin()->first + "=" + settings.begin()->second);
    TempDrive drive;
    drive.Put("msdos.sys", TypicalBootFile, 0x27);
    std::map<std::string, std::string> all = {{"TOLVERIN_DRIVE_C", drive.Setting()},
                                              {"TOLVERIN_ANSWERS", "no,ok"}};
    // Assigned and not inserted: a case's own value must replace the good drive or answers set
    // above.
    for (const auto& [name, value] : settings) all[name] = value;
    RunResult result = RunProcess(TOLVERIN_BINARY, all);
    EXPECT_EQ(result.exit_code, 255);
    EXPECT_EQ(result.out, "");
    // Has to come before the line check: with an empty text, find gives npos and size() - 1 wraps
    // round to the same value, so that check would pass.
    ASSERT_FALSE(result.err.empty());
    // The first line feed being the last character proves there is just one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(drive.Get("msdos.sys"), TypicalBootFile);
    EXPECT_EQ(drive.Names(), Lines{"msdos.sys"});
  }
}

TEST(SwitchRun, ADriveInUseRefusesTheStartAndTouchesNothing) {
  TempDrive drive, logs;
  drive.Put("msdos.sys", TypicalBootFile, 0x27);
  // A directory can only be opened for reading, which is enough for flock. If the open fails,
  // flock fails on -1 and the test stops there.
  const int held = open(drive.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0) << "as another task holds it";
  const std::string transcript = (logs.Path() / "transcript").string();
  RunResult result = RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive.Setting()},
                                                  {"TOLVERIN_ANSWERS", "no,ok"},
                                                  {"TOLVERIN_TRANSCRIPT", transcript}});
  // The lock lasts as long as this descriptor is open, so it is closed only after the run has
  // ended.
  close(held);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_NE(result.err.find("in use"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  EXPECT_EQ(drive.Get("msdos.sys"), TypicalBootFile);
  EXPECT_EQ(drive.Attributes("msdos.sys"), 0x27);
  EXPECT_EQ(drive.Names(), Lines{"msdos.sys"});
  // The refusal comes before the transcript is created, so not even an empty one is left.
  EXPECT_FALSE(logs.Has("transcript"));
}

// The test runs have no display and no terminal: with no way to ask, nothing is rewritten.
TEST(SwitchRun, WithNoWayToAskTheStartIsRefused) {
  TempDrive drive;
  drive.Put("msdos.sys", TypicalBootFile, 0x27);
  // TOLVERIN_ANSWERS is left out altogether, which RunOnDrive cannot do, as it sets one even for
  // an empty string. Set but empty is another case: there the question is recorded and taken as
  // cancelled.
  RunResult result = RunProcess(TOLVERIN_BINARY, {{"TOLVERIN_DRIVE_C", drive.Setting()}});
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_NE(result.err.find("no message box can be shown"), std::string::npos) << result.err;
  EXPECT_EQ(drive.Get("msdos.sys"), TypicalBootFile);
}

// A restart command may leave a process behind; it must not keep the drive for itself. The
// process's output goes elsewhere, so that the first run ends while it still lives.
TEST(SwitchRun, AProcessTheRestartCommandLeavesDoesNotHoldTheDrive) {
  TempDrive drive;
  drive.Put("msdos.sys", TypicalBootFile, 0x27);
  // The & lets the shell end at once with success, so the restart counts as done while sleep lives
  // on for five seconds.
  RunRecord restarted = RunSwitch(
      drive, "yes", {{"TOLVERIN_RESTART_COMMAND", "sleep 5 </dev/null >/dev/null 2>&1 &"}});
  // Fatal, because without a restart that went ahead no process was left behind and the second run
  // would prove nothing.
  ASSERT_EQ(restarted.transcript, (Lines{BoxLine(MsdosQuestion, 3, 6), RestartLine("restarted")}));
  // This starts while sleep is still running. Had sleep inherited the lock on the drive, the start
  // would be refused with 255 and no box shown.
  RunRecord next = RunSwitch(drive, "cancel");
  EXPECT_EQ(next.result.exit_code, 0) << next.result.err;
  EXPECT_EQ(next.transcript, Lines{BoxLine(MsdosQuestion, 3, 2)});
}

// The boot file is replaced by a new file: it keeps the owner it had. Only root can give a file
// to another owner, so the case is root's.
TEST(SwitchRun, TheRewrittenFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can put a file of another owner on the drive";
  // Bare numbers are enough for chown; no such user or group has to exist.
  constexpr uid_t owner = 4321;
  constexpr gid_t group = 8765;
  TempDrive drive;
  drive.Put("msdos.sys", TypicalBootFile, 0x27);
  const std::string path = (drive.Path() / "msdos.sys").string();
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  RunRecord run = RunSwitch(drive, "no,ok");
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  // Checked first, since a file that was never rewritten would keep its owner anyway.
  EXPECT_EQ(drive.Lines("msdos.sys")[7], "BootWin=0\r");
  // The word struct is needed, because the function stat hides the type of the same name.
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(after.st_gid, group);
}

}  // namespace

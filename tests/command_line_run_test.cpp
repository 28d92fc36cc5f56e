// The command line of build/tolverin as whole processes: --help and --version, refusals, and
// options over the environment.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/drive.h"
#include "tests/process.h"
#include "tests/run_support.h"

namespace {

using Words = std::vector<std::string>;

// A drive C: as a killed run left it: the boot file and a staging file that a start removes.
class CommandLineRun : public testing::Test {
 protected:
  void SetUp() override {
    drive_.Put("MSDOS.SYS", TypicalBootFile, 0x27);
    drive_.Put(".tolverin-stage-MSDOS.SYS-1-1", "half");
  }
  // Runs with the drive and a script in the environment, so that a run that starts is answered.
  RunResult Run(const Words& words) {
    return RunProcess(TOLVERIN_BINARY,
                      {{"TOLVERIN_DRIVE_C", drive_.Setting()}, {"TOLVERIN_ANSWERS", "no,ok"}},
                      words);
  }
  void ExpectUntouched() {
    EXPECT_EQ(drive_.Names(),
              (std::vector<std::string>{".tolverin-stage-MSDOS.SYS-1-1", "MSDOS.SYS"}));
    EXPECT_EQ(drive_.Get("MSDOS.SYS"), TypicalBootFile);
    EXPECT_EQ(drive_.Attributes("MSDOS.SYS"), 0x27);
  }
  TempDrive drive_;
};

TEST_F(CommandLineRun, HelpAndVersionPrintAndTouchNothing) {
  const std::pair<Words, std::string> runs[] = {
      {{"--help"}, "Usage: tolverin [OPTION]...\n"},
      {{"-h"}, "Usage: tolverin"},
      {{"--version"}, "tolverin 1.0\nTolverin v1.00  -  Morrowgale\nhost: Linux"},
      {{"--drive=/nowhere", "-V"}, "tolverin 1.0\n"},
  };
  for (const auto& [words, start] : runs) {
    const RunResult run = Run(words);
    EXPECT_EQ(run.exit_code, 0) << words[0];
    EXPECT_TRUE(run.out.starts_with(start)) << run.out;
    EXPECT_EQ(run.err, "");
    ExpectUntouched();
  }
}

TEST_F(CommandLineRun, UnknownOptionOrStrayArgumentIsRefusedWithUsage) {
  for (const Words& words :
       {Words{"--bogus"}, Words{"MSDOS.SYS"}, Words{"--drive"}, Words{"--", "--help"}}) {
    const RunResult run = Run(words);
    EXPECT_EQ(run.exit_code, 255) << words[0];
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tolverin: ")) << run.err;
    EXPECT_NE(run.err.find("\nUsage: tolverin [OPTION]...\n"), std::string::npos) << run.err;
    ExpectUntouched();
  }
}

TEST_F(CommandLineRun, OptionsGoOverTheEnvironment) {
  const std::string msdos_mode = SwitchedToMsdos(TypicalBootFile);
  TempDrive other;
  other.Put("MSDOS.W40", msdos_mode, 0x27);
  // The environment's drive and script would switch MSDOS.SYS; the options switch MSDOS.W40.
  const RunResult run = Run({"--drive", other.Setting(), "--winver=3.10", "--answers=no,ok"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ExpectUntouched();
  EXPECT_EQ(other.Get("MSDOS.W40"), TypicalBootFile);
}

// A refusal names the setting as the user gave it: the option, or the variable.
TEST_F(CommandLineRun, ASettingThatCannotBeReadIsRefusedByTheNameGiven) {
  const struct {
    std::map<std::string, std::string> environment;
    Words words;
    std::string said;
  } runs[] = {
      {{}, {"--winver=2.10"},
       "tolverin: --winver: \"2.10\" is Windows 2.10: Windows 3.0 or later is needed\n"},
      {{{"TOLVERIN_WINVER", "2.10"}}, {},
       "tolverin: TOLVERIN_WINVER: \"2.10\" is Windows 2.10: Windows 3.0 or later is needed\n"},
      {{}, {"--drive=~/vm/win95.img"},
       "tolverin: --drive: \"~/vm/win95.img\" does not exist: the shell does not expand ~ after "
       "\"=\": write --drive ~/vm/win95.img\n"},
  };
  for (const auto& [environment, words, said] : runs) {
    std::map<std::string, std::string> variables = {{"TOLVERIN_DRIVE_C", drive_.Setting()},
                                                    {"TOLVERIN_ANSWERS", "no,ok"}};
    for (const auto& [name, value] : environment) variables[name] = value;
    const RunResult run = RunProcess(TOLVERIN_BINARY, variables, words);
    EXPECT_EQ(run.err, said);
    EXPECT_EQ(run.exit_code, 255);
    ExpectUntouched();
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/json_text.h"
#include "host/linux/linux_host.h"
#include "host/win16.h"
#include "tests/drive.h"
#include "tests/host_fixture.h"

namespace {

constexpr const char* CAPTION = "Tolverin v1.00  -  Morrowgale";
constexpr uint16_t REPORT_STYLE = MB_OK | MB_ICONHAND | MB_SYSTEMMODAL;

// A host with a transcript in a fresh directory, answering from the given script.
class HostBoxes : public testing::Test {
 protected:
  LinuxHost Host(const std::string& answers, std::optional<std::string> restart = {}) const {
    Variables variables = {{"TOLVERIN_DRIVE_C", drive_.Setting()},
                           {"TOLVERIN_ANSWERS", answers},
                           {"TOLVERIN_TRANSCRIPT", transcript_}};
    if (restart) variables["TOLVERIN_RESTART_COMMAND"] = *restart;
    return LinuxHost{EnvironmentOf(variables)};
  }

  std::vector<std::string> Lines() const { return drive_.Lines("transcript.jsonl"); }

  TempDrive drive_;
  const std::string transcript_ = (drive_.Path() / "transcript.jsonl").string();
};

TEST_F(HostBoxes, BoxesAndRestartsAreAppendedAsJsonLines) {
  std::ofstream(transcript_) << "{\"earlier\":1}\n";
  LinuxHost host = Host("no,ok");
  ASSERT_NE(host.InitTask(), 0);
  EXPECT_EQ(host.MessageBox(0, "Restart in MSDOS mode now?", CAPTION, MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(host.ExitWindows(EW_REBOOTSYSTEM, 0), 0);
  EXPECT_EQ(host.MessageBox(0, "Cannot read c:\\msdos.sys", nullptr, REPORT_STYLE), IDOK);
  EXPECT_EQ(host.MessageBox(0, "", CAPTION, MB_OK), IDOK) << "the script has run out";
  EXPECT_EQ(
      Lines(),
      (std::vector<std::string>{
          R"({"earlier":1})",
          R"({"event":"box","owner":0,"caption":"Tolverin v1.00  -  Morrowgale","text":"Restart in MSDOS mode now?","style":3,"result":7})",
          R"({"event":"restart","code":67,"reserved":0,"outcome":"refused"})",
          R"({"event":"box","owner":0,"caption":null,"text":"Cannot read c:\\msdos.sys","style":4112,"result":1})",
          R"({"event":"box","owner":0,"caption":"Tolverin v1.00  -  Morrowgale","text":"","style":0,"result":1})",
      }));
}

TEST(JsonText, AnsiTextIsEscapedAndUtf8) {
  const std::pair<std::string, std::string> texts[] = {
      {"say \"no\"", R"("say \"no\"")"},
      {"c:\\msdos.sys", R"("c:\\msdos.sys")"},
      {"one\r\ntwo\t\x1F\x7F", R"("one\u000d\u000atwo\u0009\u001f\u007f")"},
      {"\xE9t\xE9 \x80 \xFF", "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xC3\xBF\""},
      {"\x81\x9D", R"("\u0081\u009d")"},  // unused Windows-1252 bytes: C1 controls
  };
  for (const auto& [ansi, json] : texts) EXPECT_EQ(JsonQuotedAnsi(ansi), json);
}

TEST_F(HostBoxes, AnAnswerTheBoxHasNoButtonForEndsTheTask) {
  const struct {
    const char* answers;
    uint16_t style;
    const char* said;
  } scripts[] = {
      {"ok", MB_YESNOCANCEL, R"(answer 1, "ok", is no button of the box "Restart\?")"},
      {"no,yes", MB_OK, R"(answer 2, "yes", is no button of the box "Restart\?")"},
      {"yes,cancel", REPORT_STYLE, R"(answer 2, "cancel", is no button of the box "Restart\?")"},
  };
  for (const auto& script : scripts) {
    LinuxHost host = Host(script.answers);
    EXPECT_EXIT(
        {
          host.MessageBox(0, "Restart?", CAPTION, MB_YESNOCANCEL);
          host.MessageBox(0, "Restart?", CAPTION, script.style);
        },
        testing::ExitedWithCode(255),
        std::string("^tolverin: TOLVERIN_ANSWERS: ") + script.said + "\n$");
  }
}

TEST_F(HostBoxes, ARestartCommandThatFailsIsARefusal) {
  for (std::optional<std::string> command :
       {std::optional<std::string>(), {""}, {"false"}, {"exit 3"}}) {
    LinuxHost host = Host("", command);
    EXPECT_EQ(host.ExitWindows(EW_REBOOTSYSTEM, 0), 0);
  }
  const std::string refused = R"({"event":"restart","code":67,"reserved":0,"outcome":"refused"})";
  EXPECT_EQ(Lines(), std::vector<std::string>(4, refused));
}

TEST_F(HostBoxes, ARestartCommandThatSucceedsEndsTheTaskWithZero) {
  LinuxHost host = Host("", "echo restarting; true");
  // The command's output goes to standard error: the program never writes standard output.
  EXPECT_EXIT(host.ExitWindows(EW_REBOOTSYSTEM, 0), testing::ExitedWithCode(0), "^restarting\n$");
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         R"({"event":"restart","code":67,"reserved":0,"outcome":"restarted"})"});
}

}  // namespace

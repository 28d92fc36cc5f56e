#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/json_text.h"
#include "host/linux/linux_host.h"
#include "host/win16.h"
#include "tests/drive.h"
#include "tests/host_fixture.h"

namespace {

constexpr const char* CAPTION = "Tolverin v1.00  -  Morrowgale";
// In the transcript this shows as style 4112, which is 0x1000 for system modal plus 0x10 for the
// hand icon.
constexpr uint16_t REPORT_STYLE = MB_OK | MB_ICONHAND | MB_SYSTEMMODAL;

// A host with a transcript in a fresh directory, answering from the given script.
class HostBoxes : public testing::Test {
 protected:
  LinuxHost Host(const std::string& answers, std::optional<std::string> restart = {},
                 const std::string& time_limit = "-") const {
    Variables variables = {{"TOLVERIN_DRIVE_C", drive_.Setting()},
                           {"TOLVERIN_ANSWERS", answers},
                           {"TOLVERIN_TRANSCRIPT", transcript_},
                           {"TOLVERIN_RESTART_TIME_LIMIT", time_limit}};
    // The variable stays unset unless a command is given, so that a missing command and an empty
    // one can be tested apart.
    if (restart) variables["TOLVERIN_RESTART_COMMAND"] = *restart;
    return LinuxHost{EnvironmentOf(variables)};
  }

  std::vector<std::string> Lines() const { return drive_.Lines("transcript.jsonl"); }

  TempDrive drive_;
  const std::string transcript_ = (drive_.Path() / "transcript.jsonl").string();
};

TEST_F(HostBoxes, BoxesAndRestartsAreAppendedAsJsonLines) {
  // A line written beforehand shows that the host appends and does not truncate the file.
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
          R"({"event":"notice","text":"no restart: TOLVERIN_RESTART_COMMAND is not set; set it to a command that restarts the machine"})",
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

// A name of any bytes: well-formed UTF-8 stands, C1 controls are escaped, and each byte of no
// character is escaped as its Latin-1 reading; the terminal gets question marks for both.
TEST(JsonText, BytesOfNoCharacterAreEscapedAndKeptOffTheTerminal) {
  const struct {
    std::string bytes, json, terminal;
  } texts[] = {
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
       "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\x9B" "b\xC2\x9B", R"("a\u009bb\u009b")", "a?b?"},  // alone, and the C1 control
      {"cut \xE2\x82", R"("cut \u00e2\u0082")", "cut ??"},
      // an overlong slash, a surrogate
      {"\xC0\xAF \xED\xA0\x80", R"("\u00c0\u00af \u00ed\u00a0\u0080")", "?? ???"},
      {"\xF4\x90\x80\x80\xFF", R"("\u00f4\u0090\u0080\u0080\u00ff")", "?????"},  // past U+10FFFF
      {"\x1B[2J\x7F", R"("\u001b[2J\u007f")", "?[2J?"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(JsonQuoted(t.bytes), t.json);
    EXPECT_EQ(TerminalText(t.bytes), t.terminal);
  }
}

TEST_F(HostBoxes, AnAnswerTheBoxHasNoButtonForEndsTheTask) {
  const struct {
    const char* answers;
    uint16_t style;
    const char* said;
  } scripts[] = {
      {"ok", MB_YESNOCANCEL, R"(TOLVERIN_ANSWERS: answer 1, "ok", is no button of the box "Restart\?")"},
      // the box answered first is told on a line of its own
      {"no,ok", MB_YESNOCANCEL,
       R"(box "Restart\?": no.tolverin: TOLVERIN_ANSWERS: answer 2, "ok", is no button of the box "Restart\?")"},
  };
  for (const auto& script : scripts) {
    LinuxHost host = Host(script.answers);
    EXPECT_EXIT(
        {
          host.MessageBox(0, "Restart?", CAPTION, MB_YESNOCANCEL);
          host.MessageBox(0, "Restart?", CAPTION, script.style);
        },
        testing::ExitedWithCode(255),
        std::string("^tolverin: ") + script.said + "\n$");
  }
}

TEST_F(HostBoxes, ARestartCommandThatFailsIsARefusal) {
  for (std::optional<std::string> command :
       {std::optional<std::string>(), {""}, {"false"}, {"exit 3"}}) {
    LinuxHost host = Host("", command);
    EXPECT_EQ(host.ExitWindows(EW_REBOOTSYSTEM, 0), 0);
  }
  // Each refusal is told first, as a notice: no command, or how the command ended.
  const std::vector<std::string> lines = Lines();
  // Four commands leave two lines each, the notice and then the refused restart, because every
  // host in the loop appends to the same transcript.
  ASSERT_EQ(lines.size(), 8u);
  for (size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i].rfind(R"({"event":"notice","text":")", 0), 0u) << lines[i];
    EXPECT_EQ(lines[i + 1], R"({"event":"restart","code":67,"reserved":0,"outcome":"refused"})");
  }
}

// The command and everything it started are stopped once its time is up, what ignores SIGTERM
// too: a refused restart.
TEST_F(HostBoxes, ARestartCommandPastItsTimeLimitIsStoppedAndRefused) {
  const std::string started = (drive_.Path() / "started").string();
  // The first child dies of SIGTERM. The second ignores it, and exec hands an ignored signal on to
  // sleep, so it takes a signal that cannot be ignored to end it.
  for (const std::string child : {"sleep 60", "(trap '' TERM; exec sleep 60)"}) {
    SCOPED_TRACE(child);
    // $! is the background child's process id, kept in a file so that the child can be looked up
    // after the shell is gone. The wait holds the shell past its limit of one second.
    LinuxHost host = Host("", child + " & echo $! >" + started + "; wait", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.ExitWindows(EW_REBOOTSYSTEM, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolverin: TOLVERIN_RESTART_COMMAND: still running after 1 s: stopped, and the "
              "restart counts as refused\n");
    EXPECT_EQ(Lines().back(), R"({"event":"restart","code":67,"reserved":0,"outcome":"refused"})");
    // Gone, or dead and waiting for whoever reaps orphans, once the signal has been taken.
    std::string state;
    // Up to 100 looks with 10 ms between them give the child about a second to disappear. The
    // third field of its stat file is the state, and the reading by words works because the
    // command's name has no blank in it.
    for (int look = 0; look < 100; ++look) {
      std::ifstream stat("/proc/" + drive_.Lines("started").at(0) + "/stat");
      std::string pid, name;
      if (!(stat >> pid >> name >> state) || state == "Z") {
        state = "gone";
        break;
      }
      usleep(10000);
    }
    EXPECT_EQ(state, "gone") << "what the command started was stopped too";
  }
}

// The command reads nothing of ours, and the signals the host ignores are at their defaults.
TEST_F(HostBoxes, ARestartCommandHasNullInputAndDefaultSignals) {
  const auto run = [this] {
    int pipe_ends[2];
    // Standard input is made a pipe first, so that a command which merely inherited it would not
    // find /dev/null there. Exit code 2 keeps a failed setup apart from a failed check.
    if (pipe(pipe_ends) != 0 || dup2(pipe_ends[0], STDIN_FILENO) < 0) std::_Exit(2);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // SIGPIPE is bit 12 of SigIgn, SIGXFSZ bit 24.
    LinuxHost host = Host("",
                          "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 1; "
                          "m=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status); "
                          "[ $(( 0x$m & 0x1001000 )) -eq 0 ] || exit 1");
    // If the command's checks pass, this call ends the process with 0 and the next line is not
    // reached; coming back means a refusal and gives 1.
    host.ExitWindows(EW_REBOOTSYSTEM, 0);
    std::_Exit(1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// Started with SIGCHLD ignored, the host still sees how the command ended.
TEST_F(HostBoxes, ARestartCommandThatSucceedsEndsTheTaskWithZeroWhateverSigchldWas) {
  // While SIGCHLD is ignored, Linux reaps children by itself and a wait for them finds no status,
  // so a host that left this setting alone could not tell success from failure.
  EXPECT_EXIT(
      {
        signal(SIGCHLD, SIG_IGN);
        LinuxHost host = Host("", "true");
        host.ExitWindows(EW_REBOOTSYSTEM, 0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         R"({"event":"restart","code":67,"reserved":0,"outcome":"restarted"})"});
}

// A record that cannot be written ends the task at once: 255 and one line.
TEST_F(HostBoxes, ATranscriptWhoseReaderHasGoneEndsTheTask) {
  const auto reader_goes = [this] {
    int pipe_ends[2];  // made here, so that no other process holds the reader
    if (pipe(pipe_ends) != 0) std::_Exit(1);
    LinuxHost host{
        EnvironmentOf({{"TOLVERIN_DRIVE_C", drive_.Setting()},
                       {"TOLVERIN_ANSWERS", "no"},
                       {"TOLVERIN_TRANSCRIPT", "/proc/self/fd/" + std::to_string(pipe_ends[1])}})};
    if (host.InitTask() == 0) std::_Exit(1);
    close(pipe_ends[0]);
    host.MessageBox(0, "Restart?", CAPTION, MB_YESNOCANCEL);
    std::_Exit(0);
  };
  EXPECT_EXIT(reader_goes(), testing::ExitedWithCode(255),
              "^tolverin: box [^\n]*\ntolverin: TOLVERIN_TRANSCRIPT: cannot write \".*\": Broken pipe\n$");
}

// Opening the transcript never waits: what is no file and no pipe with a reader is refused.
TEST_F(HostBoxes, ATranscriptIsARegularFileOrAPipeWithAReader) {
  const std::string fifo = (drive_.Path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> refused[] = {
      {fifo, ": cannot open \"" + fifo + "\": no process reads the pipe\n"},
      {"/dev/full", ": \"/dev/full\" is neither a regular file nor a pipe\n"},
      {"/dev/null", ": \"/dev/null\" is neither a regular file nor a pipe\n"},
  };
  for (const auto& [path, why] : refused) {
    LinuxHost host{EnvironmentOf({{"TOLVERIN_DRIVE_C", drive_.Setting()},
                                  {"TOLVERIN_ANSWERS", ""},
                                  {"TOLVERIN_TRANSCRIPT", path}})};
    EXPECT_EQ(Refusal(host), "tolverin: TOLVERIN_TRANSCRIPT" + why);
  }
  // O_NONBLOCK lets the reading end open at once although no writer is there yet. With it open,
  // the same path that was refused above is accepted.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  LinuxHost host{EnvironmentOf({{"TOLVERIN_DRIVE_C", drive_.Setting()},
                                {"TOLVERIN_ANSWERS", "cancel"},
                                {"TOLVERIN_TRANSCRIPT", fifo}})};
  ASSERT_EQ(Refusal(host), "");
  EXPECT_EQ(host.MessageBox(0, "?", CAPTION, MB_YESNOCANCEL), IDCANCEL);
  // The zeroed array and the read of one byte less than its size keep the line terminated for the
  // string made from it.
  char line[200] = {};
  EXPECT_GT(read(reader, line, sizeof line - 1), 0);
  EXPECT_TRUE(std::string(line).ends_with("\"result\":2}\n")) << line;
  close(reader);
}

TEST_F(HostBoxes, ARestartCommandThatSucceedsEndsTheTaskWithZero) {
  LinuxHost host = Host("", "echo restarting; true");
  // The command's output goes to standard error: the program never writes standard output.
  EXPECT_EXIT(host.ExitWindows(EW_REBOOTSYSTEM, 0), testing::ExitedWithCode(0), "^restarting\n$");
  // The child wrote this line before it ended. There is no notice ahead of it, as there is with a
  // refusal.
  EXPECT_EQ(Lines(), std::vector<std::string>{
                         R"({"event":"restart","code":67,"reserved":0,"outcome":"restarted"})"});
}

}  // namespace

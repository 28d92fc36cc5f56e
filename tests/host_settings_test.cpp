/*
 * Checks which values of the host's settings are accepted, what they then mean, and that an
 * unreadable one stops the start with a single line on standard error. The fixture supplies
 * variables that are good enough to start, and a test changes just those it is about. Where a host
 * is used, Refusal has to come first, as it runs InitTask; only then is the host asked for its
 * version, a box or a file. Two tests need no start and look at the result of ReadSettings
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/linux/linux_host.h"
#include "host/win16.h"
#include "tests/drive.h"
#include "tests/host_fixture.h"

namespace {

// A fresh directory as drive C: and the settings of runs of the host on it.
class HostSettings : public testing::Test {
 protected:
  // The variables of a run that starts, with the given ones changed; "-" unsets one.
  Environment With(Variables changes) const {
    // A real directory and an empty list of answers let the host start, so a refusal comes from
    // the variables a test changes.
    Variables variables = {{"TOLVERIN_DRIVE_C", drive_}, {"TOLVERIN_ANSWERS", ""}};
    // A changed value replaces the one above. A "-" is stored like any other text and becomes an
    // unset variable only when EnvironmentOf is asked for it.
    for (const auto& [name, value] : changes) variables[name] = value;
    return EnvironmentOf(variables);
  }

  // Must stay above drive_: members are set up in the order they are declared, and drive_ takes
  // its path from this one.
  TempDrive temp_;
  const std::string drive_ = temp_.Setting();
};

TEST_F(HostSettings, WinverFormsGiveTheirVersion) {
  // The major number goes in the low byte and the minor in the next: 3.95 has 95, or 0x5F, above 3
  // and gives 0x5F03, and 255.99 gives 0x63FF. A hex value is taken as it stands, in all 32 bits.
  // Unset gives the same as 3.95.
  const std::pair<std::string, uint32_t> forms[] = {
      {"-", 0x5F03},      {"3.95", 0x5F03},   {"3.10", 0x0A03},
      {"4.00", 0x0004},   {"3.00", 0x0003},   {"255.99", 0x63FF},
      {"003.95", 0x5F03}, {"0x5F03", 0x5F03}, {"0XFFFF5F03", 0xFFFF5F03},
      {"0xa03", 0x0A03},
  };
  for (const auto& [form, version] : forms) {
    LinuxHost host{With({{"TOLVERIN_WINVER", form}})};
    EXPECT_EQ(Refusal(host), "") << form;
    EXPECT_EQ(host.GetVersion(), version) << form;
  }
}

TEST_F(HostSettings, UnreadableWinverIsRefusedInOneLine) {
  const std::string help = "give auto, major.minor such as 3.95 or a hex value such as 0x5F03\n";
  const std::pair<std::string, std::string> forms[] = {
      {"3.9", "cannot read \"3.9\": " + help},
      {"3.950", "cannot read \"3.950\": " + help},
      {"3", "cannot read \"3\": " + help},
      {".95", "cannot read \".95\": " + help},
      {"256.00", "cannot read \"256.00\": " + help},
      {" 3.95", "cannot read \" 3.95\": " + help},
      {"", "cannot read \"\": " + help},
      {"0x", "cannot read \"0x\": " + help},
      {"0x5G03", "cannot read \"0x5G03\": " + help},
      {"0x000005F03", "cannot read \"0x000005F03\": " + help},
      {"3.95\n4.00", "cannot read \"3.95\\u000a4.00\": " + help},
      {"2.10", "\"2.10\" is Windows 2.10: Windows 3.0 or later is needed\n"},
      {"0x5F02", "\"0x5F02\" is Windows 2.95: Windows 3.0 or later is needed\n"},
      {"0.00", "\"0.00\" is Windows 0.00: Windows 3.0 or later is needed\n"},
  };
  for (const auto& [form, why] : forms) {
    LinuxHost host{With({{"TOLVERIN_WINVER", form}})};
    // The whole output is compared, up to the line feed that ends each expected text.
    EXPECT_EQ(Refusal(host), "tolverin: TOLVERIN_WINVER: " + why);
  }
}

TEST_F(HostSettings, OtherUnreadableSettingsAreRefusedInOneLine) {
  // An empty file to name as drive C:, which exists but has no room for a disk.
  std::ofstream(drive_ + "/file") << "";
  // Only the start of each message is given; the checks in the loop cover its end. The long time
  // limit is 2 to the 64th plus 10, which would wrap round to a permitted 10 in 64-bit arithmetic
  // and so must be caught as too large. Only a comma parts answers, so "yes;no" is one unreadable
  // word.
  const std::pair<Variables, std::string> runs[] = {
      {{{"TOLVERIN_ANSWERS", "yes"}, {"TOLVERIN_UI", "desk\ntop"}},
       "tolverin: TOLVERIN_UI: \"desk\\u000atop\" names no way"},
      {{{"TOLVERIN_ANSWERS", "yes,maybe"}}, "tolverin: TOLVERIN_ANSWERS: cannot read \"maybe\": "},
      {{{"TOLVERIN_ANSWERS", "yes,,no"}}, "tolverin: TOLVERIN_ANSWERS: cannot read \"\": "},
      {{{"TOLVERIN_ANSWERS", "yes;no"}}, "tolverin: TOLVERIN_ANSWERS: cannot read \"yes;no\": "},
      {{{"TOLVERIN_DRIVE_C", drive_ + "/none"}},
       "tolverin: TOLVERIN_DRIVE_C: \"" + drive_ + "/none\" does not exist"},
      {{{"TOLVERIN_DRIVE_C", drive_ + "/file"}},
       "tolverin: drive C: \"" + drive_ + "/file\" is a file of 0 bytes, too short for a disk"},
      {{{"TOLVERIN_PARTITION", "5"}}, "tolverin: TOLVERIN_PARTITION: cannot read \"5\": "},
      {{{"TOLVERIN_PARTITION", "1"}}, "tolverin: TOLVERIN_PARTITION: drive C: is a directory"},
      {{{"TOLVERIN_FORMAT", "qcow3"}},
       "tolverin: TOLVERIN_FORMAT: cannot read \"qcow3\": give one of raw, qcow2, "},
      {{{"TOLVERIN_FORMAT", "qcow2"}}, "tolverin: TOLVERIN_FORMAT: drive C: is a directory"},
      {{{"TOLVERIN_TRANSCRIPT", drive_ + "/none/t.jsonl"}},
       "tolverin: TOLVERIN_TRANSCRIPT: cannot open \"" + drive_ +
           "/none/t.jsonl\": No such file or directory"},
      {{{"TOLVERIN_RESTART_TIME_LIMIT", "0"}},
       "tolverin: TOLVERIN_RESTART_TIME_LIMIT: cannot read \"0\": give a whole number of seconds"},
      {{{"TOLVERIN_RESTART_TIME_LIMIT", "86401"}},
       "tolverin: TOLVERIN_RESTART_TIME_LIMIT: cannot read \"86401\": "},
      {{{"TOLVERIN_RESTART_TIME_LIMIT", "1.5"}},
       "tolverin: TOLVERIN_RESTART_TIME_LIMIT: cannot read \"1.5\": "},
      {{{"TOLVERIN_RESTART_TIME_LIMIT", "100000"}},
       "tolverin: TOLVERIN_RESTART_TIME_LIMIT: cannot read \"100000\": "},
      {{{"TOLVERIN_RESTART_TIME_LIMIT", "000000"}},
       "tolverin: TOLVERIN_RESTART_TIME_LIMIT: cannot read \"000000\": "},
      {{{"TOLVERIN_RESTART_TIME_LIMIT", "18446744073709551626"}},
       "tolverin: TOLVERIN_RESTART_TIME_LIMIT: cannot read \"18446744073709551626\": "},
      {{{"TOLVERIN_RESTART_TIME_LIMIT", "+5"}},
       "tolverin: TOLVERIN_RESTART_TIME_LIMIT: cannot read \"+5\": "},
  };
  for (const auto& [variables, start] : runs) {
    LinuxHost host{With(variables)};
    const std::string refusal = Refusal(host);
    EXPECT_TRUE(refusal.starts_with(start)) << refusal;
    // Exactly one line feed, together with the check that it comes last, proves a single line even
    // for the value that has a line feed inside.
    EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;
    EXPECT_TRUE(refusal.ends_with("\n")) << refusal;
  }
}

// The time limit is read by its value: leading zeros are no part of it.
TEST_F(HostSettings, ARestartTimeLimitCountsByItsValue) {
  // The number of digits does not decide: 0000086400 has ten and is the highest limit allowed,
  // while the six of 100000 are refused above. An unset limit gives 60 seconds.
  const std::pair<const char*, unsigned> limits[] = {
      {"1", 1}, {"00010", 10}, {"000010", 10}, {"86400", 86400}, {"0000086400", 86400}, {"-", 60},
  };
  for (const auto& [text, seconds] : limits) {
    const SettingsRead read = ReadSettings(
        EnvironmentOf({{"TOLVERIN_DRIVE_C", drive_}, {"TOLVERIN_RESTART_TIME_LIMIT", text}}));
    EXPECT_EQ(read.refusal, "") << text;
    EXPECT_EQ(read.settings.restart_time_limit_s, seconds) << text;
  }
}

// Each value the shell completes is one its setting reads, on an image where only an image
// takes it.
TEST_F(HostSettings, EveryCompletedValueIsRead) {
  const std::string image = drive_ + "/c.img";
  // The content is no disk at all, which does not matter here: ReadSettings is expected to accept
  // the name without looking inside.
  std::ofstream(image) << "not read";
  for (const SettingOption& option : SETTING_OPTIONS) {
    if (!option.values) continue;
    const std::string values = option.values;
    // The loop has no step of its own; start moves on in the body.
    for (size_t start = 0; start < values.size();) {
      // After the last word find gives npos, and min turns that into the end of the text. With
      // "raw, qcow2" the first word ends at 3 and the next starts at 5; that one ends at 10, start
      // becomes 12, and the loop is over.
      const size_t end = std::min(values.find(", ", start), values.size());
      const std::string word = values.substr(start, end - start);
      start = end + 2;
      const SettingsRead read =
          ReadSettings(With({{"TOLVERIN_DRIVE_C", image}, {option.setting, word}}));
      EXPECT_EQ(read.refusal, "") << option.name << "=" << word;
    }
  }
}

TEST_F(HostSettings, AnswerWordsGiveTheirResultsInOrderThenTheBoxesAreLeft) {
  // Case does not matter, and blanks or tabs around a word are dropped.
  LinuxHost host{With({{"TOLVERIN_ANSWERS", "Yes, NO ,\tcancel,oK,none"}})};
  ASSERT_EQ(Refusal(host), "");
  // Each box uses up one word, so the order of the rows matters. The fifth word, none, gives 0.
  // The last two boxes find the list empty and are left: one with a Cancel button gives IDCANCEL,
  // one with only OK gives IDOK.
  const std::pair<uint16_t, int16_t> boxes[] = {
      {MB_YESNOCANCEL, IDYES},
      {MB_YESNOCANCEL, IDNO},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_OK, IDOK},
      {MB_OK, 0},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_OK, IDOK},
  };
  for (const auto& [style, result] : boxes)
    EXPECT_EQ(host.MessageBox(0, "?", nullptr, style), result);
}

TEST_F(HostSettings, EmptyAnswersAreAnEmptyListAndTheQuestionIsLeft) {
  // An empty value and one of blanks must both mean a list with no words, not a list with one
  // unreadable word.
  for (const char* answers : {"", "  "}) {
    LinuxHost host{With({{"TOLVERIN_ANSWERS", answers}})};
    ASSERT_EQ(Refusal(host), "");
    EXPECT_EQ(host.MessageBox(0, "?", nullptr, MB_YESNOCANCEL), IDCANCEL);
  }
}

// White space alone names nothing: no command to run, no transcript, the default way of boxes.
TEST_F(HostSettings, BlankValuesAreNoValues) {
  for (const char* blank : {" ", "\t \n"}) {
    LinuxHost host{With({{"TOLVERIN_RESTART_COMMAND", blank},
                         {"TOLVERIN_TRANSCRIPT", blank},
                         {"TOLVERIN_UI", blank},
                         {"TOLVERIN_RESTART_TIME_LIMIT", blank}})};
    ASSERT_EQ(Refusal(host), "");
    EXPECT_EQ(host.ExitWindows(EW_REBOOTSYSTEM, 0), 0) << "no restart was made";
    // The blank TOLVERIN_UI must leave the script in charge, whose empty list then gives IDCANCEL.
    EXPECT_EQ(host.MessageBox(0, "?", nullptr, MB_YESNOCANCEL), IDCANCEL) << "answered by script";
  }
  // A directory iterator equals the default one only when it has no entry left, so this holds when
  // drive C: is still empty.
  EXPECT_EQ(std::filesystem::directory_iterator(drive_), std::filesystem::directory_iterator())
      << "no transcript file";
}

TEST_F(HostSettings, DriveCIsTheCurrentDirectoryByDefault) {
  // The current directory belongs to the whole process, so it is kept here and set back before the
  // first check that could leave the test.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(drive_);
  // The "-" takes away the drive that With would supply. The host is built while the fresh
  // directory is current, and that is the moment that counts.
  LinuxHost host{With({{"TOLVERIN_DRIVE_C", "-"}})};
  std::filesystem::current_path(before);
  ASSERT_EQ(Refusal(host), "");
  uint16_t handle;
  // By now the process is back in its old directory, so the file can land in drive_ only if the
  // host has held on to the directory it was built in.
  ASSERT_EQ(host.Create("c:\\new.txt", 0, &handle), 0);
  EXPECT_TRUE(std::filesystem::exists(drive_ + "/new.txt"));
}

}  // namespace

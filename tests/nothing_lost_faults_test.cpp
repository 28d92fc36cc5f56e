// Every host call of a run failed in turn, at each of its occurrences, with each error it can
// meet: the program stops with its own report, the boot file is old or new, and a clean run
// afterwards completes the switch and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/check_offsets.h"
#include "tests/nothing_lost_support.h"
#include "tests/run_support.h"

namespace {

const std::string Question = BoxLine(BoxText::MsdosQuestion, 3, 7);
const std::string Notice = BoxLine(BoxText::MsdosNotice, 0, 1);
const std::string Missing = BoxLine(BoxText::MsdosSysMissing, 0, 1);

// The errors each host call can meet; "short" is a write that writes nothing.
const std::map<std::string, Lines> ErrorsOf = {
    {"findfirst", {"2", "3", "5"}},  {"setattr", {"2", "3", "5"}}, {"open", {"2", "3", "4", "5"}},
    {"create", {"3", "4", "5"}},     {"ioctl", {"6"}},             {"read", {"5", "30"}},
    {"write", {"5", "29", "short"}}, {"close", {"6", "29"}},       {"delete", {"2", "3", "5"}},
};

// One host call of a clean run, as TOLVERIN_TEST_CALLS logs it.
struct Call {
  std::string name;
  int occurrence = 0;
  int count = 0;  // the bytes of a write
};

std::vector<Call> CallsOfACleanRun(const BootContents& boot) {
  TempDrive drive, logs;
  PutBootFile(drive, boot);
  const std::string log = (logs.Path() / "calls").string();
  const RunResult run =
      RunOnDrive(FAULT_RUNNER, drive, "no,ok", {{"TOLVERIN_TEST_CALLS", log}}).result;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Call> calls;
  for (const std::string& line : logs.Lines("calls")) {
    std::istringstream fields(line);
    Call call;
    std::string handle;
    fields >> call.name >> call.occurrence;
    if (call.name == "write") fields >> handle >> call.count;
    calls.push_back(call);
  }
  return calls;
}

// The exit code the program's checks give a failed call: the error's number, 101 for a short
// write, 0 where the failure is let be.
int ExpectedExit(const Call& call, const std::string& error) {
  if (call.name == "findfirst") return 0;  // the boot file counts as missing
  if (call.name == "ioctl") return 0;      // the file is taken for no device
  // Attributes not set are let be; but the first call leaves the boot file read-only, so the
  // create that follows is refused.
  if (call.name == "setattr") return call.occurrence == 1 ? 5 : 0;
  if (error == "short") return call.count > 0 ? 101 : 0;  // a write of nothing cannot come short
  return std::stoi(error) & 0xFF;
}

// One of the offsets the checks' reports name.
bool Pinned(uint16_t offset) {
  return std::any_of(std::begin(PinnedChecks), std::end(PinnedChecks),
                     [&](const PinnedCheck& check) { return check.offset == offset; });
}

// The question, then the report of the error at one of the program's checks, or the ordinary
// end where the failure is let be.
testing::AssertionResult Told(const Lines& transcript, const Call& call, int exit_code) {
  if (call.name == "findfirst" || exit_code == 0) {
    const Lines want = call.name == "findfirst" ? Lines{Missing} : Lines{Question, Notice};
    if (transcript == want) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not the ordinary end: "
                                       << testing::PrintToString(transcript);
  }
  static const std::regex report(R"(Runtime error (\d{3}) at 0001:([0-9A-F]{4})\.)");
  std::smatch found;
  if (transcript.size() == 2 && transcript[0] == Question &&
      std::regex_search(transcript[1], found, report) &&
      transcript[1] == ReportLine(found[0], 1) && std::stoi(found[1]) == exit_code &&
      Pinned(static_cast<uint16_t>(std::stoi(found[2], nullptr, 16)))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not the report of error " << exit_code
                                     << " at a check: " << testing::PrintToString(transcript);
}

TEST(NothingLost, EveryFailedHostCallLeavesTheBootFileOldOrNew) {
  const BootContents boot = SmallBootFile();
  const std::vector<Call> calls = CallsOfACleanRun(boot);
  ASSERT_FALSE(calls.empty());
  int points = 0;
  for (const Call& call : calls) {
    ASSERT_TRUE(ErrorsOf.contains(call.name)) << "a call with no errors listed: " << call.name;
    for (const std::string& error : ErrorsOf.at(call.name)) {
      const std::string fault = call.name + ":" + std::to_string(call.occurrence) + ":" + error;
      SCOPED_TRACE(fault);
      ++points;
      TempDrive drive;
      PutBootFile(drive, boot);
      // A boot file not found is told in a box with OK alone.
      const std::string answers = call.name == "findfirst" ? "ok" : "no,ok";
      const RunRecord run =
          RunOnDrive(FAULT_RUNNER, drive, answers, {{"TOLVERIN_TEST_FAIL", fault}});
      const int expected = ExpectedExit(call, error);
      EXPECT_EQ(run.result.exit_code, expected) << run.result.err;
      EXPECT_TRUE(Told(WithoutNotices(run.transcript), call, expected));
      EXPECT_TRUE(OldOrNew(drive, boot));
      EXPECT_TRUE(NoStagingFileLeft(drive));
      EXPECT_TRUE(NextRunCompletes(drive, boot));
    }
  }
  std::printf("nothing lost: %d failed host calls tried, over the %zu calls of a run\n", points,
              calls.size());
}

}  // namespace

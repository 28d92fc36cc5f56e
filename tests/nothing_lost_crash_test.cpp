// The real program under strace, killed at each of its file and descriptor calls in turn from the
// first that touches drive C:: the boot file is old or new, and a clean run afterwards completes
// the switch and leaves nothing behind. The calls are those of a clean traced run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/nothing_lost_support.h"
#include "tests/process.h"

namespace {

// One call of a traced run: its name, its number among the calls of that name, its line.
struct TracedCall {
  std::string name;
  int occurrence;
  std::string line;
};

std::map<std::string, std::string> TracedSettings(const TempDrive& drive) {
  std::map<std::string, std::string> settings = SwitchSettings(drive);
  settings["TRACED_PROGRAM"] = TOLVERIN_BINARY;
  return settings;
}

// The calls of a clean run, from the first that names drive C:, as strace shows them with paths.
std::vector<TracedCall> CallsOfACleanRun(const BootFile& boot, std::string& drive_path) {
  TempDrive drive, logs;
  PutBootFile(drive, boot);
  drive_path = std::filesystem::canonical(drive.Path()).string();
  std::map<std::string, std::string> settings = TracedSettings(drive);
  settings["TRACE_LOG"] = (logs.Path() / "trace").string();
  const RunResult run = RunProcess(TRACED_RUN, settings);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<TracedCall> calls;
  std::map<std::string, int> counts;
  bool on_drive = false;
  for (const std::string& line : logs.Lines("trace")) {
    if (line.starts_with("+++") || line.starts_with("---")) continue;
    const std::string name = line.substr(0, line.find('('));
    const int occurrence = ++counts[name];
    on_drive = on_drive || line.find(drive_path) != std::string::npos;
    if (on_drive) calls.push_back({name, occurrence, line});
  }
  return calls;
}

// Where the first call at or after from that begins with start and holds part is, or -1.
long Find(const std::vector<TracedCall>& calls, const std::string& start, const std::string& part,
          long from = 0) {
  for (long i = from; i < static_cast<long>(calls.size()); ++i) {
    if (calls[i].line.starts_with(start) && calls[i].line.find(part) != std::string::npos) return i;
  }
  return -1;
}

TEST(NothingLost, AKillAtAnyFileCallLeavesTheBootFileOldOrNew) {
  const BootFile boot = SmallBootFile();
  std::string drive_path;
  const std::vector<TracedCall> calls = CallsOfACleanRun(boot, drive_path);
  ASSERT_FALSE(calls.empty());
  for (const TracedCall& call : calls) {
    const std::string kill = call.name + ":when=" + std::to_string(call.occurrence);
    SCOPED_TRACE(kill + "  " + call.line);
    TempDrive drive;
    PutBootFile(drive, boot);
    std::map<std::string, std::string> settings = TracedSettings(drive);
    settings["TRACE_KILL"] = kill;
    EXPECT_EQ(RunProcess(TRACED_RUN, settings).exit_code, -1) << "not killed at that call";
    EXPECT_TRUE(OldOrNew(drive, boot));
    EXPECT_TRUE(NextRunCompletes(drive, boot));
  }
  std::printf("nothing lost: killed at each of %zu file calls in turn\n", calls.size());
}

TEST(NothingLost, TheCopyIsOnDiskBeforeTheBootFileIsReplaced) {
  std::string drive;
  const std::vector<TracedCall> calls = CallsOfACleanRun(SmallBootFile(), drive);
  const std::string temp = drive + "/$$temp$$.$$$";
  // Names are reached through the drive's descriptor: the calls name them within it.
  const long created = Find(calls, "openat(", "\"$$temp$$.$$$\", O_WRONLY|O_CREAT");
  const long replaced = Find(calls, "rename", ", \"" + BootName + "\")");
  ASSERT_GE(created, 0);
  ASSERT_GE(replaced, 0);
  const long name_synced = Find(calls, "fsync(", "<" + drive + ">)", created);
  EXPECT_LT(name_synced, replaced) << "the copy's name reaches the disk first";
  const long temp_synced = Find(calls, "fsync(", "<" + temp + ">)", created);
  EXPECT_LT(temp_synced, replaced) << "the copy's data reach the disk first";
  EXPECT_LT(Find(calls, "fsync(", "/.tolverin-stage-" + BootName, created), replaced)
      << "the new contents reach the disk before they take the old ones' place";
  EXPECT_GT(Find(calls, "fsync(", "<" + drive + ">)", replaced), replaced)
      << "and the new name is synced after";
  EXPECT_GE(temp_synced, 0);
  EXPECT_GE(name_synced, 0);
}

}  // namespace

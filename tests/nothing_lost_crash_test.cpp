// The real program under strace: killed at each of its calls on drive C: in turn, the boot file
// is old or new, and a clean run afterwards completes the switch and leaves nothing behind; the
// new contents and names reach the disk in their order; a file system that cannot sync is no
// failure, a failed sync is; a write that puts nothing stops the run, and a mode the staging file
// cannot be given refuses the create. The calls are those of a clean traced run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/nothing_lost_support.h"
#include "tests/run_support.h"

namespace {

// One call of a traced run: its name, its number among the calls of that name, its line.
struct TracedCall {
  std::string name;
  int occurrence;
  std::string line;
};

// Runs build/tolverin under strace on the drive, answering No and then OK; settings add to
// those the tracing script reads (TRACE_LOG, TRACE_KILL, TRACE_INJECT).
RunResult RunTraced(const TempDrive& drive, std::map<std::string, std::string> settings = {}) {
  settings["TRACED_PROGRAM"] = TOLVERIN_BINARY;
  return RunOnDrive(TRACED_RUN, drive, "no,ok", std::move(settings)).result;
}

// Memory maps: their number follows the allocator (AddressSanitizer's above all), not the run.
bool CountFollowsTheRun(const std::string& name) { return name != "mmap" && name != "munmap"; }

// The calls of a clean run on drive C:, as strace shows them with paths: those whose line names
// the drive, each with its number among all the run's calls of that name. settings tamper with
// the run as they will with the runs that follow it; put makes the drive.
std::vector<TracedCall> CallsOfACleanRun(const BootContents& boot, std::string& drive_path,
                                         std::map<std::string, std::string> settings = {},
                                         const std::function<void(TempDrive&)>& put = nullptr) {
  TempDrive drive, logs;
  put ? put(drive) : PutBootFile(drive, boot);
  drive_path = std::filesystem::canonical(drive.Path()).string();
  settings["TRACE_LOG"] = (logs.Path() / "trace").string();
  const RunResult run = RunTraced(drive, std::move(settings));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<TracedCall> calls;
  std::map<std::string, int> counts;
  for (const std::string& line : logs.Lines("trace")) {
    if (line.starts_with("+++") || line.starts_with("---")) continue;
    const std::string name = line.substr(0, line.find('('));
    const int occurrence = ++counts[name];
    if (line.find(drive_path) != std::string::npos && CountFollowsTheRun(name))
      calls.push_back({name, occurrence, line});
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
  const BootContents boot = SmallBootFile();
  std::string drive_path;
  const std::vector<TracedCall> calls = CallsOfACleanRun(boot, drive_path);
  ASSERT_FALSE(calls.empty());
  for (const TracedCall& call : calls) {
    const std::string kill = call.name + ":when=" + std::to_string(call.occurrence);
    SCOPED_TRACE(kill + "  " + call.line);
    TempDrive drive;
    PutBootFile(drive, boot);
    EXPECT_EQ(RunTraced(drive, {{"TRACE_KILL", kill}}).exit_code, -1) << "not killed at that call";
    EXPECT_TRUE(OldOrNew(drive, boot));
    EXPECT_TRUE(NextRunCompletes(drive, boot));
  }
  std::printf("nothing lost: killed at each of %zu calls on drive C: in turn\n", calls.size());
}

// Whether the first call that begins with start and holds part comes before the first that
// begins with later_start and holds later_part, both at or after from; a call not found fails.
testing::AssertionResult Precedes(const std::vector<TracedCall>& calls, const std::string& start,
                                  const std::string& part, const std::string& later_start,
                                  const std::string& later_part, long from = 0) {
  const long first = Find(calls, start, part, from);
  const long later = Find(calls, later_start, later_part, from);
  if (first < 0) return testing::AssertionFailure() << "no " << start << " of " << part;
  if (later < 0) return testing::AssertionFailure() << "no " << later_start << " of " << later_part;
  if (first < later) return testing::AssertionSuccess();
  return testing::AssertionFailure() << calls[later].line << " comes before " << calls[first].line;
}

TEST(NothingLost, TheCopyIsOnDiskBeforeTheBootFileIsReplaced) {
  std::string drive;
  const std::vector<TracedCall> calls = CallsOfACleanRun(SmallBootFile(), drive);
  // Names are reached through the drive's descriptor: the calls name them within it, and a
  // descriptor shows as its path.
  const std::string temp = drive + "/" + TempName;
  const std::string replace = ", \"" + BootName + "\")";  // as the rename's target
  const long created = Find(calls, "openat(", "\"" + TempName + "\", O_WRONLY|O_CREAT");
  ASSERT_GE(created, 0);
  EXPECT_TRUE(Precedes(calls, "fsync(", "<" + drive + ">)", "rename", replace, created))
      << "the copy's name reaches the disk first";
  EXPECT_TRUE(Precedes(calls, "fsync(", "<" + temp + ">)", "rename", replace, created))
      << "the copy's data reach the disk first";
  EXPECT_TRUE(Precedes(calls, "fsync(", "/.tolverin-stage-" + BootName, "rename", replace, created))
      << "the new contents reach the disk before they take the old ones' place";
  const long replaced = Find(calls, "rename", replace);
  ASSERT_GE(replaced, 0);
  EXPECT_GE(Find(calls, "fsync(", "<" + drive + ">)", replaced), 0)
      << "and the new name is synced after";
}

// A file system that cannot sync (EINVAL, EROFS) has nothing to sync: the switch goes ahead. Any
// other failed sync stops the run before the boot file is replaced.
TEST(NothingLost, ASyncThatCannotBeHadIsNoFailureAndAFailedOneIs) {
  const BootContents boot = SmallBootFile();
  struct Case {
    const char* error;
    bool completes;
  } cases[] = {{"EINVAL", true}, {"EROFS", true}, {"EIO", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDrive drive;
    PutBootFile(drive, boot);
    const std::string inject = std::string("fsync:error=") + c.error;
    const RunResult run = RunTraced(drive, {{"TRACE_INJECT", inject}});
    if (c.completes) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(Switched(drive, boot));
    } else {
      EXPECT_NE(run.exit_code, 0) << "a failed sync reported as success";
      EXPECT_EQ(drive.Get(BootName), boot.before);
      EXPECT_TRUE(NextRunCompletes(drive, boot));
    }
  }
}

// A write that puts nothing has written none of its bytes: whichever write on drive C: it is, the
// run stops with its report before the boot file is replaced, and nothing is lost. Gathered, the
// bytes go at the close, which finds the disk full; where no room can be reserved each request
// is written through and comes short.
TEST(NothingLost, AWriteThatPutsNothingStopsTheRunAndLosesNoByte) {
  const BootContents boot = SmallBootFile();
  struct Case {
    const char* reserving;  // what else is tampered with
    int exit_code;
  } cases[] = {{"", 39}, {"fallocate:error=EOPNOTSUPP", 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.reserving ? c.reserving : "room reserved");
    std::map<std::string, std::string> settings;
    if (*c.reserving) settings["TRACE_INJECT"] = c.reserving;
    std::string drive_path;
    int writes = 0;
    for (const TracedCall& call : CallsOfACleanRun(boot, drive_path, settings)) {
      if (call.name != "write") continue;
      ++writes;
      settings["TRACE_INJECT"] = std::string(c.reserving) + " write:retval=0:when=" +
                                 std::to_string(call.occurrence);
      SCOPED_TRACE(call.line);
      TempDrive drive;
      PutBootFile(drive, boot);
      const RunResult run = RunTraced(drive, settings);
      EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
      EXPECT_TRUE(drive.Get(BootName) == boot.before) << "the boot file is not as it was";
      EXPECT_TRUE(NextRunCompletes(drive, boot));
    }
    EXPECT_GE(writes, 2) << "the copy and the boot file are written";
  }
}

// A staging file that cannot be given the old file's mode is no copy of it: the create is
// refused with the reason told, and the boot file keeps its bytes, attributes and mode. Where the
// staging file has that mode already, as a mount that refuses every change of mode can give it,
// the refusal changes nothing and the switch goes ahead.
TEST(NothingLost, AModeThatCannotBeGivenRefusesTheCreateUnlessTheFileHasItAlready) {
  const BootContents boot = SmallBootFile();
  const mode_t mask = umask(022);  // the staging file is made 0600, the boot file made writable
  struct Case {
    mode_t mode;  // the boot file's, read-only: made writable for the create
    bool switches;
  } cases[] = {{0444, false}, {0400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    const auto put = [&](TempDrive& drive) {
      PutBootFile(drive, boot);
      std::filesystem::permissions(drive.Path() / BootName,
                                   static_cast<std::filesystem::perms>(c.mode));
    };
    std::string drive_path;
    const std::vector<TracedCall> calls = CallsOfACleanRun(boot, drive_path, {}, put);
    const long staged = Find(calls, "fchmod(", "/.tolverin-stage-" + BootName);
    ASSERT_GE(staged, 0);
    TempDrive drive;
    put(drive);
    const RunResult run = RunTraced(
        drive, {{"TRACE_INJECT", "fchmod:error=EPERM:when=" +
                                     std::to_string(calls[staged].occurrence)}});
    struct stat status;
    ASSERT_EQ(stat((drive.Path() / BootName).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    if (c.switches) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(Switched(drive, boot));
    } else {
      EXPECT_EQ(run.exit_code, 5) << run.err;
      EXPECT_NE(run.err.find("the mode of " + BootName + ": Operation not permitted"),
                std::string::npos)
          << run.err;
      EXPECT_TRUE(drive.Get(BootName) == boot.before) << "the boot file is not as it was";
      EXPECT_EQ(drive.Attributes(BootName), 0x27) << "put back";
      EXPECT_TRUE(NoStagingFileLeft(drive));
    }
  }
  umask(mask);
}

}  // namespace

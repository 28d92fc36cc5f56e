// Copies of the program started together, round after round, on a boot file of megabytes: one
// task at a time holds the drive, so that no two runs' passes interleave over the one temporary
// file, and after each round the boot file is whole and switched.
#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/nothing_lost_support.h"
#include "tests/run_support.h"

namespace {

constexpr int Copies = 4;
constexpr int Rounds = 25;
constexpr size_t BootBytes = 3 << 20;

// Starts the copies at once on the drive and waits for them all.
std::vector<RunResult> RunAtOnce(const TempDrive& drive) {
  std::vector<RunResult> results(Copies);
  std::latch start(Copies);
  std::vector<std::thread> copies;
  for (RunResult& result : results) {
    copies.emplace_back([&] {
      start.arrive_and_wait();
      result = RunOnDrive(TOLVERIN_BINARY, drive, "no,ok").result;
    });
  }
  for (std::thread& copy : copies) copy.join();
  return results;
}

TEST(NothingLost, CopiesStartedTogetherNeverInterleave) {
  const BootContents boot = LargeBootFile(BootBytes);
  int ran = 0, refused = 0;
  for (int round = 1; round <= Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDrive drive;
    PutBootFile(drive, boot);
    for (const RunResult& copy : RunAtOnce(drive)) {
      if (copy.exit_code == 255) {
        ++refused;
        EXPECT_NE(copy.err.find("is in use by another task"), std::string::npos) << copy.err;
        EXPECT_EQ(copy.err.find('\n'), copy.err.size() - 1) << "one line: " << copy.err;
      } else {
        ++ran;
        EXPECT_EQ(copy.exit_code, 0) << copy.err;
      }
    }
    EXPECT_TRUE(Switched(drive, boot));
  }
  std::printf("nothing lost: %d rounds of %d copies at once on %zu bytes: %d ran, %d refused\n",
              Rounds, Copies, boot.before.size(), ran, refused);
}

}  // namespace

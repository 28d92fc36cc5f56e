// What the nothing-lost tests share: a boot file and what the switch makes of it, and the checks
// that follow a run that failed, crashed or raced: the boot file old or new, never anything else,
// and a clean run afterwards that completes the switch and leaves nothing behind.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "tests/drive.h"

inline const std::string BootName = "msdos.sys";

struct BootContents {
  std::string before;
  std::string after;  // as the switch to MSDOS mode leaves it
};

// Long enough that every pass reads it, and passes 3 and 4 write it, in several blocks.
BootContents SmallBootFile();
// About that many bytes of lines of the lengths boot files have, the key line near the end.
BootContents LargeBootFile(size_t bytes);

// The boot file as a Windows 95 drive has it: read-only, hidden, system, archive.
void PutBootFile(TempDrive& drive, const BootContents& boot);

testing::AssertionResult OldOrNew(const TempDrive& drive, const BootContents& boot);
// The boot file alone on the drive, switched, with its attributes back.
testing::AssertionResult Switched(const TempDrive& drive, const BootContents& boot);
testing::AssertionResult NoStagingFileLeft(const TempDrive& drive);
// Runs build/tolverin once more without faults.
testing::AssertionResult NextRunCompletes(const TempDrive& drive, const BootContents& boot);

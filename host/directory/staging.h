// A file created over an existing one is written under a staging name in the drive's root and
// takes the old one's place only when it is closed, so that until then the old contents stand
// whole. A task that ends before closing it leaves the staging file for the next to remove.
#pragma once
#include <string>
#include <string_view>

// Staging names begin with a dot, which no DOS name does.
constexpr std::string_view STAGING_PREFIX = ".tolverin-stage-";
// Where a directory takes 8.3 names only (a kernel msdos mount), a staging name is "+", the
// task's number in 7 digits, ".", and a count in 3: DOS refuses "+" in a name, and Windows
// puts "_" for it in a short name, so no DOS or Windows program makes one.
constexpr char SHORT_STAGING_MARK = '+';

// A fresh staging name for a file: its name, the task and a count, so that no two are the same.
std::string StagingName(std::string_view target);
// The same as an 8.3 name, for a directory that takes no other: the task and the count.
std::string ShortStagingName();

// Whether a name is one that StagingName or ShortStagingName gives, and no other beginning the
// same way.
bool IsStagingName(std::string_view name);

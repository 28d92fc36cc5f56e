// A file created over an existing one is written under a staging name in the drive's root and
// takes the old one's place only when it is closed, so that until then the old contents stand
// whole. A task that ends before closing it leaves the staging file for the next to remove.
#pragma once
#include <string>
#include <string_view>

// Staging names begin with a dot, which no DOS name does.
constexpr std::string_view STAGING_PREFIX = ".tolverin-stage-";

// A fresh staging name for a file: its name, the task and a count, so that no two are the same.
std::string StagingName(std::string_view target);

// Whether a name is one that StagingName gives, and no other beginning the same way.
bool IsStagingName(std::string_view name);

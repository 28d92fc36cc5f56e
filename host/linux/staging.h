// A file created over an existing one is written beside it under a staging name and takes the
// old one's place only when it is closed, so that until then the old contents stand whole.
#pragma once
#include <filesystem>
#include <string_view>

// Staging names begin with a dot, which no DOS name does.
constexpr std::string_view STAGING_PREFIX = ".tolverin-stage-";

bool IsStagingName(std::string_view name);

struct Staging {
  std::filesystem::path path;    // the staging file
  std::filesystem::path target;  // the file it replaces
};

// Creates the staging file beside its target, with the target's owner (where the host may give
// it) and permission bits; the descriptor, or -1 with errno set.
int CreateStaging(const std::filesystem::path& target, Staging& staging);

// Renames the staging file over its target and syncs the directory; 0 or the errno. When the
// rename fails, the staging file is removed and the target stands as it was.
int PutInPlace(const Staging& staging);

// Removes the staging file: its target stands as it was.
void Discard(const Staging& staging);

// Removes the staging files left in a directory by tasks that ended before closing them. Only
// while this task holds the drive: no other task's staging file is there then.
void RemoveLeftStaging(const std::filesystem::path& directory);

// Putting what has been written on disk, so that it outlasts a crash or a power cut.
#pragma once
#include <filesystem>

// Syncs an open file's data; 0 or the errno. A file that cannot be synced, such as a device,
// has nothing to sync.
int SyncFile(int fd);

// Syncs a directory, so that the names made or renamed in it stay; 0 or the errno.
int SyncDirectory(const std::filesystem::path& directory);

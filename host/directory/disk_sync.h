// Putting what has been written on disk, so that it outlasts a crash or a power cut.
#pragma once

// Syncs an open file's data, or an open directory's names; 0 or the errno. A file that cannot
// be synced, such as a device, has nothing to sync.
int SyncFile(int fd);

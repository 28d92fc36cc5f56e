// What a user can do when the system refuses a change to a file of a directory drive, in words
// for the one line that tells it.
#pragma once
#include <sys/stat.h>

#include <string>

// The system's reason for error, and what to do where that is known: the owner to run as, or
// the mount options to change on a kernel FAT mount. name is the file (or directory) refused,
// status its status, on_fd any descriptor on the same file system.
std::string RefusalAdvice(int error, const std::string& name, const struct stat& status,
                          int on_fd);

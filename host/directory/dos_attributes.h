// DOS file attributes kept as Wine and Samba keep them: the extended attribute user.DOSATTRIB
// holds hex text such as "0x27", and read-only is also a file without write permission. Wine
// writes only hidden and system there, one hex digit ("0x6"), and counts every file as archive;
// this host writes two digits ("0x06"), so that the two forms are told apart.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>

// Marks the bits StoredAttributesAt read in Wine's form, where a file (not a directory) is
// always archive.
constexpr uint16_t ARCHIVE_UNLESS_DIRECTORY = 0x8000;

// The attributes of a file or directory from its status and the bits user.DOSATTRIB holds.
uint16_t DosAttributes(const struct stat& status, uint16_t stored);

// The bits user.DOSATTRIB holds on the file at path, its last part not followed (a path
// through /proc/self/fd reaches an open directory or an O_PATH descriptor); none when it has
// none or they cannot be read.
uint16_t StoredAttributesAt(const char* path);
// The same for a file open for reading.
uint16_t StoredAttributesOf(int fd);

// Stores read-only, hidden, system and archive on the open file (0 removes user.DOSATTRIB)
// and makes a file read-only or writable to match; 0 or the errno. On a kernel FAT mount the
// FAT driver keeps them in the directory entry (its attribute ioctls); on a file system without
// extended attributes anywhere else only read-only is kept, and the notice is given.
int WriteDosAttributes(int fd, const struct stat& status, uint16_t attributes);

// What is told, once a task, when hidden, system or archive could not be kept on a file.
void WhenAttributesAreLost(std::function<void()> notice);

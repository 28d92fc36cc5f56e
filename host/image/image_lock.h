// One task per image, and never an image in use: QEMU holds byte-range locks (open file
// description locks) on the image files of a running virtual machine, as qemu-nbd does on what
// it serves, other tools a flock(2) lock on the whole file, and a loop device may have it
// attached beneath a mounted file system.
#pragma once
#include <filesystem>
#include <string>

// What holds the open image, in a few words ("locked by qemu-system-i386, process 812"), or
// empty when nothing does.
std::string ImageHolder(int fd, const std::filesystem::path& path);

// Locks the whole image for this task through fd, for as long as fd is open; empty, or what
// holds it instead.
std::string LockImage(int fd, const std::filesystem::path& path);

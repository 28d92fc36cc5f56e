// An image file as QEMU's tools open it for the task: the one file the task has open, reached as
// /dev/fd/N, as the single file node of its format, with no backing file. qemu-img is asked
// first what the image refers to beyond itself, and qemu-nbd then serves that same file.
#pragma once
#include <string>

// A copy of fd that a child inherits (never 0 to 3, which socket activation takes), or -1.
int InheritedCopy(int fd);

// The json: file name that opens the file of the inherited descriptor as qemu_format.
std::string QemuImageName(const std::string& qemu_format, int inherited);

// What qemu-img info finds the image refers to beyond itself (a backing file, an external data
// file, an extent in another file), a phrase that follows the image's kind ("a qcow2 image
// that ..."), or why it cannot tell; empty when the image stands alone.
std::string QemuReferences(int fd, const std::string& qemu_format);

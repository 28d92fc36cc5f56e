// Drive C: in a disk image: an image file in any format the machine's virtual disks come in, a
// block device, or an NBD export, its FAT volume found, checked and locked for the task.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/image/fat_drive.h"

// Whether TOLVERIN_DRIVE_C names an image rather than a directory: an NBD URI, or whatever is
// there but a directory (a FIFO or a character device, say, is then refused as what it is).
bool NamesImage(const std::string& setting);

// The drive, or nothing and why in *refusal, a phrase that follows the image's name ("is
// read-only", "is locked by qemu-nbd, process 41: ..."). partition: the primary partition to
// take, by number; else the active FAT one, else the first FAT one, else the whole disk.
// format: the disk format the user names ("qcow2", "raw", ...); empty, as the file's name says.
// read_only: opened for reading alone and not locked, but refused all the same when in use;
// every write to it fails.
std::unique_ptr<FatDrive> OpenImageDrive(const std::string& setting,
                                         std::optional<unsigned> partition, std::string* refusal,
                                         std::string_view format = {}, bool read_only = false);

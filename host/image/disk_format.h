// What kind of disk image a file is: the format the user names, else the one the file's name
// says by its extension, which the file's own magic number must then confirm. Bytes the guest
// wrote never choose the format, and a header that brings in another file is refused before
// anything reads it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct DiskFormat {
  std::string qemu_format;  // the name qemu-nbd is given ("qcow2", "vdi", ...); empty for raw
  uint64_t raw_bytes = 0;   // raw: the bytes of the file that are disk sectors
  std::string name;         // how the user hears of it: "a qcow2 image", "a fixed VHD"
};

// The words the format setting takes, for its messages.
constexpr const char* DISK_FORMAT_WORDS = "raw, qcow2, qcow, vdi, vmdk, vhdx, vhd, qed";

// Whether the format setting may say this ("vpc", QEMU's name for a VHD, is taken too).
bool IsDiskFormatWord(std::string_view word);
bool IsRawFormatWord(std::string_view word);

// Why an image that brings in another file (its backing file, ...) is refused, a phrase that
// follows the image's kind: "a qcow2 image that refers to another file, ...".
std::string RefersToAnother(const std::string& what, const std::string& quoted_name);

// A file name an image holds, or QEMU read from one, quoted for a one-line message: its bytes
// are the image's, so only printable ASCII of them is shown.
std::string QuotedImageText(std::string_view bytes);

// Reads the format of the open file of file_bytes named path: as `named` says, or, when that is
// empty, as the path's extension says (raw for an extension no format has). Empty, or why the
// file cannot be used, a phrase that follows "is".
std::string ReadDiskFormat(int fd, uint64_t file_bytes, const std::string& path,
                           std::string_view named, DiskFormat* format);

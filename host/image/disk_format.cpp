#include "host/image/disk_format.h"

#include <unistd.h>

#include <cstring>

#include "host/image/little_endian.h"

namespace {

constexpr uint32_t VHD_FOOTER_BYTES = 512;
constexpr size_t VHD_TYPE_AT = 60;
constexpr uint32_t VHD_FIXED = 2;
constexpr size_t VDI_SIGNATURE_AT = 0x40;
constexpr uint32_t VDI_SIGNATURE = 0xBEDA107F;
constexpr size_t HEAD_BYTES = 512;

bool Starts(const uint8_t* head, const char* magic) {
  return std::memcmp(head, magic, std::strlen(magic)) == 0;
}

bool ReadAt(int fd, uint64_t offset, uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ReadDiskFormat(int fd, uint64_t file_bytes, DiskFormat* format) {
  uint8_t head[HEAD_BYTES] = {};
  if (file_bytes < HEAD_BYTES || !ReadAt(fd, 0, head, HEAD_BYTES)) {
    return "a file of " + std::to_string(file_bytes) + " bytes, too short for a disk";
  }
  const struct {
    bool found;
    const char* qemu;
    const char* name;
  } formats[] = {
      {Starts(head, "QFI\xfb") && Be32(head + 4) >= 2, "qcow2", "a qcow2 image"},
      {Starts(head, "QFI\xfb"), "qcow", "a qcow image"},
      {Le32(head + VDI_SIGNATURE_AT) == VDI_SIGNATURE, "vdi", "a VDI image"},
      {Starts(head, "KDMV") || Starts(head, "# Disk DescriptorFile"), "vmdk", "a VMDK image"},
      {Starts(head, "vhdxfile"), "vhdx", "a VHDX image"},
      // A dynamic or differencing VHD keeps a copy of its footer at the start.
      {Starts(head, "conectix"), "vpc", "a dynamic VHD"},
      {Starts(head, "QED"), "qed", "a QED image"},
  };
  for (const auto& f : formats) {
    if (f.found) {
      *format = {f.qemu, 0, f.name};
      return "";
    }
  }
  // A fixed VHD is raw sectors and a footer behind them.
  uint8_t footer[VHD_FOOTER_BYTES];
  if (file_bytes >= 2 * VHD_FOOTER_BYTES &&
      ReadAt(fd, file_bytes - VHD_FOOTER_BYTES, footer, VHD_FOOTER_BYTES) &&
      Starts(footer, "conectix")) {
    if (Be32(footer + VHD_TYPE_AT) != VHD_FIXED) return "a VHD footer without its header";
    *format = {"", file_bytes - VHD_FOOTER_BYTES, "a fixed VHD"};
    return "";
  }
  *format = {"", file_bytes, "a raw disk"};
  return "";
}

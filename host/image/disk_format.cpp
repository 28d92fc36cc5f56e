#include "host/image/disk_format.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/image/little_endian.h"
#include "host/json_text.h"

namespace {

enum class Kind { raw, qcow2, qcow, vdi, vmdk, vhdx, vhd, qed };

struct Format {
  Kind kind;
  const char* word;  // as the format setting and the file's extension name it
  const char* qemu;  // as qemu-nbd names it; empty for raw sectors read here
  const char* name;  // as the user hears of it
};

constexpr Format FORMATS[] = {
    {Kind::raw, "raw", "", "a raw disk"},         {Kind::qcow2, "qcow2", "qcow2", "a qcow2 image"},
    {Kind::qcow, "qcow", "qcow", "a qcow image"}, {Kind::vdi, "vdi", "vdi", "a VDI image"},
    {Kind::vmdk, "vmdk", "vmdk", "a VMDK image"}, {Kind::vhdx, "vhdx", "vhdx", "a VHDX image"},
    {Kind::vhd, "vhd", "vpc", "a VHD"},           {Kind::qed, "qed", "qed", "a QED image"},
};
constexpr const char* VPC_WORD = "vpc";  // QEMU's word for a VHD, also seen as an extension

constexpr size_t HEAD_BYTES = 512;
constexpr uint32_t VHD_FOOTER_BYTES = 512;
constexpr size_t VHD_TYPE_AT = 60;
constexpr uint32_t VHD_FIXED = 2, VHD_DYNAMIC = 3, VHD_DIFFERENCING = 4;
constexpr size_t VDI_SIGNATURE_AT = 0x40;
constexpr uint32_t VDI_SIGNATURE = 0xBEDA107F;
constexpr size_t QCOW_VERSION_AT = 4;
constexpr size_t QCOW_BACKING_AT = 8;        // qcow and qcow2: where the backing file's name is
constexpr size_t QCOW_BACKING_SIZE_AT = 16;  // and its length
constexpr size_t QCOW2_INCOMPATIBLE_AT = 72;
constexpr uint64_t QCOW2_EXTERNAL_DATA = 1 << 2;
constexpr size_t QCOW2_HEADER_LENGTH_AT = 100;
constexpr uint32_t QCOW2_V2_HEADER_BYTES = 72;
constexpr uint32_t QCOW2_DATA_FILE_EXTENSION = 0x44415441;
constexpr size_t QCOW2_EXTENSIONS_READ = 65536;  // they lie in the first cluster
constexpr size_t QED_FEATURES_AT = 16;
constexpr uint64_t QED_BACKING_FILE = 1;
constexpr size_t QED_BACKING_AT = 56, QED_BACKING_SIZE_AT = 60;
constexpr size_t VMDK_CAPACITY_AT = 12;
constexpr size_t VMDK_DESCRIPTOR_AT = 28, VMDK_DESCRIPTOR_SECTORS_AT = 36;  // in sectors
constexpr uint64_t VMDK_SECTOR_BYTES = 512, VMDK_DESCRIPTOR_READ = 65536;
constexpr std::string_view VMDK_PARENT_HINT = "parentFileNameHint=\"";
constexpr uint32_t LONGEST_NAME = 1023;

bool Starts(const uint8_t* head, const char* magic) {
  return std::memcmp(head, magic, std::strlen(magic)) == 0;
}

uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

bool ReadAt(int fd, uint64_t offset, uint8_t* bytes, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

const Format& Of(Kind kind) {
  return *std::find_if(std::begin(FORMATS), std::end(FORMATS),
                       [kind](const Format& f) { return f.kind == kind; });
}

const Format* ForWord(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == VPC_WORD) return &Of(Kind::vhd);
  for (const Format& f : FORMATS) {
    if (lower == f.word) return &f;
  }
  return nullptr;
}

// The format whose magic number the first sector carries, if any; a fixed VHD has none there.
const Format* MagicOf(const uint8_t* head) {
  if (Starts(head, "QFI\xfb")) {
    return &Of(Be32(head + QCOW_VERSION_AT) == 1 ? Kind::qcow : Kind::qcow2);
  }
  if (Le32(head + VDI_SIGNATURE_AT) == VDI_SIGNATURE) return &Of(Kind::vdi);
  if (Starts(head, "KDMV") || Starts(head, "COWD") || Starts(head, "# Disk DescriptorFile")) {
    return &Of(Kind::vmdk);
  }
  if (Starts(head, "vhdxfile")) return &Of(Kind::vhdx);
  if (Starts(head, "conectix")) return &Of(Kind::vhd);
  if (Starts(head, "QED\0")) return &Of(Kind::qed);
  return nullptr;
}

// A file name the image holds, quoted for a one-line message; it is the image's own bytes.
std::string NameAt(int fd, uint64_t offset, uint32_t length) {
  std::vector<uint8_t> name(std::min(length, LONGEST_NAME));
  if (!ReadAt(fd, offset, name.data(), name.size())) return "a name past its end";
  return QuotedImageText(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
}

// The qcow2 header extension that names the external data file.
std::string DataFileName(int fd, const uint8_t* head, uint64_t file_bytes) {
  std::vector<uint8_t> bytes(std::min<uint64_t>(file_bytes, QCOW2_EXTENSIONS_READ));
  if (!ReadAt(fd, 0, bytes.data(), bytes.size())) return "a name past its end";
  const uint32_t version = Be32(head + QCOW_VERSION_AT);
  size_t at = version >= 3 ? Be32(head + QCOW2_HEADER_LENGTH_AT) : QCOW2_V2_HEADER_BYTES;
  while (at + 8 <= bytes.size()) {
    const uint32_t type = Be32(&bytes[at]), length = Be32(&bytes[at + 4]);
    if (type == 0) break;
    if (type == QCOW2_DATA_FILE_EXTENSION) return NameAt(fd, at + 8, length);
    at += 8 + (static_cast<size_t>(length) + 7) / 8 * 8;
  }
  return "a file it does not name";
}

// The parent a sparse VMDK's embedded descriptor names, if any: the name between the quotes.
std::optional<std::string> VmdkParent(int fd, const uint8_t* head, uint64_t file_bytes) {
  const uint64_t first = Le64(head + VMDK_DESCRIPTOR_AT);
  const uint64_t sectors = std::min(Le64(head + VMDK_DESCRIPTOR_SECTORS_AT),
                                    VMDK_DESCRIPTOR_READ / VMDK_SECTOR_BYTES);
  if (first == 0 || first >= file_bytes / VMDK_SECTOR_BYTES || sectors == 0) return std::nullopt;
  const uint64_t at = first * VMDK_SECTOR_BYTES;
  const uint64_t length = std::min(sectors * VMDK_SECTOR_BYTES, file_bytes - at);
  std::string text(static_cast<size_t>(length), '\0');
  if (!ReadAt(fd, at, reinterpret_cast<uint8_t*>(text.data()), text.size())) return std::nullopt;
  text.resize(std::min(text.size(), text.find('\0')));
  size_t hint = 0;
  // The key at a line's start: a comment may mention it.
  while ((hint = text.find(VMDK_PARENT_HINT, hint)) != std::string::npos &&
         hint != 0 && text[hint - 1] != '\n') {
    ++hint;
  }
  if (hint == std::string::npos) return std::nullopt;
  const size_t start = hint + VMDK_PARENT_HINT.size();
  const size_t end = text.find_first_of("\"\n", start);
  return text.substr(start, std::min<size_t>(end == std::string::npos ? text.size() : end,
                                             start + LONGEST_NAME) - start);
}

// What the header brings in beside the image itself, read before qemu opens anything.
std::string ReferencesOf(Kind kind, int fd, const uint8_t* head, uint64_t file_bytes) {
  switch (kind) {
    case Kind::qcow:
    case Kind::qcow2:
      if (Be64(head + QCOW_BACKING_AT) != 0) {
        return RefersToAnother("backing file", NameAt(fd, Be64(head + QCOW_BACKING_AT),
                                                      Be32(head + QCOW_BACKING_SIZE_AT)));
      }
      if (kind == Kind::qcow2 && Be32(head + QCOW_VERSION_AT) >= 3 &&
          (Be64(head + QCOW2_INCOMPATIBLE_AT) & QCOW2_EXTERNAL_DATA) != 0) {
        return RefersToAnother("external data file", DataFileName(fd, head, file_bytes));
      }
      return "";
    case Kind::qed:
      if ((Le64(head + QED_FEATURES_AT) & QED_BACKING_FILE) != 0 ||
          Le32(head + QED_BACKING_AT) != 0) {
        return RefersToAnother("backing file", NameAt(fd, Le32(head + QED_BACKING_AT),
                                                      Le32(head + QED_BACKING_SIZE_AT)));
      }
      return "";
    case Kind::vmdk:
      if (Starts(head, "# Disk DescriptorFile")) {
        return "holds only a descriptor, whose disk lies in the other files it names (its "
               "extents): only an image that holds its whole disk itself can be drive C:";
      }
      // A sparse header without a capacity of its own is read by its descriptor's extents.
      if (Starts(head, "KDMV") && Le64(head + VMDK_CAPACITY_AT) == 0) {
        return "gives no capacity in its header, so its descriptor would bring in other files: "
               "only an image that holds its whole disk itself can be drive C:";
      }
      if (Starts(head, "KDMV")) {
        if (const std::optional<std::string> parent = VmdkParent(fd, head, file_bytes)) {
          return RefersToAnother("parent", QuotedImageText(*parent));
        }
      }
      return "";
    default:
      return "";
  }
}

// A VHD: a fixed one is raw sectors and a footer behind them; a dynamic one keeps a copy of its
// footer at the start; a differencing one reads its parent, another file.
std::string ReadVhd(int fd, uint64_t file_bytes, const uint8_t* head, DiskFormat* format) {
  if (Starts(head, "conectix")) {
    const uint32_t type = Be32(head + VHD_TYPE_AT);
    if (type == VHD_DYNAMIC) {
      *format = {Of(Kind::vhd).qemu, 0, "a dynamic VHD"};
      return "";
    }
    if (type == VHD_DIFFERENCING) {
      return "a differencing VHD, whose disk lies partly in its parent, another file: only an "
             "image that holds its whole disk itself can be drive C:";
    }
    return "a VHD of disk type " + std::to_string(type) + ", neither fixed nor dynamic";
  }
  uint8_t footer[VHD_FOOTER_BYTES];
  if (file_bytes < 2 * VHD_FOOTER_BYTES ||
      !ReadAt(fd, file_bytes - VHD_FOOTER_BYTES, footer, VHD_FOOTER_BYTES) ||
      !Starts(footer, "conectix")) {
    return "";  // no VHD: the caller says what it is instead
  }
  if (Be32(footer + VHD_TYPE_AT) != VHD_FIXED) return "a VHD footer without its header";
  *format = {"", file_bytes - VHD_FOOTER_BYTES, "a fixed VHD"};
  return "";
}

}  // namespace

std::string RefersToAnother(const std::string& what, const std::string& quoted_name) {
  return "refers to another file, " + quoted_name + " (its " + what +
         "): only an image that holds its whole disk itself can be drive C:";
}

std::string QuotedImageText(std::string_view bytes) { return JsonQuoted(PrintableAscii(bytes)); }

bool IsDiskFormatWord(std::string_view word) { return ForWord(word) != nullptr; }

bool IsRawFormatWord(std::string_view word) { return ForWord(word) == &Of(Kind::raw); }

std::string ReadDiskFormat(int fd, uint64_t file_bytes, const std::string& path,
                           std::string_view named, DiskFormat* format) {
  // A short file may still be a format's header, a VMDK descriptor say: it is refused as that.
  uint8_t head[HEAD_BYTES] = {};
  const std::string too_short =
      "a file of " + std::to_string(file_bytes) + " bytes, too short for a disk";
  if (!ReadAt(fd, 0, head, static_cast<size_t>(std::min<uint64_t>(file_bytes, HEAD_BYTES)))) {
    return too_short;
  }
  // Any extension but a format's own is a raw disk's: .img, .raw, .dsk, or none at all.
  const std::string extension = std::filesystem::path(path).extension().string();
  const Format* by_name = extension.empty() ? nullptr : ForWord(extension.substr(1));
  const Format& claimed = !named.empty() ? *ForWord(named) : by_name ? *by_name : Of(Kind::raw);
  const std::string taken =
      named.empty() ? std::string("taken for ") + claimed.name + " by its name"
                    : std::string("given as ") + claimed.name + " (" + claimed.word + ")";
  const Format* magic = MagicOf(head);
  if (claimed.kind == Kind::raw) {
    // A guest may write any magic number into its own first sector: only the user's word that it
    // is raw reads such a disk as raw.
    if (magic && named.empty()) {
      return taken + ", yet it begins as " + magic->name + " does: if it is one, say so with " +
             "--format=" + magic->word + " (or TOLVERIN_FORMAT)";
    }
    if (file_bytes < HEAD_BYTES) return too_short;
    *format = {"", file_bytes, "a raw disk"};
    return "";
  }
  if (claimed.kind == Kind::vhd) {
    const std::string why = ReadVhd(fd, file_bytes, head, format);
    if (!why.empty() || !format->name.empty()) return why;
  } else if (magic == &claimed) {
    if (std::string why = ReferencesOf(claimed.kind, fd, head, file_bytes); !why.empty()) {
      return claimed.name + std::string(" that ") + why;
    }
    *format = {claimed.qemu, 0, claimed.name};
    return "";
  }
  return taken + ", yet it " +
         (magic ? std::string("begins as ") + magic->name + " does"
                : std::string("lacks the magic number that begins one")) +
         (named.empty() ? ": name its format with --format (or TOLVERIN_FORMAT)"
                        : ": name the format it is in");
}

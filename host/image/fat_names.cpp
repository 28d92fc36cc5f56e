/*
 * Translates names both ways between the blank-padded eleven bytes of a directory entry and DOS
 * text, and sums those bytes for long-name entries. The two directions mirror each other: what
 * MakeShortName accepts, ShortNameText gives back in upper case, without a dot when the extension
 * is empty.
 */
#include "host/image/fat_names.h"

#include <cstring>

#include "host/ascii_case.h"

namespace {

constexpr uint8_t DELETED_MARK = 0xE5;
constexpr uint8_t STORED_E5 = 0x05;  // a name that begins with byte E5 stores 05 there
constexpr size_t BASE_BYTES = 8;

bool AllowedInName(unsigned char c) {
  if (c >= 0x80) return true;
  if (c <= 0x20) return false;
  // strchr also matches the string's closing zero, but a zero byte has been refused above.
  return std::strchr("\"*+,./:;<=>?[\\]|\x7f", c) == nullptr;
}

}  // namespace

// The bytes of a name's part up to its padding: only trailing spaces pad, so that a stored
// "MSDOS X SYS" stays a name of its own, never MSDOS.SYS.
static size_t PartLength(const uint8_t* part, size_t bytes) {
  while (bytes > 0 && part[bytes - 1] == ' ') --bytes;
  return bytes;
}

std::string ShortNameText(const uint8_t* raw) {
  std::string text;
  const size_t base = PartLength(raw, BASE_BYTES);
  for (size_t i = 0; i < base; ++i) {
    text += static_cast<char>(i == 0 && raw[i] == STORED_E5 ? DELETED_MARK : raw[i]);
  }
  const size_t extension = PartLength(raw + BASE_BYTES, SHORT_NAME_BYTES - BASE_BYTES);
  if (extension > 0) text += '.';
  text.append(reinterpret_cast<const char*>(raw + BASE_BYTES), extension);
  return text;
}

bool MakeShortName(std::string_view name, uint8_t* raw) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  // An empty base refuses "", "." and ".."; "README." passes with an empty extension.
  if (base.empty() || base.size() > BASE_BYTES || extension.size() > SHORT_NAME_BYTES - BASE_BYTES ||
      extension.find('.') != std::string_view::npos) {
    return false;
  }
  std::memset(raw, ' ', SHORT_NAME_BYTES);
  const auto store = [](std::string_view part, uint8_t* to) {
    for (const char c : part) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (!AllowedInName(byte)) return false;
      *to++ = static_cast<uint8_t>(AsciiUpper(c));
    }
    return true;
  };
  // On false raw is already blanked and perhaps partly filled, so callers must not use it.
  if (!store(base, raw) || !store(extension, raw + BASE_BYTES)) return false;
  if (raw[0] == DELETED_MARK) raw[0] = STORED_E5;
  return true;
}

uint8_t LongNameChecksum(const uint8_t* raw) {
  uint8_t sum = 0;
  for (size_t i = 0; i < SHORT_NAME_BYTES; ++i) {
    // Rotates the sum right by one bit, then adds the byte modulo 256: 0x03 becomes 0x81, and with
    // 0x41 gives 0xC2.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + raw[i]);
  }
  return sum;
}

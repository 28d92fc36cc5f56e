#include "host/image/fat_change_note.h"

#include <cstddef>
#include <cstring>

#include "host/image/little_endian.h"

namespace {

constexpr uint8_t NOTE_MAGIC[4] = {'T', 'v', 'F', 'n'};
constexpr size_t FIRST_AT = 4, LAST_AT = 8, CHECK_AT = 12;
constexpr uint64_t FNV_START = 0xCBF29CE484222325;  // FNV-1a's offset basis
constexpr uint64_t FNV_PRIME = 0x100000001B3;

// A check of the note's own bytes, so that the entries of a FAT are not taken for one.
uint32_t Check(const uint8_t* bytes) {
  uint64_t digest = FNV_START;
  for (size_t i = 0; i < CHECK_AT; ++i) digest = (digest ^ bytes[i]) * FNV_PRIME;
  return static_cast<uint32_t>(digest ^ digest >> 32);
}

}  // namespace

void PutNote(const ChangeNote& note, uint8_t* bytes) {
  std::memcpy(bytes, NOTE_MAGIC, sizeof NOTE_MAGIC);
  PutLe32(bytes + FIRST_AT, note.first_sector);
  PutLe32(bytes + LAST_AT, note.last_sector);
  PutLe32(bytes + CHECK_AT, Check(bytes));
}

std::optional<ChangeNote> ReadNote(const uint8_t* bytes) {
  if (std::memcmp(bytes, NOTE_MAGIC, sizeof NOTE_MAGIC) != 0) return std::nullopt;
  if (Le32(bytes + CHECK_AT) != Check(bytes)) return std::nullopt;
  const ChangeNote note{Le32(bytes + FIRST_AT), Le32(bytes + LAST_AT)};
  if (note.first_sector > note.last_sector) return std::nullopt;
  return note;
}

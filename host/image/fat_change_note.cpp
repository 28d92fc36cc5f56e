/*
 * Turns a ChangeNote into its 24 bytes on disk and back, and computes the running digest that
 * serves both the FAT bytes and the note's own check. PutNote and ReadNote share one little-endian
 * layout, and ReadNote accepts only bytes whose magic, check and sector range all hold.
 */
#include "host/image/fat_change_note.h"

#include <cstring>

#include "host/image/little_endian.h"

namespace {

constexpr uint8_t NOTE_MAGIC[4] = {'T', 'v', 'F', 'c'};
constexpr size_t FIRST_AT = 4, LAST_AT = 8, DIGEST_AT = 12, CHECK_AT = 20;
constexpr uint64_t FNV_PRIME = 0x100000001B3;

// A check of the note's own bytes, so that leftovers of another program are not taken for one.
uint32_t Check(const uint8_t* bytes) {
  const uint64_t digest = Digest(DIGEST_START, bytes, CHECK_AT);
  // Folds the upper half into the lower, so that all 64 bits bear on the 32 that are kept.
  return static_cast<uint32_t>(digest ^ digest >> 32);
}

}  // namespace

uint64_t Digest(uint64_t digest, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) digest = (digest ^ bytes[i]) * FNV_PRIME;
  return digest;
}

void PutNote(const ChangeNote& note, uint8_t* bytes) {
  std::memcpy(bytes, NOTE_MAGIC, sizeof NOTE_MAGIC);
  PutLe32(bytes + FIRST_AT, note.first_sector);
  PutLe32(bytes + LAST_AT, note.last_sector);
  PutLe32(bytes + DIGEST_AT, static_cast<uint32_t>(note.digest));
  PutLe32(bytes + DIGEST_AT + 4, static_cast<uint32_t>(note.digest >> 32));
  // Comes last, because the check covers the 20 bytes filled in above.
  PutLe32(bytes + CHECK_AT, Check(bytes));
}

std::optional<ChangeNote> ReadNote(const uint8_t* bytes) {
  if (std::memcmp(bytes, NOTE_MAGIC, sizeof NOTE_MAGIC) != 0) return std::nullopt;
  if (Le32(bytes + CHECK_AT) != Check(bytes)) return std::nullopt;
  ChangeNote note;
  note.first_sector = Le32(bytes + FIRST_AT);
  note.last_sector = Le32(bytes + LAST_AT);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  note.digest = Le32(bytes + DIGEST_AT) | uint64_t{Le32(bytes + DIGEST_AT + 4)} << 32;
  if (note.first_sector > note.last_sector) return std::nullopt;
  return note;
}

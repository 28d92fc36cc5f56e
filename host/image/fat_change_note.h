// The note a FAT change leaves on the volume while it is under way: which sectors of the FAT it
// touches, and a digest of what the first copy holds there once the change is whole. Written and
// synced before the first copy is written, cleared once every copy is synced, so that whatever
// stops a change (a kill, a failed write, a power cut) the next task knows which FAT sectors
// may differ between the copies and which way to make them equal: the first copy's bytes match
// the digest, so it is whole and the others are brought up to it; else the first copy was being
// written when the change stopped, and it is put back from the second, which was not touched.
//
// The note lives in the last NOTE_BYTES of the first FAT copy, where no cluster has its entry:
// fsck.fat, mtools, the kernel and DOS read and compare only the entries of the volume's
// clusters, so the note disturbs none of them, on FAT12, FAT16 and FAT32 alike, and needs no
// sector of its own (FAT12 and FAT16 volumes mostly have no reserved sector beyond the boot
// sector, and the boot sector's few spare bytes are read by DOS and Windows as flags).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

constexpr uint32_t NOTE_BYTES = 24;

struct ChangeNote {
  uint32_t first_sector;  // the FAT sectors of the change, counted from the FAT's start
  uint32_t last_sector;
  uint64_t digest;        // of the first copy's entry bytes in those sectors, the change made
};

// Bytes as the note is kept on disk.
void PutNote(const ChangeNote& note, uint8_t* bytes);
// The note the bytes hold, if they hold one.
std::optional<ChangeNote> ReadNote(const uint8_t* bytes);

// The digest of bytes, taken in pieces: start from DIGEST_START, feed each piece in turn.
constexpr uint64_t DIGEST_START = 0xCBF29CE484222325;  // FNV-1a's offset basis
uint64_t Digest(uint64_t digest, const uint8_t* bytes, size_t count);

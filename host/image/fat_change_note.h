// The note a FAT change leaves on the volume while it is under way: which sectors of the FAT it
// touches. Written and synced before either copy of those sectors is written, cleared once both
// are synced, so that whatever stops a change (a kill, a failed write, a power cut) the next
// task knows where the copies may differ because of it, and makes the second copy equal to the
// first there. The first copy is the one DOS, Windows, the kernel, mtools and fsck.fat read; any
// mix of its old and new sectors is a whole FAT but for clusters no file uses, none of whose
// entries leads into a free cluster, since every step of the drive's changes leaves the FAT so,
// whichever of its sectors are written (a change that could land in part goes in two steps:
// FatVolume::CommitInTwoSteps).
//
// The note lives in the second copy, in the last NOTE_BYTES of its first or its last sector,
// whichever the change leaves alone (a change of one sector's FAT keeps it in that sector until
// the rest is synced). Those bytes are put back as they were when the note is cleared. So the
// note needs no room behind the entries, no reserved sector (FAT12 and FAT16 volumes mostly
// have only the boot sector) and no byte of the boot sector, which DOS and Windows read: every
// layout with two copies keeps one, and a volume of one copy needs none.
#pragma once
#include <cstdint>
#include <optional>

constexpr uint32_t NOTE_BYTES = 16;

struct ChangeNote {
  uint32_t first_sector;  // the FAT sectors of the change, counted from the FAT's start
  uint32_t last_sector;
};

// Bytes as the note is kept on disk.
void PutNote(const ChangeNote& note, uint8_t* bytes);
// The note the bytes hold, if they hold one.
std::optional<ChangeNote> ReadNote(const uint8_t* bytes);

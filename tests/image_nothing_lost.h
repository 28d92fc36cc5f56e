// The checks that follow a disk image run that failed, was killed or lost power: the boot file
// old or new as mtools reads it, every other file as it was, fsck.fat finding nothing wrong but
// what a stopped task may leave, and a clean run afterwards that completes the switch.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/image_disk.h"
#include "tests/nothing_lost_support.h"

using Names = std::vector<std::string>;
// The files beside the boot file, by name.
using Bystanders = std::map<std::string, std::string>;

// What a sweep puts beside the boot file.
enum class Beside {
  NOTHING,
  OTHER_FILE,   // OTHER.TXT, of several clusters
  FULL_ROOT,    // files that fill the root (TempImage::FillRoot)
  // FILL.BIN, so that the new boot file takes clusters whose entries lie in the FAT's first and
  // last sectors (TempImage::FillButFirstAndLastFatSector)
  FAT_ENDS,
  // files that fill the fixed root's first sector but for its last entry, whole entries behind
  // the end marker in the next (TempImage::LeaveStaleEntriesPastTheEnd)
  STALE_ENTRIES,
};
Bystanders PutBeside(TempImage& image, Beside beside);
// The boot file a sweep switches: a small one, but one of several clusters for FAT_ENDS.
BootContents BootFileFor(Beside beside);

// Drive C: the image, answered No and OK.
std::map<std::string, std::string> ImageRunSettings(const TempImage& image);

testing::AssertionResult OldOrNew(const TempImage& image, const BootContents& boot);
// At most lost clusters; after_a_stop, also FAT copies that differ and an unknown free count.
testing::AssertionResult Consistent(const TempImage& image, bool after_a_stop);
// Every bystander there with its bytes, and no file but those, the boot and temporary files.
testing::AssertionResult BystandersIntact(const TempImage& image, const Bystanders& bystanders);
// build/tolverin once more: exit 0, the boot file switched with 0x27 beside the bystanders alone,
// and a volume with nothing wrong but lost clusters.
testing::AssertionResult NextRunCompletes(const TempImage& image, const BootContents& boot,
                                          const Bystanders& bystanders = {});

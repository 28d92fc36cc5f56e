// A FAT12, FAT16 or FAT32 volume: its sectors, its clusters and the chains the FAT makes of
// them. Changes to the FAT are gathered in memory and written to every copy of it when Commit is
// called, under a note on the volume that says which FAT sectors the change touches
// (host/image/fat_change_note.h); the caller orders those writes with its own and syncs. The
// copies are found equal at Open, but where such a note says the volume's own change was
// stopped; a volume whose copies differ anywhere else is refused.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/image/block_device.h"
#include "host/image/fat_change_note.h"
#include "host/image/fat_geometry.h"

class FatVolume {
 public:
  // The volume on the device, or why it is refused (empty when it is not).
  static std::unique_ptr<FatVolume> Open(BlockDevice& device, std::string* refusal);

  const FatGeometry& Geometry() const { return geometry_; }

  // Volume sectors, each of Geometry().sector_bytes; 0 or an errno value.
  int ReadSectors(uint32_t sector, uint32_t count, void* bytes);
  int WriteSectors(uint32_t sector, uint32_t count, const void* bytes);
  int ReadClusters(uint32_t cluster, uint32_t count, void* bytes);
  int WriteClusters(uint32_t cluster, uint32_t count, const void* bytes);
  int Flush() { return device_.Flush(); }

  // The cluster that follows in its chain, or 0 at the chain's end; EIO for a chain that
  // leads off the volume, into a free or bad cluster.
  int Next(uint32_t cluster, uint32_t* next);
  // A free cluster, now the last of a chain of its own; ENOSPC when none is left.
  int Allocate(uint32_t* cluster);
  // Links cluster behind previous in its chain.
  int Link(uint32_t previous, uint32_t cluster);
  // Frees the first `clusters` clusters of the chain from first on (a first of 0 is the empty
  // chain). Whatever the chain does behind them is left alone, and so is a cluster that is not
  // in use or a link that leads off the volume: such a chain ends there, at worst leaving
  // clusters no file uses.
  int FreeChain(uint32_t first, uint32_t clusters);
  // A cluster that a directory entry or a directory starts at, and what starts there.
  struct Head {
    uint32_t cluster;
    std::string what;  // "IO.SYS", "the root directory"
  };
  // Whether the clusters FreeChain(first, clusters) would free are that chain's alone: empty, or
  // what else uses one of them, another chain that leads into it or one of the heads. Every
  // entry of the FAT is read for it, and the answer kept while the volume's own changes hold it.
  int SharedCluster(uint32_t first, uint32_t clusters, const std::vector<Head>& heads,
                    std::string* shared);
  // The clusters FreeChain(first, clusters) would free, in chain order.
  int ChainToFree(uint32_t first, uint32_t clusters, std::vector<uint32_t>* chain);
  // Whether the FAT gives the cluster to a chain: its entry is not the free mark.
  int InUse(uint32_t cluster, bool* in_use);
  // The clusters a file of size bytes takes: its first one even when it is empty.
  uint32_t ClustersFor(uint32_t size) const;

  // Before a change reaches the disk: FAT32's free count marked unknown, on the disk before
  // any FAT sector is written.
  int BeginChange();
  // Writes the gathered FAT changes to every copy under the note, and syncs them, in two steps
  // where a cut could write them in part; only the note's clearing waits for the caller's next
  // sync.
  int Commit();
  // After a change has been committed and synced: FAT32's free count true again, and synced.
  int EndChange();

 private:
  FatVolume(BlockDevice& device, const FatGeometry& geometry);

  // The bytes of a cluster's FAT entry (2, or 4 on FAT32; FAT12's 12 bits within 2), where they
  // start in the FAT, and how many.
  int EntryBytes(uint32_t cluster, uint8_t* bytes, uint32_t* offset, int* count);
  std::pair<uint32_t, uint32_t> EntryPlace(uint32_t cluster) const;  // offset, bytes
  // The first and last cluster whose entries have a byte in FAT sector index.
  std::pair<uint32_t, uint32_t> ClustersIn(uint32_t index) const;
  int Entry(uint32_t cluster, uint32_t* value);
  int SetEntry(uint32_t cluster, uint32_t value);
  uint32_t EntryValue(const uint8_t* bytes, uint32_t cluster) const;
  // The cached sector of the first FAT that holds byte offset, loaded when missing.
  int FatSector(uint32_t index, std::vector<uint8_t>** sector);
  int FatByte(uint32_t offset, uint8_t* byte);
  int SetFatByte(uint32_t offset, uint8_t byte);

  // The FAT's sectors index to index + count of a copy.
  int ReadFat(uint32_t copy, uint32_t index, uint32_t count, uint8_t* bytes);
  int WriteFat(uint32_t copy, uint32_t index, uint32_t count, const uint8_t* bytes);
  // The bytes of FAT sector index that hold entries of the volume's clusters.
  uint32_t EntryBytesIn(uint32_t index) const;
  // The notes a stopped task left in the second copy, and its bytes behind the entries.
  std::string ReadSecondCopy();
  std::string CompareCopies();
  bool Noted(uint32_t index) const;
  // FAT sector index as the second copy is to hold it: the first copy's entries, its own bytes
  // behind them.
  std::vector<uint8_t> SecondCopyOf(uint32_t index, const uint8_t* first) const;
  // FAT sector index as the first copy holds it on the disk now.
  int FirstCopyOnDisk(uint32_t index, std::vector<uint8_t>* bytes);
  // A change whose writes may land in part: first every cluster it takes or lets go made the
  // end of a chain of its own (OnTheWay), then the change's own values, each step committed in
  // whole before the next, so that no mix of either step's writes holds an entry that leads
  // into a free cluster.
  int CommitInTwoSteps();
  uint32_t OnTheWay(uint32_t was) const;
  // The gathered changes, sectors far apart in groups of their own.
  int CommitGroups();
  // The gathered changes of those FAT sectors, under one note.
  int CommitSectors(const std::vector<uint32_t>& indexes);
  // Once, before the task's first change: the second copy made equal to the first where the
  // notes say, FAT32's free clusters counted.
  int Prepare();
  int Heal();
  int CountFree();
  // Each cluster's FAT entry in the first copy, in order, as the drive's changes leave it.
  int EachEntry(const std::function<void(uint32_t cluster, uint32_t value)>& each);
  int WriteFreeCount(uint32_t count, bool sync);
  uint32_t EndOfChain() const;
  bool IsCluster(uint32_t value) const { return value >= 2 && value <= geometry_.clusters + 1; }

  BlockDevice& device_;
  FatGeometry geometry_;
  uint32_t device_sectors_per_sector_;
  struct FoundNote {
    uint32_t sector;  // the FAT sector of the second copy that holds it
    ChangeNote note;
  };
  std::vector<FoundNote> found_notes_;              // changes a stopped task left
  // The second copy's own sectors that hold bytes behind the entries, as found.
  std::map<uint32_t, std::vector<uint8_t>> second_tails_;
  std::map<uint32_t, std::vector<uint8_t>> fat_;  // sectors of the first FAT read so far
  std::set<uint32_t> dirty_;                        // of those, the ones changed since Commit
  std::map<uint32_t, std::vector<uint8_t>> on_disk_;  // and those as the disk holds them
  uint32_t search_from_ = 2;                        // where the next free cluster is looked for
  std::optional<uint32_t> free_count_;              // FAT32 with FSInfo: free clusters, counted
  bool count_on_disk_ = false;                      // FSInfo holds a count, not "unknown"
  bool prepared_ = false;
  std::set<std::pair<uint32_t, uint32_t>> alone_;  // chains found their files' alone
};

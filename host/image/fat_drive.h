// Drive C: as a FAT volume on a block device. Names are the short names of the directory
// entries, the attributes their attribute bytes. A replacement is written to free clusters and
// takes the old file's place at Close: its clusters and the FAT are written and synced, then
// the one directory sector that names the file, then the old chain is freed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/drive/drive.h"
#include "host/image/block_device.h"
#include "host/image/fat_tree.h"
#include "host/image/fat_volume.h"

class FatDrive : public Drive {
 public:
  // The devices from the disk up to the volume's window, which the drive keeps, and the volume.
  FatDrive(std::vector<std::unique_ptr<BlockDevice>> devices, std::unique_ptr<FatVolume> volume);

  int OpenDirectory(DirectoryId parent, std::string_view name, DirectoryId* directory) override;
  int Find(DirectoryId directory, std::string_view name, DriveEntry* entry) override;
  int List(DirectoryId directory, std::vector<DriveEntry>* entries) override;
  int SetAttributes(DirectoryId directory, const DriveEntry& entry, uint16_t attributes) override;
  int OpenRead(DirectoryId directory, const DriveEntry& entry,
               std::unique_ptr<DriveFile>* file) override;
  int Create(DirectoryId directory, std::string_view name, const DriveEntry* existing,
             uint16_t attributes, std::unique_ptr<DriveFile>* file) override;
  int Delete(DirectoryId directory, const DriveEntry& entry) override;

  FatVolume& Volume() { return *volume_; }

 private:
  // The directory read afresh, and the entry of that name in it.
  int Load(DirectoryId directory, class FatDirectory* loaded);
  int Locate(DirectoryId directory, std::string_view name, FatDirectory* loaded, size_t* index);
  int NewEntry(FatDirectory& loaded, std::string_view name, uint16_t attributes, size_t* index);
  // 0 when the file of the entry at index holds its clusters alone, as far as its size reaches,
  // so that freeing them takes nothing of another file's or a directory's; else EUCLEAN, once a
  // notice has said what shares them.
  int CheckClustersAlone(const FatDirectory& loaded, size_t index);
  // Where the directories the task knows start, and every entry of loaded but the one at skip.
  std::vector<FatVolume::Head> Heads(const FatDirectory& loaded, size_t skip) const;
  // EUCLEAN and a notice of what was found, when something was; else error.
  int Damaged(int error, const std::string& found);
  // Once, before the drive reads a file to replace it or changes anything: the whole tree read,
  // and a damaged one refused (EUCLEAN, once a notice has said what was found), then and after.
  int ReadTree();

  FatTree tree_;
  int tree_read_ = -1;  // ReadTree's answer, once it has one

  std::vector<std::unique_ptr<BlockDevice>> devices_;
  std::unique_ptr<FatVolume> volume_;
  std::vector<uint32_t> places_;  // each DirectoryId's first cluster; the root's first
};

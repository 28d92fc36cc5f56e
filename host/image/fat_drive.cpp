/*
 * Carries out drive requests on a FAT volume, finding files by name within a numbered directory. A
 * DirectoryId is an index into places_, which gives the directory's first cluster; requests read
 * the directory afresh from there, so its contents are not kept between calls. ReadTree comes
 * before any change and refuses a damaged volume, and a file to be read, replaced or deleted must
 * also hold its clusters alone. Directory changes are written and flushed here, while file bytes
 * pass through FatReader and FatWriter.
 */
#include "host/image/fat_drive.h"

#include <cerrno>
#include <cstring>

#include "host/dos.h"
#include "host/image/fat_directory.h"
#include "host/image/fat_file.h"
#include "host/image/fat_names.h"
#include "host/image/little_endian.h"
#include "host/json_text.h"
#include "host/drive/dos_time.h"
#include "host/posix/complaint.h"

// devices_ is declared before volume_, so the volume is destroyed first, while the devices beneath
// it still exist.
FatDrive::FatDrive(std::vector<std::unique_ptr<BlockDevice>> devices,
                   std::unique_ptr<FatVolume> volume)
    : devices_(std::move(devices)), volume_(std::move(volume)) {
  const FatGeometry& g = volume_->Geometry();
  // The root takes index 0 before any other directory can be opened; OpenDirectory and Heads look
  // it up there as ROOT_DIRECTORY.
  places_.push_back(g.type == FatType::FAT32 ? g.root_cluster : FIXED_ROOT);
}

int FatDrive::Load(DirectoryId directory, FatDirectory* loaded) {
  // Only ids that OpenDirectory has handed out, and the root's, have a place to load from.
  if (directory >= places_.size()) return EBADF;
  return loaded->Load(*volume_, places_[directory]);
}

// The index holds only for the copy in loaded, and is set only when the result is 0.
int FatDrive::Locate(DirectoryId directory, std::string_view name, FatDirectory* loaded,
                     size_t* index) {
  if (const int error = Load(directory, loaded)) return error;
  const std::optional<size_t> found = loaded->Find(name);
  if (!found) return ENOENT;
  *index = *found;
  return 0;
}

namespace {

// fsck.fat finds such damage too; how to mend it is for it to say.
void NoticeDamage(const std::string& found) {
  Notice("drive C:'s FAT volume is damaged: " + found +
         ": nothing was changed; run fsck.fat on the volume");
}

}  // namespace

std::vector<FatVolume::Head> FatDrive::Heads(const FatDirectory& loaded, size_t skip) const {
  const FatGeometry& g = volume_->Geometry();
  std::vector<FatVolume::Head> heads;
  for (DirectoryId id = 0; id < places_.size(); ++id) {
    // The fixed root lies outside the clusters, so no chain can run into it.
    if (places_[id] == FIXED_ROOT) continue;
    heads.push_back({places_[id], id == ROOT_DIRECTORY ? "the root directory" : "a directory"});
  }
  // Entries behind the end marker may hold stale bytes, whose cluster numbers would look like
  // sharing.
  for (size_t i = 0; i < loaded.Count() && loaded.Entry(i)[0] != FREE_ENTRY; ++i) {
    const uint8_t* other = loaded.Entry(i);
    // The file's own entry would always match its own chain. A long-name part holds name
    // characters where a short entry has the high half of its cluster number.
    if (i == skip || other[0] == DELETED_ENTRY ||
        other[entry_field::ATTRIBUTES] == LONG_NAME_ATTRIBUTES) {
      continue;
    }
    // Cluster 0 means no chain: an empty file, or a ".." that leads to the root. One cluster may
    // be listed twice, as when an opened directory is in places_ and its entry is in loaded too.
    if (const uint32_t cluster = FirstCluster(other, g.type); cluster != 0) {
      // A name from the volume reaches the terminal in the notice: its bytes may be anybody's.
      heads.push_back(
          {cluster, other[0] == '.' ? "a directory" : PrintableAscii(ShortNameText(other))});
    }
  }
  return heads;
}

// An error that cut the check short wins over whatever was found, and then no notice is given.
int FatDrive::Damaged(int error, const std::string& found) {
  if (error || found.empty()) return error;
  NoticeDamage(found);
  return EUCLEAN;
}

int FatDrive::ReadTree() {
  // The initial -1 means no answer yet. Once stored, the answer is returned without reading again,
  // so the notice of damage appears once and not at every request.
  if (tree_read_ >= 0) return tree_read_;
  std::string damage;
  const int error = tree_.Read(*volume_, &damage);
  if (!damage.empty()) NoticeDamage(damage);
  // A read that failed is tried again by the next request; damage stays damage.
  if (error == 0 || !damage.empty()) tree_read_ = error;
  return error;
}

// Two checks, the second only if the first finds nothing: first against the starts of known
// directories and the entries of this one, then against the whole tree.
int FatDrive::CheckClustersAlone(const FatDirectory& loaded, size_t index) {
  if (const int error = ReadTree()) return error;
  const uint8_t* entry = loaded.Entry(index);
  const uint32_t first = FirstCluster(entry, volume_->Geometry().type);
  // An empty file has no clusters to share.
  if (first == 0) return 0;
  // The size limits the check to as many clusters as Delete and the writer would free.
  const uint32_t clusters = volume_->ClustersFor(Le32(entry + entry_field::SIZE));
  std::string shared;
  int error = volume_->SharedCluster(first, clusters, Heads(loaded, index), &shared);
  if (!error && shared.empty()) {
    // Against every other entry and directory of the volume, as far as the chain is freed.
    std::vector<uint32_t> chain;
    error = volume_->ChainToFree(first, clusters, &chain);
    if (!error) error = tree_.SharedWith(*volume_, chain, {loaded.Place(), index}, &shared);
  }
  return Damaged(error, shared.empty() ? ""
                                       : PrintableAscii(ShortNameText(entry)) +
                                             " shares clusters, as " + shared);
}

int FatDrive::OpenDirectory(DirectoryId parent, std::string_view name, DirectoryId* directory) {
  FatDirectory loaded;
  size_t index;
  if (const int error = Locate(parent, name, &loaded, &index)) return error;
  const uint8_t* entry = loaded.Entry(index);
  if (!(entry[entry_field::ATTRIBUTES] & ATTR_DIRECTORY)) return ENOTDIR;
  uint32_t place = FirstCluster(entry, volume_->Geometry().type);
  if (place == 0) place = places_[ROOT_DIRECTORY];  // ".." of a root's child says 0
  // A directory opened before gets its old id back. The root is 0, the first subdirectory opened
  // becomes 1, and opening that one again gives 1, not 2. Nothing here removes a place, so ids
  // stay valid as long as the drive.
  for (DirectoryId id = 0; id < places_.size(); ++id) {
    if (places_[id] == place) return *directory = id, 0;
  }
  places_.push_back(place);
  *directory = static_cast<DirectoryId>(places_.size() - 1);
  return 0;
}

int FatDrive::Find(DirectoryId directory, std::string_view name, DriveEntry* entry) {
  FatDirectory loaded;
  size_t index;
  if (const int error = Locate(directory, name, &loaded, &index)) return error;
  *entry = ToDriveEntry(loaded.Entry(index));
  return 0;
}

int FatDrive::List(DirectoryId directory, std::vector<DriveEntry>* entries) {
  FatDirectory loaded;
  if (const int error = Load(directory, &loaded)) return error;
  // Reached only after a successful load, so a failed one leaves the caller's list as it was.
  entries->clear();
  for (const size_t index : loaded.Visible()) entries->push_back(ToDriveEntry(loaded.Entry(index)));
  return 0;
}

int FatDrive::SetAttributes(DirectoryId directory, const DriveEntry& entry, uint16_t attributes) {
  // Comes before the load, so that a damaged volume is refused before a byte of it changes.
  if (const int error = ReadTree()) return error;
  FatDirectory loaded;
  size_t index;
  if (const int error = Locate(directory, entry.name, &loaded, &index)) return error;
  uint8_t& byte = loaded.Entry(index)[entry_field::ATTRIBUTES];
  // Bits outside STORED_ATTRIBUTES keep their value from the disk, whatever the request says of
  // them.
  byte = static_cast<uint8_t>((byte & ~STORED_ATTRIBUTES) | (attributes & STORED_ATTRIBUTES));
  if (const int error = loaded.WriteBack(*volume_, index)) return error;
  return volume_->Flush();
}

// The reader gets its own copy of the first cluster and size but only a reference to the volume,
// so it must not outlive the drive.
int FatDrive::OpenRead(DirectoryId directory, const DriveEntry& entry,
                       std::unique_ptr<DriveFile>* file) {
  FatDirectory loaded;
  size_t index;
  if (const int error = Locate(directory, entry.name, &loaded, &index)) return error;
  const uint8_t* raw = loaded.Entry(index);
  if (raw[entry_field::ATTRIBUTES] & ATTR_DIRECTORY) return EISDIR;
  // A file that is to be written anew is read first: one that shares clusters is refused then,
  // before anything changes.
  if (const int error = CheckClustersAlone(loaded, index)) return error;
  *file = std::make_unique<FatReader>(*volume_, FirstCluster(raw, volume_->Geometry().type),
                                      Le32(raw + entry_field::SIZE));
  return 0;
}

// Both refusals of the name come before anything is changed. The caller must have run ReadTree, as
// Create does.
int FatDrive::NewEntry(FatDirectory& loaded, std::string_view name, uint16_t attributes,
                       size_t* index) {
  uint8_t short_name[SHORT_NAME_BYTES];
  if (!MakeShortName(name, short_name)) return EINVAL;
  if (loaded.Find(name)) return EEXIST;
  std::optional<size_t> slot = loaded.FreeSlot();
  if (!slot) {
    // Grow adds its free entries behind the old ones, so the old count is the first new index: a
    // full directory of 16 entries, 0 to 15, gives slot 16.
    const size_t end = loaded.Count();
    if (const int error = loaded.Grow(*volume_)) return error;
    slot = end;
  }
  // Taken after Grow, which may move the bytes this points into.
  uint8_t* entry = loaded.Entry(*slot);
  // Taken at the end marker, the entry moves the end one on, so that whatever an earlier owner
  // left behind it stays unseen; in a sector of its own, that is on the disk first.
  if (entry[0] == FREE_ENTRY && *slot + 1 < loaded.Count()) {
    loaded.Entry(*slot + 1)[0] = FREE_ENTRY;
    // With 512-byte sectors, slot 15 starts at byte 480 and its neighbour 16 at byte 512, in the
    // next sector, which needs its own write. For slots 3 and 4 the one write further down carries
    // both.
    if (loaded.SectorOf(*slot + 1) != loaded.SectorOf(*slot)) {
      if (const int error = loaded.WriteBack(*volume_, *slot + 1)) return error;
      if (const int error = volume_->Flush()) return error;
    }
  }
  // Zeros for first cluster and size make this an empty file, which is what remains if the writer
  // is abandoned.
  std::memset(entry, 0, ENTRY_BYTES);
  std::memcpy(entry, short_name, SHORT_NAME_BYTES);
  entry[entry_field::ATTRIBUTES] = static_cast<uint8_t>(attributes & STORED_ATTRIBUTES);
  uint16_t time, date;
  DosNow(&time, &date);
  for (const size_t field : {entry_field::CREATED_TIME, entry_field::WRITTEN_TIME}) {
    PutLe16(entry + field, time);
  }
  for (const size_t field :
       {entry_field::CREATED_DATE, entry_field::ACCESSED_DATE, entry_field::WRITTEN_DATE}) {
    PutLe16(entry + field, date);
  }
  // The new name reaches the disk before anything is written to the file.
  if (const int error = loaded.WriteBack(*volume_, *slot)) return error;
  if (const int error = volume_->Flush()) return error;
  *index = *slot;
  return 0;
}

// With existing given, name is not used and the old entry stays untouched until the writer's
// Close. The writer is told the entry's place and index because loaded ends with this call; it
// loads the directory again to fill in the entry.
int FatDrive::Create(DirectoryId directory, std::string_view name, const DriveEntry* existing,
                     uint16_t attributes, std::unique_ptr<DriveFile>* file) {
  FatDirectory loaded;
  size_t index;
  if (existing) {
    if (const int error = Locate(directory, existing->name, &loaded, &index)) return error;
    if (loaded.Entry(index)[entry_field::ATTRIBUTES] & ATTR_DIRECTORY) return EISDIR;
    if (const int error = CheckClustersAlone(loaded, index)) return error;
  } else {
    // The other branch gets this check through CheckClustersAlone.
    if (const int error = ReadTree()) return error;
    if (const int error = Load(directory, &loaded)) return error;
    if (const int error = NewEntry(loaded, name, attributes, &index)) return error;
  }
  *file = std::make_unique<FatWriter>(*volume_, EntrySlot{loaded.Place(), index},
                                      existing != nullptr, attributes & STORED_ATTRIBUTES);
  return 0;
}

int FatDrive::Delete(DirectoryId directory, const DriveEntry& entry) {
  FatDirectory loaded;
  size_t index;
  if (const int error = Locate(directory, entry.name, &loaded, &index)) return error;
  if (loaded.Entry(index)[entry_field::ATTRIBUTES] & ATTR_DIRECTORY) return EISDIR;
  if (const int error = CheckClustersAlone(loaded, index)) return error;
  // The long name goes first: a short entry without one is whole, a long name without its
  // short entry is not.
  const std::vector<size_t> parts = loaded.LongNameParts(index);
  // Each part is written on its own, since a long name may cross from one sector into another.
  for (const size_t part : parts) {
    loaded.Entry(part)[0] = DELETED_ENTRY;
    if (const int error = loaded.WriteBack(*volume_, part)) return error;
  }
  if (!parts.empty()) {
    if (const int error = volume_->Flush()) return error;
  }
  const uint32_t first = FirstCluster(loaded.Entry(index), volume_->Geometry().type);
  const uint32_t size = Le32(loaded.Entry(index) + entry_field::SIZE);
  // The last entry in use gives its place back to the end marker, as before it was made.
  loaded.Entry(index)[0] = loaded.LastInUse(index) ? FREE_ENTRY : DELETED_ENTRY;
  // The name must be gone from the disk before its clusters are freed. Stopped in between, the
  // volume has lost clusters; the other way round, a name could lead to clusters already given to
  // another file.
  int error = loaded.WriteBack(*volume_, index);
  if (!error) error = volume_->Flush();
  // The first error skips all later steps and is returned, though the name is already gone by
  // then.
  if (!error) error = volume_->BeginChange();
  if (!error) error = volume_->FreeChain(first, volume_->ClustersFor(size));
  if (!error) error = volume_->Commit();
  if (!error) error = volume_->Flush();
  if (!error) error = volume_->EndChange();
  return error;
}

/*
 * Read walks the tree breadth first, with directories_ serving as both the queue and the table
 * that other records index into. Each directory's clusters are claimed in taken_ before its
 * entries are loaded, so a loop of directories stops the walk instead of feeding it. Starts
 * gathered on the way are judged only after the walk. SharedWith answers later from these tables
 * and needs a finished Read, since it searches starts_ in cluster order. The private steps return
 * 0 when they find damage and describe it in *damage, which Read turns into EUCLEAN.
 */
#include "host/image/fat_tree.h"

#include <algorithm>
#include <cerrno>

#include "host/dos.h"
#include "host/image/fat_directory.h"
#include "host/image/fat_names.h"
#include "host/json_text.h"

namespace {

std::string ClusterText(uint32_t cluster) { return "cluster " + std::to_string(cluster); }

}  // namespace

std::string FatTree::Named(uint32_t directory) const {
  const std::string& path = directories_[directory].path;
  return path.empty() ? "the root directory" : "the directory " + path;
}

int FatTree::Read(FatVolume& volume, std::string* damage) {
  damage->clear();
  directories_.clear();
  starts_.clear();
  taken_.clear();
  const FatGeometry& g = volume.Geometry();
  // The root is index 0 and the one with an empty path. A fixed root lies outside the data
  // clusters, so ReadChain claims nothing for it.
  directories_.push_back({g.type == FatType::FAT32 ? g.root_cluster : FIXED_ROOT, ""});
  // Directories found are read in turn behind the one that names them.
  for (uint32_t d = 0; d < directories_.size(); ++d) {
    if (const int error = ReadChain(volume, d, damage); error || !damage->empty()) {
      return damage->empty() ? error : EUCLEAN;
    }
    // This may append to directories_ and move its elements, hence the loop by index with the size
    // read afresh each turn.
    if (const int error = ReadEntries(volume, d)) return error;
  }
  // This has to wait for the whole walk: a file listed in the root may start on a cluster that a
  // directory read much later takes.
  if (const int error = CheckStarts(volume, damage)) return error;
  return damage->empty() ? 0 : EUCLEAN;
}

int FatTree::ReadChain(FatVolume& volume, uint32_t directory, std::string* damage) {
  const uint32_t place = directories_[directory].place;
  if (place == FIXED_ROOT) return 0;
  // With 32-byte entries, 65,536 of them fill 2,097,152 bytes, so clusters of 2,048 bytes allow
  // 1,024. The floor of 1 keeps a quotient of 0 from refusing every directory.
  const uint32_t most = std::max<uint32_t>(
      1, static_cast<uint32_t>(MOST_DIRECTORY_ENTRIES * ENTRY_BYTES / volume.Geometry().ClusterBytes()));
  uint32_t cluster = place;
  for (uint32_t n = 0; cluster != 0; ++n) {
    // A chain of exactly that many clusters passes, because Next has set cluster to 0 and the loop
    // ends before this test.
    if (n == most) {
      *damage = Named(directory) + " runs past DOS's limit of 65,536 entries";
      return 0;
    }
    bool in_use;
    if (const int error = volume.InUse(cluster, &in_use)) return error;
    if (!in_use) {
      *damage = Named(directory) + " takes " + ClusterText(cluster) + ", which the FAT marks free";
      return 0;
    }
    // An existing claim is left as it was, so held names the earlier owner. With 5 -> 6 -> 5 the
    // second claim on 5 finds this same directory, a loop; a second entry naming a directory
    // already read has an index of its own and finds the other owner.
    const auto [held, fresh] = taken_.emplace(cluster, directory);
    if (!fresh) {
      *damage = held->second == directory
                    ? Named(directory) + "'s chain loops back to " + ClusterText(cluster)
                    : Named(directory) + " takes " + ClusterText(cluster) + ", which " +
                          Named(held->second) + " takes already";
      return 0;
    }
    // The entry was just read: a failure now is the link's own, off the volume or to a bad mark.
    const uint32_t from = cluster;
    if (volume.Next(from, &cluster) != 0) {
      *damage = Named(directory) + "'s chain is broken behind " + ClusterText(from);
      return 0;
    }
  }
  return 0;
}

int FatTree::ReadEntries(FatVolume& volume, uint32_t directory) {
  FatDirectory loaded;
  if (const int error = loaded.Load(volume, directories_[directory].place)) return error;
  const FatType type = volume.Geometry().type;
  // The first free entry ends the directory. Skipped entries still count in i, which must stay the
  // entry's true index for NameNow and SharedWith to find it again.
  for (size_t i = 0; i < loaded.Count() && loaded.Entry(i)[0] != FREE_ENTRY; ++i) {
    const uint8_t* entry = loaded.Entry(i);
    const uint8_t attributes = entry[entry_field::ATTRIBUTES];
    // "." and ".." name directories that are read in their own right.
    if (entry[0] == DELETED_ENTRY || entry[0] == '.' || attributes == LONG_NAME_ATTRIBUTES ||
        (attributes & ATTR_VOLUME_LABEL)) {
      continue;
    }
    const uint32_t cluster = FirstCluster(entry, type);
    // An empty file has no cluster, so it can clash with nothing.
    if (cluster == 0) continue;
    const bool is_directory = attributes & ATTR_DIRECTORY;
    starts_.push_back({cluster, directory, static_cast<uint32_t>(i), is_directory});
    if (is_directory && cluster >= 2 && cluster <= volume.Geometry().clusters + 1) {
      const std::string& parent = directories_[directory].path;
      const std::string name = PrintableAscii(ShortNameText(entry));
      // The new path is complete before push_back runs, which matters because parent refers into
      // the vector that may be moved.
      directories_.push_back({cluster, parent.empty() ? name : parent + "\\" + name});
    }
  }
  return 0;
}

// Two files that start on the same cluster are not reported here; SharedWith finds them when one's
// chain is asked about.
int FatTree::CheckStarts(FatVolume& volume, std::string* damage) {
  // In cluster order, the FAT is read front to back.
  std::sort(starts_.begin(), starts_.end(),
            [](const Start& a, const Start& b) { return a.cluster < b.cluster; });
  const uint32_t last = volume.Geometry().clusters + 1;
  for (const Start& start : starts_) {
    if (start.cluster < 2 || start.cluster > last) continue;  // nothing the drive hands out
    bool in_use;
    if (const int error = volume.InUse(start.cluster, &in_use)) return error;
    std::string name;
    // The name costs another load of the directory, so it is fetched only once there is damage to
    // report. A directory's start is in taken_ by its own claim, so only files are held against
    // that table.
    if (!in_use || (!start.is_directory && taken_.contains(start.cluster))) {
      if (const int error = NameNow(volume, start, &name)) return error;
    }
    if (!in_use) {
      *damage = name + " starts at " + ClusterText(start.cluster) + ", which the FAT marks free";
      return 0;
    }
    if (!start.is_directory && taken_.contains(start.cluster)) {
      *damage = name + " starts at " + ClusterText(start.cluster) + ", which " +
                Named(taken_.at(start.cluster)) + " takes";
      return 0;
    }
  }
  return 0;
}

int FatTree::NameNow(FatVolume& volume, const Start& start, std::string* name) const {
  name->clear();
  FatDirectory loaded;
  if (const int error = loaded.Load(volume, directories_[start.directory].place)) return error;
  // An entry that is gone, deleted or moved to another start is no error: the name stays empty,
  // and callers read that as no longer there.
  if (start.index >= loaded.Count()) return 0;
  const uint8_t* entry = loaded.Entry(start.index);
  const bool live = entry[0] != FREE_ENTRY && entry[0] != DELETED_ENTRY &&
                    entry[entry_field::ATTRIBUTES] != LONG_NAME_ATTRIBUTES;
  if (!live || FirstCluster(entry, volume.Geometry().type) != start.cluster) return 0;
  const std::string& path = directories_[start.directory].path;
  const std::string own = PrintableAscii(ShortNameText(entry));
  *name = path.empty() ? own : path + "\\" + own;
  return 0;
}

// Only other entries' starts and directories' clusters are looked up. Files that join further on,
// as 5 -> 7 and 6 -> 7 do, are left to FatVolume::SharedCluster, which reads the links.
int FatTree::SharedWith(FatVolume& volume, const std::vector<uint32_t>& chain, Slot self,
                        std::string* shared) const {
  shared->clear();
  for (const uint32_t cluster : chain) {
    const auto by_cluster = [](const Start& s, uint32_t c) { return s.cluster < c; };
    // Several entries may start on one cluster, so all equal ones are tried: the first may be self
    // or out of date.
    for (auto at = std::lower_bound(starts_.begin(), starts_.end(), cluster, by_cluster);
         at != starts_.end() && at->cluster == cluster; ++at) {
      // An index alone would not do, as each directory counts from 0.
      if (directories_[at->directory].place == self.place && at->index == self.index) continue;
      std::string name;
      if (const int error = NameNow(volume, *at, &name)) return error;
      if (name.empty()) continue;  // changed by the drive since
      *shared = cluster == chain.front()
                    ? "it starts at " + ClusterText(cluster) + ", where " + name + " starts too"
                    : "its " + ClusterText(cluster) + " is where " + name + " starts";
      return 0;
    }
    if (const auto held = taken_.find(cluster); held != taken_.end()) {
      *shared = "its " + ClusterText(cluster) + " holds entries of " + Named(held->second);
      return 0;
    }
  }
  return 0;
}

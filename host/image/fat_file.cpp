#include "host/image/fat_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/image/fat_directory.h"
#include "host/image/in_runs.h"
#include "host/image/little_endian.h"
#include "host/drive/dos_time.h"

namespace {

constexpr uint32_t LEAST_BUFFER_BYTES = 32768;
constexpr uint32_t LARGEST_FILE = 0xFFFFFFFF;

// Whole clusters, at least LEAST_BUFFER_BYTES.
uint32_t BufferClusters(const FatVolume& volume) {
  return std::max<uint32_t>(1, LEAST_BUFFER_BYTES / volume.Geometry().ClusterBytes());
}

}  // namespace

FatReader::FatReader(FatVolume& volume, uint32_t first_cluster, uint32_t size)
    : volume_(volume),
      next_cluster_(first_cluster),
      size_(size),
      buffer_(size_t{BufferClusters(volume)} * volume.Geometry().ClusterBytes()) {
  held_read.next = held_read.end = Bytes();
}

int FatReader::Fill() {
  const uint32_t cluster_bytes = volume_.Geometry().ClusterBytes();
  std::vector<uint32_t> clusters;
  const uint32_t start = buffer_start_ + buffer_length_;
  const uint64_t left = size_ - start;
  const uint64_t wanted = std::min<uint64_t>(BufferClusters(volume_), (left + cluster_bytes - 1) / cluster_bytes);
  while (clusters.size() < wanted) {
    if (next_cluster_ == 0) return EIO;  // the chain ends before the file does
    clusters.push_back(next_cluster_);
    if (const int error = volume_.Next(next_cluster_, &next_cluster_)) return error;
  }
  const int error = InRuns(clusters, cluster_bytes, [&](uint32_t first, uint32_t count, size_t at) {
    return volume_.ReadClusters(first, count, &buffer_[at]);
  });
  if (error) return error;
  buffer_start_ = start;
  buffer_length_ = static_cast<uint32_t>(std::min<uint64_t>(left, clusters.size() * cluster_bytes));
  held_read.next = Bytes();
  held_read.end = Bytes() + buffer_length_;
  return 0;
}

int FatReader::Read(void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  while (*done < count) {
    if (held_read.Size() == 0) {
      if (buffer_start_ + buffer_length_ >= size_) break;  // the file has ended
      if (const int error = Fill()) return error;
    }
    const size_t n = std::min<size_t>(count - *done, held_read.Size());
    std::memcpy(static_cast<uint8_t*>(buffer) + *done, held_read.next, n);
    held_read.next += n;
    *done = static_cast<uint16_t>(*done + n);
  }
  return 0;
}

int FatReader::Write(const void*, uint16_t, uint16_t* done) {
  *done = 0;
  return EBADF;
}

FatWriter::FatWriter(FatVolume& volume, EntrySlot slot, bool replacing, uint16_t attributes)
    : volume_(volume),
      slot_(slot),
      replacing_(replacing),
      attributes_(attributes),
      buffer_(size_t{BufferClusters(volume)} * volume.Geometry().ClusterBytes(), 0) {
  held_room.next = held_room.end = counted_ = Bytes();
}

int FatWriter::Read(void*, uint16_t, uint16_t* done) {
  *done = 0;
  return EBADF;
}

void FatWriter::OpenRoom() {
  Settle();
  // The buffer holds the pending clusters, the last of which ends at room_.
  const uint64_t buffer_start = room_ - uint64_t{pending_.size()} * volume_.Geometry().ClusterBytes();
  const uint64_t room_end = std::min<uint64_t>(room_, LARGEST_FILE);
  held_room.next = counted_ = Bytes() + (size_ - buffer_start);
  held_room.end = Bytes() + (room_end - buffer_start);
}

int FatWriter::TakeCluster() {
  Settle();
  if (pending_.size() == BufferClusters(volume_)) {
    if (const int error = WriteBuffer()) return Failed(error);
  }
  uint32_t cluster;
  if (const int error = volume_.Allocate(&cluster)) {
    OpenRoom();  // none: the clusters taken are full
    return error == ENOSPC ? error : Failed(error);  // a full volume only cuts the write short
  }
  const int error = first_ == 0 ? 0 : volume_.Link(last_, cluster);
  if (first_ == 0) first_ = cluster;
  last_ = cluster;
  if (error) return Failed(error);
  pending_.push_back(cluster);
  room_ += volume_.Geometry().ClusterBytes();
  OpenRoom();
  return 0;
}

int FatWriter::WriteBuffer() {
  const uint32_t cluster_bytes = volume_.Geometry().ClusterBytes();
  const int error = InRuns(pending_, cluster_bytes, [&](uint32_t first, uint32_t count, size_t at) {
    return volume_.WriteClusters(first, count, &buffer_[at]);
  });
  if (error) return error;
  pending_.clear();
  std::fill(buffer_.begin(), buffer_.end(), 0);  // the end of the last cluster stays zeros
  return 0;
}

int FatWriter::Write(const void* bytes, uint16_t count, uint16_t* done) {
  *done = 0;
  if (failed_ || done_) return failed_ ? failed_ : EBADF;
  while (*done < count) {
    if (Size() == LARGEST_FILE) return 0;  // no FAT file is longer: the write comes short
    if (held_room.Size() == 0) {
      // A full volume stops the write at the last byte there is room for.
      if (const int error = TakeCluster()) return error;
    }
    const size_t n = std::min<size_t>(count - *done, held_room.Size());
    std::memcpy(held_room.next, static_cast<const uint8_t*>(bytes) + *done, n);
    held_room.next += n;
    *done = static_cast<uint16_t>(*done + n);
  }
  return 0;
}

int FatWriter::PointEntryAtFile() {
  FatDirectory directory;
  if (const int error = directory.Load(volume_, slot_.place)) return error;
  uint8_t* entry = directory.Entry(slot_.index);
  const FatType type = volume_.Geometry().type;
  const uint32_t old_first = replacing_ ? FirstCluster(entry, type) : 0;
  const uint32_t old_size = Le32(entry + entry_field::SIZE);
  SetFirstCluster(entry, first_, type);
  PutLe32(entry + entry_field::SIZE, size_);
  entry[entry_field::ATTRIBUTES] = static_cast<uint8_t>(attributes_);
  uint16_t time, date;
  DosNow(&time, &date);
  PutLe16(entry + entry_field::WRITTEN_TIME, time);
  PutLe16(entry + entry_field::WRITTEN_DATE, date);
  PutLe16(entry + entry_field::ACCESSED_DATE, date);
  int error = directory.WriteBack(volume_, slot_.index);
  if (!error) error = volume_.Flush();
  if (error) return error;
  // From here on the new file stands: what is left only frees the old one's clusters.
  done_ = true;
  if (old_first == 0 || old_first == first_) return 0;
  // Only the clusters the old size covers: what its chain says beyond them is no file's of ours.
  error = volume_.FreeChain(old_first, volume_.ClustersFor(old_size));
  if (!error) error = volume_.Commit();
  if (!error) error = volume_.Flush();
  return error;
}

int FatWriter::Close() {
  if (done_) return EBADF;
  Settle();
  CloseRoom();
  int error = failed_;
  if (!error) error = WriteBuffer();
  if (!error) error = volume_.BeginChange();
  if (!error) error = volume_.Commit();
  if (!error) error = PointEntryAtFile();
  if (!error) error = volume_.EndChange();
  if (error && !done_) Abandon();
  done_ = true;
  return error;
}

void FatWriter::Abandon() {
  if (done_) return;
  done_ = true;
  CloseRoom();
  // The clusters go back to the free ones; on the disk they are at most lost, never named.
  if (first_ != 0) {
    volume_.FreeChain(first_, static_cast<uint32_t>(room_ / volume_.Geometry().ClusterBytes()));
  }
  pending_.clear();
}

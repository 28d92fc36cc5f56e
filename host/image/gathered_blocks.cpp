#include "host/image/gathered_blocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr size_t GATHER_BYTES = 1 << 20;      // the writes one batch holds before it is sent
constexpr uint32_t WINDOW_SECTORS = 512;      // the largest read ahead: 256 KiB
constexpr uint32_t WINDOW_READS = 8;          // a window holds as much as this many reads
constexpr int AHEAD_WINDOWS = 2;              // kept in flight before a sequential reader
constexpr uint32_t KEPT_READ_SECTORS = 64;    // a lone read up to this size is kept for the next
constexpr uint64_t NO_END = ~uint64_t{0};

int FirstOf(int error, int later) { return error ? error : later; }

}  // namespace

GatheredBlocks::GatheredBlocks(std::unique_ptr<QueuedDisk> disk) : disk_(std::move(disk)) {
  sectors_ = disk_->Sectors();
  stream_ends_.fill(NO_END);
}

GatheredBlocks::~GatheredBlocks() {
  SendAll();  // a write no sync followed is still written, as the disk below would have
  for (Window& window : windows_) LandWindow(window);  // its bytes are the read's until then
}

bool GatheredBlocks::Gathered(const Batch& batch, uint64_t sector, uint32_t count) const {
  return std::any_of(batch.runs.begin(), batch.runs.end(), [&](const Run& run) {
    return Overlaps(sector, count, run.sector, run.count);
  });
}

int GatheredBlocks::Send(Batch& batch, bool through) {
  int error = 0;
  sent_ = sent_ || (!through && !batch.runs.empty());
  for (Run& run : batch.runs) {
    run.ticket = disk_->StartWrite(run.sector, run.count, &batch.bytes[run.at], through);
    if (run.ticket < 0) error = FirstOf(error, static_cast<int>(-run.ticket));
  }
  batch.sent = true;
  return error;
}

int GatheredBlocks::Land(Batch& batch) {
  int error = 0;
  for (const Run& run : batch.runs) {
    if (batch.sent && run.ticket >= 0) error = FirstOf(error, disk_->Wait(run.ticket));
  }
  batch.runs.clear();
  batch.bytes.clear();
  batch.sent = false;
  unsynced_error_ = FirstOf(unsynced_error_, error);
  return error;
}

int GatheredBlocks::SendGathered(bool through) {
  int error = Land(flying_);
  if (gathering_.runs.empty()) return error;
  const int refused = Send(gathering_, through);
  unsynced_error_ = FirstOf(unsynced_error_, refused);
  std::swap(gathering_, flying_);
  return FirstOf(error, refused);
}

int GatheredBlocks::SendAll(bool through) {
  const int error = SendGathered(through);
  return FirstOf(error, Land(flying_));
}

int GatheredBlocks::LandWindow(Window& window) {
  if (window.ticket >= 0) {
    window.error = disk_->Wait(window.ticket);
    window.ticket = -1;
  }
  return window.error;
}

GatheredBlocks::Window* GatheredBlocks::Covering(uint64_t sector, uint32_t count) {
  for (Window& window : windows_) {
    if (window.count != 0 && sector >= window.sector &&
        sector + count <= window.sector + window.count) {
      return &window;
    }
  }
  return nullptr;
}

GatheredBlocks::Window& GatheredBlocks::FreeSlot() {
  // A free slot, else one a reader has read to its end, else the one unused the longest.
  auto rank = [](const Window& window) { return window.count == 0 ? 0 : window.passed ? 1 : 2; };
  Window* slot = &windows_[0];
  for (Window& window : windows_) {
    if (rank(window) < rank(*slot) || (rank(window) == rank(*slot) && window.used < slot->used)) {
      slot = &window;
    }
  }
  LandWindow(*slot);
  slot->count = 0;
  slot->error = 0;
  slot->passed = false;
  return *slot;
}

int GatheredBlocks::StartWindow(uint64_t sector, uint32_t count) {
  // Sectors with a write on its way are read only once it has landed, by the reader itself.
  if (Gathered(gathering_, sector, count) || Gathered(flying_, sector, count)) return EAGAIN;
  Window& window = FreeSlot();
  window.bytes.resize(size_t{count} * BLOCK_SECTOR);
  const int64_t ticket = disk_->StartRead(sector, count, window.bytes.data());
  if (ticket < 0) return static_cast<int>(-ticket);
  window.sector = sector;
  window.count = count;
  window.ticket = ticket;
  window.used = ++clock_;
  return 0;
}

void GatheredBlocks::PatchWindows(uint64_t sector, uint32_t count, const uint8_t* bytes) {
  for (Window& window : windows_) {
    if (window.count == 0 || !Overlaps(sector, count, window.sector, window.count)) continue;
    if (LandWindow(window) != 0) {
      window.count = 0;
      continue;
    }
    const uint64_t from = std::max(sector, window.sector);
    const uint64_t to = std::min(sector + count, window.sector + window.count);
    std::memcpy(&window.bytes[(from - window.sector) * BLOCK_SECTOR],
                bytes + (from - sector) * BLOCK_SECTOR, (to - from) * BLOCK_SECTOR);
  }
}

bool GatheredBlocks::Continues(uint64_t sector) const {
  return std::find(stream_ends_.begin(), stream_ends_.end(), sector) != stream_ends_.end();
}

uint32_t GatheredBlocks::WindowAt(uint64_t sector, uint32_t read) const {
  return static_cast<uint32_t>(
      std::min<uint64_t>({WINDOW_SECTORS, uint64_t{read} * WINDOW_READS, sectors_ - sector}));
}

void GatheredBlocks::ReadAheadOf(uint64_t end, uint32_t read) {
  // The window that holds end, and those after it, are started if missing.
  uint64_t at = end;
  for (int n = 0; n <= AHEAD_WINDOWS && at < sectors_; ++n) {
    if (const Window* window = Covering(at, 1)) {
      at = window->sector + window->count;
      continue;
    }
    const uint32_t count = WindowAt(at, read);
    if (StartWindow(at, count) != 0) return;
    at += count;
  }
}

int GatheredBlocks::Direct(uint64_t sector, uint32_t count, void* bytes) {
  const int64_t ticket = disk_->StartRead(sector, count, bytes);
  return ticket < 0 ? static_cast<int>(-ticket) : disk_->Wait(ticket);
}

int GatheredBlocks::Read(uint64_t sector, uint32_t count, void* bytes) {
  if (!Within(sector, count)) return EINVAL;
  if (Gathered(gathering_, sector, count) || Gathered(flying_, sector, count)) {
    if (const int error = SendAll()) return error;
  }
  const bool sequential = Continues(sector);
  Window* window = Covering(sector, count);
  if (window == nullptr && sequential && count <= WINDOW_SECTORS) {
    if (StartWindow(sector, WindowAt(sector, count)) == 0) window = Covering(sector, count);
  }
  int error = 0;
  if (window != nullptr && LandWindow(*window) == 0) {
    std::memcpy(bytes, &window->bytes[(sector - window->sector) * BLOCK_SECTOR],
                size_t{count} * BLOCK_SECTOR);
    window->used = ++clock_;
    // A reader that came through the window to its end; a lone read kept whole has not.
    window->passed = sector > window->sector && sector + count == window->sector + window->count;
  } else {
    // A window that failed is read again as asked, so that the error is this read's own.
    if (window != nullptr) window->count = 0;
    error = Direct(sector, count, bytes);
    if (!error && count <= KEPT_READ_SECTORS) {
      Window& kept = FreeSlot();
      kept.bytes.assign(static_cast<const uint8_t*>(bytes),
                        static_cast<const uint8_t*>(bytes) + size_t{count} * BLOCK_SECTOR);
      kept.sector = sector;
      kept.count = count;
      kept.used = ++clock_;
    }
  }
  if (error) return error;
  // The stream this read continues moves on; a new one takes the oldest place.
  auto place = std::find(stream_ends_.begin(), stream_ends_.end(), sector);
  if (place == stream_ends_.end()) place = stream_ends_.end() - 1;
  std::move_backward(stream_ends_.begin(), place, place + 1);
  stream_ends_[0] = sector + count;
  if (sequential) ReadAheadOf(sector + count, count);
  return 0;
}

int GatheredBlocks::Write(uint64_t sector, uint32_t count, const void* bytes) {
  if (!Within(sector, count)) return EINVAL;
  written_ = true;
  const uint8_t* from = static_cast<const uint8_t*>(bytes);
  const size_t length = size_t{count} * BLOCK_SECTOR;
  PatchWindows(sector, count, from);
  // A batch is sent only once the one before has landed, so writes over each other keep their
  // order; within the batch gathered, the later bytes take the earlier ones' place.
  int error = 0;
  if (Gathered(gathering_, sector, count)) {
    for (const Run& run : gathering_.runs) {
      if (sector >= run.sector && sector + count <= run.sector + run.count) {
        std::memcpy(&gathering_.bytes[run.at + (sector - run.sector) * BLOCK_SECTOR], from, length);
        return 0;
      }
    }
    error = SendAll();
  }
  if (length > GATHER_BYTES) {
    error = FirstOf(error, SendAll());
    sent_ = true;
    const int64_t ticket = disk_->StartWrite(sector, count, bytes, false);
    const int written = ticket < 0 ? static_cast<int>(-ticket) : disk_->Wait(ticket);
    unsynced_error_ = FirstOf(unsynced_error_, written);
    return FirstOf(error, written);
  }
  if (gathering_.bytes.size() + length > GATHER_BYTES) error = FirstOf(error, SendGathered());
  if (gathering_.bytes.capacity() < GATHER_BYTES) gathering_.bytes.reserve(GATHER_BYTES);
  Run* last = gathering_.runs.empty() ? nullptr : &gathering_.runs.back();
  if (last != nullptr && last->sector + last->count == sector) {
    last->count += count;
  } else {
    gathering_.runs.push_back(Run{sector, count, gathering_.bytes.size(), -1});
  }
  gathering_.bytes.insert(gathering_.bytes.end(), from, from + length);
  return error;
}

int GatheredBlocks::Flush() {
  if (!written_ && unsynced_error_ == 0) return 0;
  // Writes all gathered still, on a disk that writes through: they are synced as they land.
  const bool through = !sent_ && disk_->WritesThrough();
  SendAll(through);
  // Every write since the last sync has landed; one that failed fails the sync.
  int error = unsynced_error_;
  unsynced_error_ = 0;
  if (!error && !through) error = disk_->Flush();
  // A sync that failed leaves what it was to sync pending, for a full flush by the next one.
  if (error) sent_ = true;
  if (!error) written_ = sent_ = false;
  return error;
}

// A disk whose every request is a round trip (an NBD export) made to take fewer of them: the
// writes between two syncs are gathered into runs of adjacent sectors and sent as one request a
// run, several in flight, and sequential reads are served from windows read ahead while the
// caller works on what came before. Every write is on the disk before the sync that follows it
// is sent, and none made after a sync is sent before it; a read sees every write made before it.
// A sync with no write since the last one asks nothing of the disk; one whose writes are all
// still gathered, on a disk that writes through, sends them so and is done when they land.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/image/block_device.h"

// A disk that takes requests in flight, each waited for by the ticket its start gave.
class QueuedDisk : public BlockDevice {
 public:
  // A ticket, 0 or more, or minus the errno value of a request that cannot be started. The
  // bytes stay the caller's, untouched or unread, until the request has been waited for.
  virtual int64_t StartRead(uint64_t sector, uint32_t count, void* bytes) = 0;
  // through: answered only once the write is on the disk, as a sync after it would make it;
  // asked only of a disk that WritesThrough.
  virtual int64_t StartWrite(uint64_t sector, uint32_t count, const void* bytes, bool through) = 0;
  virtual bool WritesThrough() const { return false; }
  // 0 or the errno value of the request; each ticket is waited for once.
  virtual int Wait(int64_t ticket) = 0;
};

class GatheredBlocks : public BlockDevice {
 public:
  explicit GatheredBlocks(std::unique_ptr<QueuedDisk> disk);
  ~GatheredBlocks() override;  // sends what is still gathered and waits for all in flight

  // A write's error may come from a later Read or Write, which sends it; it comes again
  // from the Flush that follows, so that no sync succeeds over a lost write. A Flush that
  // fails leaves what it was to sync pending: the next one flushes the disk, writes through
  // or not.
  int Read(uint64_t sector, uint32_t count, void* bytes) override;
  int Write(uint64_t sector, uint32_t count, const void* bytes) override;
  int Flush() override;

 private:
  struct Run {
    uint64_t sector;
    uint32_t count;
    size_t at;  // where its bytes start in the batch's buffer
    int64_t ticket;
  };
  // Writes gathered, or sent and not yet waited for.
  struct Batch {
    std::vector<Run> runs;
    std::vector<uint8_t> bytes;
    bool sent = false;
  };
  // Sectors read ahead, or being read.
  struct Window {
    uint64_t sector = 0;
    uint32_t count = 0;  // 0: the slot is free
    std::vector<uint8_t> bytes;
    int64_t ticket = -1;  // -1 once landed
    int error = 0;
    uint64_t used = 0;    // when it last served a read, for choosing a slot to reuse
    bool passed = false;  // its last sector has been read: a sequential reader is done with it
  };

  static bool Overlaps(uint64_t sector, uint32_t count, uint64_t other, uint32_t other_count) {
    return sector < other + other_count && other < sector + count;
  }
  bool Gathered(const Batch& batch, uint64_t sector, uint32_t count) const;
  // through: each write answered only once it is on the disk (see QueuedDisk::StartWrite).
  int Send(Batch& batch, bool through);
  int Land(Batch& batch);
  // The batch gathered starts, once the one before has landed; SendAll lands it too.
  int SendGathered(bool through = false);
  int SendAll(bool through = false);
  int LandWindow(Window& window);
  Window* Covering(uint64_t sector, uint32_t count);
  Window& FreeSlot();
  int StartWindow(uint64_t sector, uint32_t count);
  void PatchWindows(uint64_t sector, uint32_t count, const uint8_t* bytes);
  bool Continues(uint64_t sector) const;
  uint32_t WindowAt(uint64_t sector, uint32_t read) const;  // for a stream of reads this size
  void ReadAheadOf(uint64_t end, uint32_t read);
  int Direct(uint64_t sector, uint32_t count, void* bytes);

  std::unique_ptr<QueuedDisk> disk_;
  Batch gathering_, flying_;
  std::array<Window, 8> windows_;
  std::array<uint64_t, 4> stream_ends_{};  // where the last reads ended, newest first
  uint64_t clock_ = 0;
  int unsynced_error_ = 0;  // a write's error, given again by the next Flush
  bool written_ = false;    // a write since the last sync that succeeded
  bool sent_ = false;       // and one was sent without writing through
};

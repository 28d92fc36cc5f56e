// The gathering layer over a disk that serves requests in flight out of order: what a read
// gives and what each sync finds on the disk are those of a plain disk written in turn; errors
// keep their numbers; contiguous writes and sequential reads take few requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/image/gathered_blocks.h"
#include "host/image/nbd_blocks.h"

namespace {

// A disk in memory that holds every request started until one is waited for, then carries
// out all it holds, the newest first: a server that answers in any order. What a power cut
// would leave is kept apart: what the last sync found, and each write through since.
class HeldDisk : public QueuedDisk {
 public:
  struct Counts {
    int reads = 0, writes = 0, writes_through = 0, flushes = 0;
    uint32_t largest_write = 0;
  };

  explicit HeldDisk(uint64_t sectors, bool through = false)
      : bytes_(sectors * BLOCK_SECTOR), durable_(bytes_), through_(through) {
    sectors_ = sectors;
  }
  bool WritesThrough() const override { return through_; }

  int64_t StartRead(uint64_t sector, uint32_t count, void* bytes) override {
    if (!Within(sector, count)) return -EINVAL;
    held_.push_back({false, sector, count, bytes, nullptr, next_, false});
    ++counts.reads;
    return next_++;
  }
  int64_t StartWrite(uint64_t sector, uint32_t count, const void* bytes, bool through) override {
    if (!Within(sector, count)) return -EINVAL;
    EXPECT_TRUE(through_ || !through) << "a write through asked of a disk that has none";
    held_.push_back({true, sector, count, nullptr, bytes, next_, through});
    ++counts.writes;
    counts.writes_through += through;
    counts.largest_write = std::max(counts.largest_write, count);
    return next_++;
  }
  int Wait(int64_t ticket) override {
    for (auto request = held_.rbegin(); request != held_.rend(); ++request) {
      results_[request->ticket] = Carry(*request);
    }
    held_.clear();
    const int result = results_.at(ticket);
    results_.erase(ticket);
    return result;
  }
  int Read(uint64_t sector, uint32_t count, void* bytes) override {
    const int64_t ticket = StartRead(sector, count, bytes);
    return ticket < 0 ? static_cast<int>(-ticket) : Wait(ticket);
  }
  int Write(uint64_t sector, uint32_t count, const void* bytes) override {
    const int64_t ticket = StartWrite(sector, count, bytes, false);
    return ticket < 0 ? static_cast<int>(-ticket) : Wait(ticket);
  }
  // Requests still held are not on the disk, so not synced.
  int Flush() override {
    ++counts.flushes;
    if (flush_error != 0) return flush_error;
    durable_ = bytes_;
    return 0;
  }
  const std::vector<uint8_t>& Durable() const { return durable_; }

  uint64_t full_from = ~uint64_t{0};      // writes from this sector on find the disk full
  uint64_t unreadable = ~uint64_t{0};     // a read of this sector fails
  int flush_error = 0;                    // a flush fails with it, and makes nothing durable
  Counts counts;

 private:
  struct Request {
    bool write;
    uint64_t sector;
    uint32_t count;
    void* into;
    const void* from;
    int64_t ticket;
    bool through;
  };
  int Carry(const Request& r) {
    const size_t at = r.sector * BLOCK_SECTOR, length = size_t{r.count} * BLOCK_SECTOR;
    if (r.write) {
      if (r.sector + r.count > full_from) return ENOSPC;
      std::memcpy(&bytes_[at], r.from, length);
      if (r.through) std::memcpy(&durable_[at], r.from, length);
    } else {
      if (r.sector <= unreadable && unreadable < r.sector + r.count) return EIO;
      std::memcpy(r.into, &bytes_[at], length);
    }
    return 0;
  }

  std::vector<uint8_t> bytes_, durable_;
  bool through_;
  std::vector<Request> held_;
  std::map<int64_t, int> results_;
  int64_t next_ = 0;
};

std::vector<uint8_t> Filled(uint32_t sectors, uint8_t seed) {
  std::vector<uint8_t> bytes(size_t{sectors} * BLOCK_SECTOR);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i / 7);
  return bytes;
}

// Random runs of writes (often contiguous or over each other), reads (often sequential, of
// sectors read ahead or just written) and syncs against a plain array written in turn, on a
// disk with and without writes through: after each sync, a power cut keeps every write.
TEST(GatheredBlocks, ReadsAndSyncsSeeEveryWriteInTurn) {
  constexpr uint64_t SECTORS = 6000;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    auto owned = std::make_unique<HeldDisk>(SECTORS, seed % 2 == 0);
    HeldDisk& disk = *owned;
    GatheredBlocks gathered(std::move(owned));
    std::vector<uint8_t> model(SECTORS * BLOCK_SECTOR);
    std::mt19937 random(seed);
    auto below = [&](uint64_t n) {
      return std::uniform_int_distribution<uint64_t>(0, n - 1)(random);
    };
    uint64_t read_at = 0, write_at = 0;
    for (int step = 0; step < 3000; ++step) {
      const uint64_t kind = below(20);
      const uint32_t count = static_cast<uint32_t>(1 + below(kind < 8 ? 64 : 80));
      if (kind < 8) {  // a read: mostly where the last one ended
        if (kind < 2 || read_at + count > SECTORS) read_at = below(SECTORS - count);
        std::vector<uint8_t> got(size_t{count} * BLOCK_SECTOR);
        ASSERT_EQ(gathered.Read(read_at, count, got.data()), 0);
        ASSERT_EQ(std::memcmp(got.data(), &model[read_at * BLOCK_SECTOR], got.size()), 0)
            << "seed " << seed << " step " << step << " sector " << read_at;
        read_at += count;
      } else if (kind < 19) {  // a write: where the last ended, near the reads, or anywhere
        if (kind < 12) write_at = read_at + below(1200);
        if (kind == 18) write_at = below(SECTORS);
        if (write_at + count > SECTORS) write_at = SECTORS - count;
        const std::vector<uint8_t> bytes = Filled(count, static_cast<uint8_t>(step));
        ASSERT_EQ(gathered.Write(write_at, count, bytes.data()), 0);
        std::memcpy(&model[write_at * BLOCK_SECTOR], bytes.data(), bytes.size());
        write_at += count;
      } else {
        ASSERT_EQ(gathered.Flush(), 0);
        ASSERT_TRUE(disk.Durable() == model) << "seed " << seed << " step " << step;
      }
    }
  }
}

// A write that finds the disk full is told as ENOSPC by the call that sends it, and again by
// the sync that follows, which fails; the sync after that one is the disk's own again.
TEST(GatheredBlocks, AFullDiskFailsTheSyncWithENOSPC) {
  const std::vector<uint8_t> bytes = Filled(64, 1);
  for (const bool sent_by_a_later_write : {false, true}) {
    auto owned = std::make_unique<HeldDisk>(8192);
    HeldDisk& disk = *owned;
    disk.full_from = 4096;
    GatheredBlocks gathered(std::move(owned));
    EXPECT_EQ(gathered.Write(4096, 64, bytes.data()), 0);  // gathered, not yet sent
    if (sent_by_a_later_write) {
      int told = 0;
      for (uint64_t sector = 0; sector < 4096 && told == 0; sector += 64) {
        told = gathered.Write(sector, 64, bytes.data());
      }
      EXPECT_EQ(told, ENOSPC);
    }
    EXPECT_EQ(gathered.Flush(), ENOSPC);
    EXPECT_EQ(disk.counts.flushes, 0);
    EXPECT_EQ(gathered.Write(0, 64, bytes.data()), 0);
    EXPECT_EQ(gathered.Flush(), 0);
    EXPECT_EQ(disk.counts.flushes, 1);
  }
}

// A sync that fails, for its flush or for a write, leaves its writes pending: the next sync,
// with no write between, flushes the disk again or fails too; one that flushes has made the
// writes that landed durable.
TEST(GatheredBlocks, AFailedSyncLeavesItsWritesPendingForTheNext) {
  const std::vector<uint8_t> bytes = Filled(8, 1);
  const struct {
    const char* what;
    bool through;
    bool write_fails;  // else the flush does
  } rows[] = {
      {"the flush fails", false, false},
      {"a write fails", false, true},
      {"a write through fails", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto owned = std::make_unique<HeldDisk>(8192, row.through);
    HeldDisk& disk = *owned;
    GatheredBlocks gathered(std::move(owned));
    disk.full_from = row.write_fails ? 4096 : ~uint64_t{0};
    disk.flush_error = row.write_fails ? 0 : EIO;
    ASSERT_EQ(gathered.Write(64, 8, bytes.data()), 0);
    if (row.write_fails) {
      ASSERT_EQ(gathered.Write(4096, 8, bytes.data()), 0);
    }
    EXPECT_NE(gathered.Flush(), 0);
    disk.flush_error = 0;
    disk.full_from = ~uint64_t{0};
    const int flushes = disk.counts.flushes;
    if (gathered.Flush() == 0) {
      EXPECT_EQ(disk.counts.flushes, flushes + 1) << "a sync that asked nothing of the disk";
      EXPECT_EQ(std::memcmp(&disk.Durable()[64 * BLOCK_SECTOR], bytes.data(), bytes.size()), 0);
    }
  }
}

// What a sync asks of the disk: nothing when nothing was written since the last; on a disk that
// writes through, the writes gathered sent so and no flush, unless a batch went before them.
TEST(GatheredBlocks, ASyncAsksOnlyWhatItNeeds) {
  const std::vector<uint8_t> bytes = Filled(8, 1), big = Filled(2048, 2);
  for (const bool through : {false, true}) {
    SCOPED_TRACE(through ? "writes through" : "no writes through");
    auto owned = std::make_unique<HeldDisk>(8192, through);
    HeldDisk& disk = *owned;
    GatheredBlocks gathered(std::move(owned));
    EXPECT_EQ(gathered.Flush(), 0);
    EXPECT_EQ(disk.counts.flushes, 0);
    ASSERT_EQ(gathered.Write(16, 8, bytes.data()), 0);
    ASSERT_EQ(gathered.Write(64, 8, bytes.data()), 0);
    EXPECT_EQ(gathered.Flush(), 0);
    EXPECT_EQ(gathered.Flush(), 0);
    EXPECT_EQ(disk.counts.flushes, through ? 0 : 1);
    EXPECT_EQ(disk.counts.writes_through, through ? 2 : 0);
    // A full batch goes out before the sync: the sync flushes after it.
    ASSERT_EQ(gathered.Write(1024, 2048, big.data()), 0);
    ASSERT_EQ(gathered.Write(4096, 8, bytes.data()), 0);
    EXPECT_EQ(gathered.Flush(), 0);
    EXPECT_EQ(disk.counts.flushes, through ? 1 : 2);
    EXPECT_EQ(disk.counts.writes_through, through ? 2 : 0);
    std::vector<uint8_t> got(8 * BLOCK_SECTOR);
    ASSERT_EQ(disk.Read(4096, 8, got.data()), 0);
    EXPECT_TRUE(got == bytes);
  }
}

// A read ahead that meets a bad sector costs the reader nothing until it reads that sector,
// and then the error is the read's own.
TEST(GatheredBlocks, AReadAheadsErrorIsToldOnlyToTheReadOfThatSector) {
  auto owned = std::make_unique<HeldDisk>(8192);
  owned->unreadable = 1000;
  GatheredBlocks gathered(std::move(owned));
  std::vector<uint8_t> got(64 * BLOCK_SECTOR);
  for (uint64_t sector = 0; sector + 64 <= 1000; sector += 64) {
    ASSERT_EQ(gathered.Read(sector, 64, got.data()), 0) << sector;
  }
  EXPECT_EQ(gathered.Read(999, 1, got.data()), 0);
  EXPECT_EQ(gathered.Read(1000, 1, got.data()), EIO);
  EXPECT_EQ(gathered.Read(992, 64, got.data()), EIO);
  EXPECT_EQ(gathered.Read(1001, 64, got.data()), 0);
  EXPECT_EQ(gathered.Flush(), 0);
  EXPECT_EQ(gathered.Read(8192, 1, got.data()), EINVAL);
  EXPECT_EQ(gathered.Write(8191, 2, got.data()), EINVAL);
}

// A file copied in 32 KiB pieces: a few large writes and reads instead of one each.
TEST(GatheredBlocks, ContiguousPiecesTakeFewRequests) {
  auto owned = std::make_unique<HeldDisk>(16384);
  HeldDisk& disk = *owned;
  GatheredBlocks gathered(std::move(owned));
  std::vector<uint8_t> piece(64 * BLOCK_SECTOR);
  for (uint64_t at = 0; at < 4096; at += 64) {
    ASSERT_EQ(gathered.Read(at, 64, piece.data()), 0);
    ASSERT_EQ(gathered.Write(8192 + at, 64, piece.data()), 0);
  }
  ASSERT_EQ(gathered.Flush(), 0);
  EXPECT_LE(disk.counts.writes, 4);
  EXPECT_EQ(disk.counts.largest_write, 2048u);
  EXPECT_LE(disk.counts.reads, 4096 / 512 + 4);
}

// The layer over a real qemu-nbd, through libnbd's requests in flight: bytes written in pieces
// come back through the windows read ahead, and a write into the sector that finds the disk
// full fails the sync with ENOSPC.
TEST(GatheredBlocks, OverQemuNbdBytesComeBackAndAFullDiskIsENOSPC) {
  if (std::system("command -v qemu-nbd >/dev/null") != 0) GTEST_SKIP() << "no qemu-nbd here";
  namespace fs = std::filesystem;
  char folder_name[] = "/tmp/gathered-blocks.XXXXXX";
  ASSERT_NE(mkdtemp(folder_name), nullptr);
  const fs::path folder = folder_name, image = folder / "disk.raw", socket = folder / "socket";
  std::ofstream{image}.close();
  fs::resize_file(image, 8 << 20);
  std::string image_name =
      "json:{\"driver\":\"raw\",\"file\":{\"driver\":\"blkdebug\",\"inject-error\":"
      "[{\"event\":\"pwritev\",\"errno\":28,\"sector\":12000}],\"image\":{\"driver\":"
      "\"file\",\"filename\":\"" + image.string() + "\"}}}";
  std::string socket_option = "--socket=" + socket.string();
  const pid_t server = fork();
  if (server == 0) {
    char* argv[] = {const_cast<char*>("qemu-nbd"), socket_option.data(), image_name.data(), nullptr};
    execvp(argv[0], argv);
    _exit(127);
  }
  for (int tries = 0; tries < 200 && !fs::exists(socket); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::string refusal;
    std::unique_ptr<NbdBlocks> disk =
        NbdBlocks::ConnectUri("nbd+unix:///?socket=" + socket.string(), &refusal);
    ASSERT_TRUE(disk) << refusal;
    GatheredBlocks gathered(std::move(disk));
    const std::vector<uint8_t> bytes = Filled(4096, 3);
    for (uint64_t at = 0; at < 4096; at += 64) {
      ASSERT_EQ(gathered.Write(at, 64, &bytes[at * BLOCK_SECTOR]), 0);
    }
    ASSERT_EQ(gathered.Flush(), 0);
    std::vector<uint8_t> back(bytes.size());
    for (uint64_t at = 0; at < 4096; at += 64) {
      ASSERT_EQ(gathered.Read(at, 64, &back[at * BLOCK_SECTOR]), 0);
    }
    EXPECT_TRUE(back == bytes);
    EXPECT_EQ(gathered.Write(12000, 1, bytes.data()), 0);
    EXPECT_EQ(gathered.Flush(), ENOSPC);
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(folder);
}

}  // namespace

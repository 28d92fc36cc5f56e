// Reading ahead and gathering writes beneath the program's small requests: the bytes are the same
// whatever the requests' sizes, and every failure still reaches the request or the close that
// needed the bytes. A failing disk is played by putting another descriptor under the handle's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_files/dos_files.h"
#include "host/directory/read_ahead.h"
#include "host/directory/staging.h"
#include "host/directory/write_gather.h"
#include "tests/drive.h"
#include "tests/drive_c.h"

namespace {

namespace fs = std::filesystem;

// Bytes that tell every offset from its neighbours: no block boundary can hide a shift.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The descriptor this process has open on a file of the directory whose name begins so.
int FdOn(const fs::path& directory, const std::string& name_start) {
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.parent_path() == fs::canonical(directory) &&
        target.filename().string().starts_with(name_start)) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

// Puts a descriptor of path, opened with flags, where fd was: the handle now reaches it.
void Replace(int fd, const char* path, int flags) {
  const int other = open(path, flags);
  ASSERT_GE(other, 0) << path;
  ASSERT_EQ(dup2(other, fd), fd);
  close(other);
}

class HostBuffers : public testing::Test {
 protected:
  HostBuffers() { drive_.Put("MSDOS.SYS", "BootWin=1\r\n"); }

  // Writes the bytes in requests of one size, then closes the file.
  void WriteFile(const std::string& name, const std::string& bytes, size_t request = 128) {
    uint16_t handle, done;
    ASSERT_EQ(files_.Create(("c:\\" + name).c_str(), 0, &handle), 0);
    for (size_t at = 0; at < bytes.size(); at += request) {
      const uint16_t count = static_cast<uint16_t>(std::min(request, bytes.size() - at));
      ASSERT_EQ(files_.Write(handle, bytes.data() + at, count, &done), 0);
      ASSERT_EQ(done, count);
    }
    ASSERT_EQ(files_.Close(handle), 0);
  }

  // Reads the file to its end in requests of one size.
  std::string ReadFile(const std::string& name, uint16_t request) {
    uint16_t handle, done;
    EXPECT_EQ(files_.OpenRead(("c:\\" + name).c_str(), &handle), 0);
    std::string bytes;
    std::vector<char> buffer(request);
    do {
      EXPECT_EQ(files_.Read(handle, buffer.data(), request, &done), 0);
      bytes.append(buffer.data(), done);
    } while (done == request);
    EXPECT_EQ(files_.Close(handle), 0);
    return bytes;
  }

  // The staging file's descriptor, once the boot file has been created anew.
  int StagingFd() const { return FdOn(root_, std::string(STAGING_PREFIX)); }

  TempDrive drive_;
  const fs::path root_ = drive_.Path();
  const std::unique_ptr<DirectoryDrive> c_ = DirectoryDriveAt(root_);
  DosFiles files_{*c_};
};

TEST_F(HostBuffers, BytesReadBackWholeWhateverTheRequestsAndTheFile) {
  const size_t block = WriteGather::BLOCK;
  for (const size_t size : {size_t{0}, size_t{11}, block, 3 * block + 77}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    WriteFile("DATA", bytes, 0xFFFF);
    EXPECT_EQ(drive_.Get("DATA"), bytes) << "written in requests larger than a block";
    WriteFile("DATA", bytes);
    EXPECT_EQ(drive_.Get("DATA"), bytes) << "all written by the close";
    for (const uint16_t request : {1, 127, 128, 4096, 0xFFFF}) {
      EXPECT_EQ(ReadFile("DATA", request), bytes) << "requests of " << request;
    }
  }
}

TEST_F(HostBuffers, AClosedFileKeepsNoRoomReservedBeyondItsEnd) {
  for (const size_t size : {size_t{11}, 2 * WriteGather::BLOCK + 77}) {
    WriteFile("DATA", Pattern(size));
    struct stat status;
    ASSERT_EQ(stat((root_ / "DATA").c_str(), &status), 0);
    const size_t blocks = (size + status.st_blksize - 1) / status.st_blksize;
    EXPECT_LE(static_cast<size_t>(status.st_blocks) * 512, blocks * status.st_blksize) << size;
  }
}

// Run in a child: with files limited to a size past the first gathered block, requests of 128
// bytes go in whole up to the one that crosses the limit, which comes short at the limit.
[[noreturn]] void WriteUpToTheSizeLimit(DosFiles& files, uint16_t handle) {
  signal(SIGXFSZ, SIG_IGN);
  const size_t limit = 2 * WriteGather::BLOCK + 1000;
  const struct rlimit size_limit = {limit, limit};
  setrlimit(RLIMIT_FSIZE, &size_limit);
  const std::string bytes = Pattern(128);
  size_t at = 0;
  uint16_t done = 128;
  while (done == 128 && at <= limit) {
    if (files.Write(handle, bytes.data(), 128, &done) != 0) std::_Exit(2);
    at += done;
  }
  const bool cut_there = at == limit && done == limit % 128;
  std::_Exit(cut_there && files.Close(handle) == 0 ? 0 : 1);
}

TEST_F(HostBuffers, AWritePastTheSizeLimitComesShortAtTheVeryRequest) {
  uint16_t handle;
  ASSERT_EQ(files_.Create("c:\\data", 0, &handle), 0);
  EXPECT_EXIT(WriteUpToTheSizeLimit(files_, handle), testing::ExitedWithCode(0), "");
}

// A request served from what was read ahead needs no read; one that needs more bytes gets the
// failure of the read it makes, unless a short read has shown the file's end already.
TEST_F(HostBuffers, AReadFailsOnTheRequestThatNeedsTheBytes) {
  constexpr size_t BLOCK = ReadAhead::BLOCK;
  struct Case {
    size_t size;
    uint16_t first, second;
    uint16_t error;  // of the second request, once the descriptor fails
  };
  const Case cases[] = {
      {BLOCK + 200, BLOCK - 64, 64, 0},
      {BLOCK + 200, BLOCK - 100, 100, 0},
      {BLOCK + 200, BLOCK - 64, 128, DOS_ACCESS_DENIED},
      {BLOCK + 200, 1, 0xFFFF, DOS_ACCESS_DENIED},
      {200, 150, 128, 0},  // the first read came short: the rest is held, the end known
      {200, 200, 128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << ": " << c.first << " then " << c.second);
    drive_.Put("DATA", Pattern(c.size));
    uint16_t handle, done;
    ASSERT_EQ(files_.OpenRead("c:\\data", &handle), 0);
    std::vector<char> buffer(0xFFFF);
    ASSERT_EQ(files_.Read(handle, buffer.data(), c.first, &done), 0);
    ASSERT_EQ(done, c.first);
    Replace(FdOn(root_, "DATA"), root_.c_str(), O_RDONLY);  // reads now fail with EISDIR
    EXPECT_EQ(files_.Read(handle, buffer.data(), c.second, &done), c.error);
    const size_t left = std::min<size_t>(c.second, c.size - c.first);
    EXPECT_EQ(done, c.error ? 0 : left);
    if (c.error == 0) {
      EXPECT_EQ(std::string(buffer.data(), done), Pattern(c.size).substr(c.first, done));
    }
    EXPECT_EQ(files_.Close(handle), 0);
  }
}

// A file that had no length at open (as /proc's claim none) is not ended by a short read:
// bytes that come behind it are read, as a direct read would read them.
TEST_F(HostBuffers, AShortReadEndsOnlyAFileWhoseLengthItReached) {
  const std::string bytes = Pattern(400);
  struct Case {
    size_t at_open;     // of bytes, what the file holds when opened; the rest comes after
    size_t first_read;  // what the first request is then given
    size_t later;       // and the next, once the rest has come
  };
  const Case cases[] = {{0, 100, 100}, {300, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_open);
    drive_.Put("DATA", bytes.substr(0, c.at_open));
    uint16_t handle, done;
    ASSERT_EQ(files_.OpenRead("c:\\data", &handle), 0);
    std::ofstream(root_ / "DATA", std::ios::binary | std::ios::app)
        << bytes.substr(c.at_open, 300 - c.at_open);
    std::vector<char> buffer(400);
    ASSERT_EQ(files_.Read(handle, buffer.data(), 200, &done), 0);
    ASSERT_EQ(files_.Read(handle, buffer.data() + 200, 200, &done), 0);
    EXPECT_EQ(done, c.first_read);
    std::ofstream(root_ / "DATA", std::ios::binary | std::ios::app) << bytes.substr(300);
    ASSERT_EQ(files_.Read(handle, buffer.data() + 300, 100, &done), 0);
    EXPECT_EQ(done, c.later);
    EXPECT_EQ(files_.Close(handle), 0);
  }
}

// A read that comes short before the file's end is no end: the next read asks for the rest, and
// a request comes short only at the end. The handle reads a socket of records in place of its
// file, one record a read, as a network file system may come short.
TEST_F(HostBuffers, AShortReadIsNoEnd) {
  struct Case {
    std::vector<size_t> records;  // what each read gives, the file's length in all
    uint16_t request;
  };
  const Case cases[] = {
      {{100, 300}, 128},
      {{1, 127, 128, 700}, 128},
      {{1000, ReadAhead::BLOCK, 5000}, 0xFFFF},  // read past the block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records.size() << " records, requests of " << c.request);
    size_t size = 0;
    for (const size_t record : c.records) size += record;
    const std::string bytes = Pattern(size);
    drive_.Put("DATA", bytes);
    uint16_t handle, done;
    ASSERT_EQ(files_.OpenRead("c:\\data", &handle), 0);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
    for (size_t at = 0; const size_t record : c.records) {
      ASSERT_EQ(send(sockets[0], bytes.data() + at, record, 0), static_cast<ssize_t>(record));
      at += record;
    }
    shutdown(sockets[0], SHUT_WR);  // a read past the records ends, never waits
    const int fd = FdOn(root_, "DATA");
    ASSERT_EQ(dup2(sockets[1], fd), fd);
    std::string read;
    std::vector<char> buffer(c.request);
    do {
      ASSERT_EQ(files_.Read(handle, buffer.data(), c.request, &done), 0);
      read.append(buffer.data(), done);
      if (read.size() < size) {
        EXPECT_EQ(done, c.request) << "short at " << read.size();
      }
    } while (done > 0 && read.size() <= size);
    EXPECT_TRUE(read == bytes) << read.size() << " bytes read of " << size;
    EXPECT_EQ(files_.Close(handle), 0);
    close(sockets[0]);
    close(sockets[1]);
  }
}

// A read that fails after bytes came in the same request gives those bytes, short; the next
// request meets the failure, and none is lost. The socket in place of the file has nothing
// waiting for a while.
TEST_F(HostBuffers, ARequestGivesTheBytesThatCameBeforeAFailedRead) {
  const std::string bytes = Pattern(3000);
  for (const uint16_t request : {uint16_t{128}, uint16_t{0xFFFF}}) {
    SCOPED_TRACE(request);
    drive_.Put("DATA", bytes);
    uint16_t handle, done;
    ASSERT_EQ(files_.OpenRead("c:\\data", &handle), 0);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, sockets), 0);
    const int fd = FdOn(root_, "DATA");
    ASSERT_EQ(dup2(sockets[1], fd), fd);
    ASSERT_EQ(send(sockets[0], bytes.data(), 100, 0), 100);
    std::vector<char> buffer(request);
    ASSERT_EQ(files_.Read(handle, buffer.data(), request, &done), 0);
    EXPECT_EQ(done, 100);
    std::string read(buffer.data(), done);
    EXPECT_EQ(files_.Read(handle, buffer.data(), request, &done), DOS_GENERAL_FAILURE);
    ASSERT_EQ(send(sockets[0], bytes.data() + 100, bytes.size() - 100, 0), 2900);
    shutdown(sockets[0], SHUT_WR);
    do {
      ASSERT_EQ(files_.Read(handle, buffer.data(), request, &done), 0);
      read.append(buffer.data(), done);
    } while (done > 0 && read.size() <= bytes.size());
    EXPECT_TRUE(read == bytes) << read.size() << " bytes read of " << bytes.size();
    EXPECT_EQ(files_.Close(handle), 0);
    close(sockets[0]);
    close(sockets[1]);
  }
}

// Gathered bytes that fail to reach the file stop the program at the latest at the close that
// would have written them, and the boot file stands whole.
TEST_F(HostBuffers, AGatheredWriteThatFailsIsToldAndReplacesNothing) {
  struct Case {
    const char* device;  // what the staging file's descriptor is swapped for
    int flags;
    size_t after;          // bytes written before the swap
    uint16_t write_error;  // of the request that fills the block
    bool short_write;      // that request comes short
    uint16_t close_error;
  };
  const size_t filled = WriteGather::FIRST_BLOCK - 128;  // one request more fills the block
  const Case cases[] = {
      {"/dev/full", O_WRONLY, 11, 0, false, DOS_DISK_FULL},
      {"/dev/null", O_RDONLY, 11, 0, false, DOS_INVALID_HANDLE},
      {"/dev/full", O_WRONLY, filled, 0, true, 0},
      {"/dev/null", O_RDONLY, filled, DOS_INVALID_HANDLE, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << " after " << c.after << " bytes");
    uint16_t handle, done;
    ASSERT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), 0);
    const std::string bytes = Pattern(c.after + 128);
    for (size_t at = 0; at < c.after; at += 128) {
      const uint16_t count = static_cast<uint16_t>(std::min<size_t>(128, c.after - at));
      ASSERT_EQ(files_.Write(handle, bytes.data() + at, count, &done), 0);
      ASSERT_EQ(done, count) << "gathered: the failure is not met yet";
    }
    Replace(StagingFd(), c.device, c.flags);
    if (c.after == filled) {
      EXPECT_EQ(files_.Write(handle, bytes.data() + c.after, 128, &done), c.write_error);
      EXPECT_EQ(done < 128, c.short_write || c.write_error != 0);
    }
    EXPECT_EQ(files_.Close(handle), c.close_error);
    EXPECT_EQ(drive_.Get("MSDOS.SYS"), "BootWin=1\r\n");
    EXPECT_EQ(drive_.Names(), std::vector<std::string>{"MSDOS.SYS"}) << "no staging file left";
  }
}

}  // namespace

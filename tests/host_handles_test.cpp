/*
 * Checks the life of DOS file handles: how numbers are given out and reused, what reads and writes
 * report, and when written data takes the place of an old file. Each test starts with an 11-byte
 * MSDOS.SYS in a fresh directory and works through DosFiles, then compares with what Linux sees
 * there. A file created over another is staged beside it and replaces it at Close, so the order of
 * Create, Write and Close decides what the directory holds. Tests that need a full disk run the
 * writes in a child process under a file size limit.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/dos_files/dos_files.h"
#include "tests/drive.h"
#include "tests/drive_c.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory as drive C:, with MSDOS.SYS in it, and the DOS file services on it.
class HostHandles : public testing::Test {
 protected:
  HostHandles() { drive_.Put("MSDOS.SYS", "BootWin=1\r\n"); }

  uint16_t Open() {
    // Zero is a standard handle, so a failed open cannot pass for a file's handle in the caller's
    // comparison.
    uint16_t handle = 0;
    EXPECT_EQ(files_.OpenRead("c:\\msdos.sys", &handle), 0);
    return handle;
  }

  // Reads from the Linux side, without DosFiles, so it takes no handle and shows what is in place
  // while others are open.
  std::string Contents() const { return drive_.Get("MSDOS.SYS"); }

  TempDrive drive_;
  const fs::path root_ = drive_.Path();
  const std::unique_ptr<DirectoryDrive> c_ = DirectoryDriveAt(root_);
  DosFiles files_{*c_};
};

// With 5, 6 and 7 open, closing 6 leaves a gap that the next open fills, instead of going on to 8.
TEST_F(HostHandles, HandlesStartAtFiveAndTheLowestFreeIsReused) {
  EXPECT_EQ(Open(), FIRST_FILE_HANDLE);
  EXPECT_EQ(Open(), FIRST_FILE_HANDLE + 1);
  EXPECT_EQ(Open(), FIRST_FILE_HANDLE + 2);
  ASSERT_EQ(files_.Close(FIRST_FILE_HANDLE + 1), 0);
  EXPECT_EQ(Open(), FIRST_FILE_HANDLE + 1);
}

// Handles 5 to 254 make 250 open files at once, all on the same MSDOS.SYS. Closing 100 then leaves
// a single free number, which the next open must find.
TEST_F(HostHandles, HandleNumbersEndAt254) {
  for (int handle = FIRST_FILE_HANDLE; handle <= 254; ++handle) ASSERT_EQ(Open(), handle);
  uint16_t handle;
  EXPECT_EQ(files_.OpenRead("c:\\msdos.sys", &handle), DOS_NO_HANDLE_LEFT);
  EXPECT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), DOS_NO_HANDLE_LEFT);
  EXPECT_EQ(fs::file_size(root_ / "MSDOS.SYS"), 11u);  // refused before it was cut
  ASSERT_EQ(files_.Close(100), 0);
  EXPECT_EQ(Open(), 100);
}

TEST_F(HostHandles, WrittenBytesReadBackUntilTheEnd) {
  uint16_t handle, done;
  ASSERT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), 0);
  ASSERT_EQ(files_.Write(handle, "BootWin=0\r\n", 11, &done), 0);
  EXPECT_EQ(done, 11);
  ASSERT_EQ(files_.Write(handle, "", 0, &done), 0);  // changes nothing, unlike on DOS
  EXPECT_EQ(done, 0);
  ASSERT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(fs::file_size(root_ / "MSDOS.SYS"), 11u);

  handle = Open();
  char buffer[128];
  // Reads go on from where the last one stopped: 4 bytes, then the remaining 7 although 128 were
  // asked for. At the end a read still succeeds, with a count of 0.
  ASSERT_EQ(files_.Read(handle, buffer, 4, &done), 0);
  EXPECT_EQ(std::string(buffer, done), "Boot");
  ASSERT_EQ(files_.Read(handle, buffer, sizeof buffer, &done), 0);
  EXPECT_EQ(std::string(buffer, done), "Win=0\r\n");
  ASSERT_EQ(files_.Read(handle, buffer, sizeof buffer, &done), 0);
  EXPECT_EQ(done, 0);
}

TEST_F(HostHandles, HandlesThatAreNotOpenAreInvalid) {
  const uint16_t closed = Open();
  ASSERT_EQ(files_.Close(closed), 0);
  char buffer[4];
  uint16_t done, info;
  // Besides a closed handle, these are two standard handles with no descriptor behind them, one
  // that was not opened, the first number past 254 and the largest a handle can hold.
  for (uint16_t handle :
       {closed, uint16_t{3}, uint16_t{4}, uint16_t{99}, uint16_t{255}, uint16_t{0xFFFF}}) {
    EXPECT_EQ(files_.Read(handle, buffer, 4, &done), DOS_INVALID_HANDLE) << handle;
    EXPECT_EQ(files_.Write(handle, "x", 1, &done), DOS_INVALID_HANDLE) << handle;
    EXPECT_EQ(files_.DeviceInfo(handle, &info), DOS_INVALID_HANDLE) << handle;
    // Handles 3 and 4 are left out here because closing a standard handle succeeds and does
    // nothing.
    if (handle >= FIRST_FILE_HANDLE) {
      EXPECT_EQ(files_.Close(handle), DOS_INVALID_HANDLE) << handle;
    }
  }
}

TEST_F(HostHandles, TheStandardHandlesAreNeverClosed) {
  for (uint16_t handle = 0; handle < FIRST_FILE_HANDLE; ++handle)
    EXPECT_EQ(files_.Close(handle), 0);
  // F_GETFD fails on a closed descriptor, so this shows that the process still has its input,
  // output and error.
  for (int fd = 0; fd < 3; ++fd) EXPECT_NE(fcntl(fd, F_GETFD), -1) << fd;
}

TEST_F(HostHandles, DirectoriesAreNotOpened) {
  fs::create_directory(root_ / "WINDOWS");
  uint16_t handle;
  EXPECT_EQ(files_.OpenRead("c:\\windows", &handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(files_.Create("c:\\windows", 0, &handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(Open(), FIRST_FILE_HANDLE);  // no handle was used up
}

TEST_F(HostHandles, DeviceInfoTellsCharacterDevicesFromFiles) {
  uint16_t file = Open(), info;
  ASSERT_EQ(files_.DeviceInfo(file, &info), 0);
  EXPECT_EQ(info & DEVICE_IS_CHARACTER, 0);
  // Standard output may be a terminal, a file or a pipe when the tests run, so /dev/null, a
  // character device, is put there for the one call.
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_EQ(dup2(null, STDOUT_FILENO), STDOUT_FILENO);
  // The result is kept and checked after standard output is back, so that a failure message is not
  // lost in /dev/null.
  const uint16_t error = files_.DeviceInfo(STDOUT_FILENO, &info);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(info & DEVICE_IS_CHARACTER, DEVICE_IS_CHARACTER) << "standard output on a device";
  EXPECT_EQ(files_.DeviceInfo(3, &info), DOS_INVALID_HANDLE) << "AUX has no descriptor here";
}

TEST_F(HostHandles, AFileCreatedOverAnotherTakesItsPlaceWhenClosed) {
  uint16_t handle, done, other;
  ASSERT_EQ(files_.Create("c:\\MsDos.Sys", 0, &handle), 0);
  ASSERT_EQ(files_.Write(handle, "BootWin=0\r\n", 11, &done), 0);
  EXPECT_EQ(Contents(), "BootWin=1\r\n") << "until then the old file stands whole";
  const std::vector<std::string> names = drive_.Names();
  ASSERT_EQ(names.size(), 2u) << "the old file and the new one staged beside it";
  FoundFile found;
  EXPECT_EQ(files_.FindFirst("c:\\*.*", 0x3F, &found), 0);
  EXPECT_STREQ(found.name, "MSDOS.SYS") << "a staging file is no DOS file";
  // The staging file comes first in Names(). Its name is refused even when spelled out, so a DOS
  // program can neither list nor open it.
  EXPECT_EQ(files_.OpenRead(("c:\\" + names[0]).c_str(), &other), DOS_FILE_NOT_FOUND);
  ASSERT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(Contents(), "BootWin=0\r\n");
  EXPECT_EQ(drive_.Names(), std::vector<std::string>{"MSDOS.SYS"}) << "under the name it had";
}

// Run in a child: the disk fills up four bytes into the write, then the file is closed.
[[noreturn]] void WriteShortAndClose(DosFiles& files, uint16_t handle) {
  // Going over the size limit raises SIGXFSZ, which would end the process; ignored, it lets the
  // write return a short count or EFBIG.
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {4, 4};
  // The limit holds for the whole process, which is why this runs in a child and leaves the other
  // tests alone.
  setrlimit(RLIMIT_FSIZE, &limit);
  uint16_t done;
  const bool short_write = files.Write(handle, "BootWin=0\r\n", 11, &done) == 0 && done == 4;
  // Close must report success even though it drops the short file. _Exit runs no destructors, so
  // the child does not clean up what the parent still uses.
  std::_Exit(short_write && files.Close(handle) == 0 ? 0 : 1);
}

TEST_F(HostHandles, AFileNotWrittenWholeOrNeverClosedReplacesNothing) {
  uint16_t handle, done;
  ASSERT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), 0);
  // The child works in the same directory, so its Close removes the staged file there, while the
  // parent's copy of the handle stays open. The second Create below therefore gets another number.
  EXPECT_EXIT(WriteShortAndClose(files_, handle), testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents(), "BootWin=1\r\n") << "a short write";
  EXPECT_EQ(drive_.Names(), std::vector<std::string>{"MSDOS.SYS"});

  ASSERT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), 0);
  ASSERT_EQ(files_.Write(handle, "BootWin=0\r\n", 11, &done), 0);
  files_.AbandonAll();  // as the task's end does
  EXPECT_EQ(Contents(), "BootWin=1\r\n") << "never closed";
  EXPECT_EQ(drive_.Names(), std::vector<std::string>{"MSDOS.SYS"});
}

// Run in a child: with files limited to 100 bytes, a write past them fails with EFBIG.
[[noreturn]] void WriteTwiceOnAFullDisk(DosFiles& files, uint16_t handle) {
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {100, 100};
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::vector<char> bytes(128, 'x');
  uint16_t first, second;
  // The first write of 128 bytes stops at 100 and reports that. The second starts at the limit and
  // fails with EFBIG, which the program sees as success with a count of 0.
  const bool short_write = files.Write(handle, bytes.data(), 128, &first) == 0 && first == 100;
  const bool full = files.Write(handle, bytes.data(), 128, &second) == 0 && second == 0;
  std::_Exit(short_write && full ? 0 : 1);
}

TEST_F(HostHandles, AFullDiskIsAShortWriteNotAnError) {
  uint16_t handle;
  ASSERT_EQ(files_.Create("c:\\big", 0, &handle), 0);
  EXPECT_EXIT(WriteTwiceOnAFullDisk(files_, handle), testing::ExitedWithCode(0), "");
}

}  // namespace

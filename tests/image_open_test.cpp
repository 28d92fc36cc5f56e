// Reaching drive C: in an image: a block device, and each image that must be refused at start,
// left byte for byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/image/open_image.h"
#include "tests/image_disk.h"
#include "tests/image_switch.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Both texts are 22 bytes long and differ in one digit, so only a comparison of the bytes can tell
// whether a switch took place.
const std::string OldBoot = "[Options]\r\nBootWin=1\r\n";
const std::string NewBoot = "[Options]\r\nBootWin=0\r\n";


// Sets a little-endian number in the image, at an offset into its disk or its FAT volume.
void PokeDisk(const TempImage& image, uint64_t offset, uint32_t value, int bytes) {
  // Opened for reading as well as writing, because a stream opened for writing alone would empty
  // the image first.
  std::fstream file(image.Path(), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  // Lowest byte first: 200000, which is 0x30D40, goes out in four bytes as 40 0D 03 00.
  for (int i = 0; i < bytes; ++i) file.put(static_cast<char>(value >> (8 * i)));
}

// Counts from the volume's boot sector, so the same offset serves a bare floppy and a partitioned
// disk; PokeDisk itself reaches what lies before the volume, such as the partition table.
void Poke(const TempImage& image, uint64_t offset, uint32_t value, int bytes) {
  PokeDisk(image, image.VolumeOffset() + offset, value, bytes);
}

// Returns the reason OpenImageDrive gave. A drive that opens after all fails the test here and is
// let go on return, so it cannot hold the image during later checks.
std::string Refusal(const std::string& setting, std::optional<unsigned> partition = std::nullopt) {
  std::string refusal;
  std::unique_ptr<FatDrive> drive = OpenImageDrive(setting, partition, &refusal);
  EXPECT_FALSE(drive) << "opened " << setting;
  return refusal;
}

TEST(ImageRefusals, WhatCannotBeDriveCIsRefusedAndLeftAsItWas) {
  // Each spoil damages one thing: offsets 13, 22, 32 and 40 are boot sector fields (sectors per
  // cluster, sectors per FAT, total sectors, FAT32 mirroring flags), and 450 on the disk is the
  // type byte of the first MBR entry, which starts at 446. The spoilers are plain function
  // pointers, so they cannot capture anything.
  const struct {
    const char* what;
    ImageKind kind;
    void (*spoil)(const TempImage&);
    std::optional<unsigned> partition;
    const char* said;
  } cases[] = {
      {"text, no partition table", ImageKind::FLOPPY_FAT12,
       [](const TempImage& i) { std::ofstream(i.Path()) << std::string(100000, 't'); }, {},
       "is a raw disk that holds no FAT volume and no partition table: its first sector lacks the "
       "boot signature 55h AAh"},
      {"zeros", ImageKind::FLOPPY_FAT12,
       [](const TempImage& i) { std::ofstream(i.Path()) << std::string(100000, '\0'); }, {},
       "holds a first sector of zeros"},
      {"a FAT too short for its clusters", ImageKind::DISK_FAT16,
       [](const TempImage& i) { Poke(i, 22, 1, 2); }, {}, "a FAT too short"},
      {"a volume larger than its partition", ImageKind::DISK_FAT32,
       [](const TempImage& i) { Poke(i, 32, 200000, 4); }, {}, "a volume of 200000 sectors"},
      {"FAT32 copies not mirrored", ImageKind::DISK_FAT32,
       [](const TempImage& i) { Poke(i, 40, 0x81, 2); }, {}, "whose FAT copies are not mirrored"},
      {"a cluster of 3 sectors", ImageKind::DISK_FAT16,
       [](const TempImage& i) { Poke(i, 13, 3, 1); }, {}, "a cluster of 3 sectors"},
      {"no FAT partition", ImageKind::DISK_FAT16,
       [](const TempImage& i) { PokeDisk(i, 450, 0x83, 1); }, {},
       "an MBR partition table with no FAT partition (types 83h)"},
      {"an empty partition picked", ImageKind::DISK_FAT16, [](const TempImage&) {}, 2,
       "holds an MBR whose primary partition 2 is empty"},
      {"a partition picked on a floppy", ImageKind::FLOPPY_FAT12, [](const TempImage&) {}, 1,
       "a FAT volume without a partition table"},
      {"a read-only image", ImageKind::FLOPPY_FAT12,
       [](const TempImage& i) { fs::permissions(i.Path(), fs::perms::owner_read); }, {},
       "is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempImage image(c.kind);
    c.spoil(image);
    // Taken after the spoiling, so that the comparison below shows only what the attempt to open
    // changed.
    const std::string before = image.Bytes();
    const std::string refusal = Refusal(image.Setting(), c.partition);
    EXPECT_NE(refusal.find(c.said), std::string::npos) << refusal;
    EXPECT_EQ(image.Bytes(), before);
  }
}

// A process that holds a lock on the image: a byte-range lock as QEMU holds one on a running
// machine's disk, or a flock(2) lock on the whole file as flock(1) and other tools take one.
TEST(ImageRefusals, AnImageThatAVirtualMachineHoldsIsRefused) {
  TempImage image(ImageKind::FLOPPY_FAT12);
  image.Put("msdos.sys", OldBoot, 0x27);
  const std::string before = image.Bytes();
  for (const bool whole_file : {false, true}) {
    SCOPED_TRACE(whole_file ? "flock" : "a byte-range lock");
    // The child writes to this pipe once it has its lock; without that wait the parent might try
    // the image before it is locked.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      const int fd = open(image.Path().c_str(), O_RDONLY);
      // The braces zero l_pid too, which F_OFD_SETLK requires: with any other value the call fails
      // with EINVAL.
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 100;  // QEMU's first permission byte
      lock.l_len = 1;
      // The child leaves by _exit, here and below, so that it never runs the destructors or the
      // test framework's ending that belong to the parent.
      if (whole_file ? flock(fd, LOCK_EX) != 0 : fcntl(fd, F_OFD_SETLK, &lock) != 0) _exit(1);
      (void)!write(ready[1], "1", 1);
      // The lock lasts only while the descriptor is open, so the child sleeps until it is killed.
      pause();
      _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    const std::string said = Refusal(image.Setting());
    kill(holder, SIGKILL);
    // Waiting for the child's end makes sure its descriptor is closed and the lock gone before the
    // image is opened again.
    waitpid(holder, nullptr, 0);
    // The holder is a fork of this test program, hence the name image_tests, and the number must
    // be the child's, not the parent's.
    EXPECT_NE(said.find("is locked by image_tests, process " + std::to_string(holder) +
                        ": stop the virtual machine or the program that holds it, then run again"),
              std::string::npos) << said;
    EXPECT_EQ(image.Bytes(), before);
    // Once the holder is gone the image can be had.
    std::string refusal;
    // The drive is a temporary that ends with this statement, which leaves the image unlocked for
    // the second round.
    EXPECT_TRUE(OpenImageDrive(image.Setting(), std::nullopt, &refusal)) << refusal;
  }
}

TEST(ImageRefusals, AQcow2ImageThatQemuNbdServesIsRefused) {
  TempImage image(ImageKind::DISK_FAT16);
  image.Put("msdos.sys", OldBoot, 0x27);
  const fs::path qcow2 = image.Folder() / "disk.qcow2";
  ASSERT_EQ(ConvertImage(image.Path(), qcow2, {"-O", "qcow2"}), "");
  const fs::path socket = image.Folder() / "served", pid_file = image.Folder() / "server.pid";
  // With --fork the command returns once the server is running, so no wait is needed, and
  // --persistent keeps it from ending when a client disconnects.
  const CommandResult served =
      Command({"qemu-nbd", "--fork", "--persistent", "--format=qcow2", "--socket=" + socket.string(),
               "--pid-file=" + pid_file.string(), qcow2.string()});
  ASSERT_EQ(served.status, 0) << served.out;
  const std::string said = Refusal(qcow2.string());
  pid_t server = 0;
  std::ifstream(pid_file) >> server;
  // If no number could be read, server is 0, and kill with 0 would signal the test's own process
  // group.
  if (server > 0) kill(server, SIGTERM);
  EXPECT_NE(said.find("is locked by qemu-nbd, process"), std::string::npos) << said;
}

// A block device is a disk like an image file; while the program holds it, nothing else may.
TEST(ImageBlockDevice, ABlockDeviceIsSwitchedInPlaceAndHeldMeanwhile) {
  if (geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
  TempImage image(ImageKind::DISK_FAT16);
  image.Put("msdos.sys", OldBoot, 0x27);
  const CommandResult attached = Command({"losetup", "--find", "--show", image.Setting()});
  if (attached.status != 0) GTEST_SKIP() << "no loop device here: " << attached.out;
  // losetup prints the device's path and a newline, which has to go before the path is used.
  const std::string loop = attached.out.substr(0, attached.out.find('\n'));
  {
    std::string refusal;
    // The drive lives in this inner block so that it is closed before the device is detached and
    // the image read.
    std::unique_ptr<FatDrive> drive = OpenImageDrive(loop, std::nullopt, &refusal);
    EXPECT_TRUE(drive) << refusal;
    if (drive) {
      // A second open while the first drive is still held.
      EXPECT_NE(Refusal(loop).find("is in use: mounted, or held by another program (a virtual "
                                   "machine, say): unmount it or stop that program, then run "
                                   "again"),
                std::string::npos)
          << "held exclusively";
      EXPECT_EQ(SwitchThroughDrive(*drive, "msdos.sys", NewBoot), 0);
    }
  }
  Command({"losetup", "--detach", loop});
  // Read from the image file, not the device, which shows that the switch reached the disk behind
  // it.
  EXPECT_EQ(image.Get("msdos.sys"), NewBoot);
  // Read-only, hidden, system and archive, as Put set them: the new contents must keep the old
  // attributes.
  EXPECT_EQ(image.Attributes("msdos.sys"), 0x27);
  EXPECT_EQ(image.Problems(), Names{});
}

TEST(ImageRefusals, AnImageOnALoopDeviceIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
  TempImage image(ImageKind::FLOPPY_FAT12);
  const CommandResult attached = Command({"losetup", "--find", "--show", image.Setting()});
  if (attached.status != 0) GTEST_SKIP() << "no loop device here: " << attached.out;
  const std::string loop = attached.out.substr(0, attached.out.find('\n'));
  // Here the file is asked for while a device stands on it, the reverse of the test above. The
  // device is detached before the check, so a wrong message does not leave it attached.
  const std::string said = Refusal(image.Setting());
  Command({"losetup", "--detach", loop});
  EXPECT_NE(said.find("is attached to " + loop), std::string::npos) << said;
}

}  // namespace

// What an image drive opens: the one file or device named, in the format its user names, and
// nothing it refers to; the partition it takes; the lock it holds; and the errors of its disks,
// passed on as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/image/file_blocks.h"
#include "host/image/nbd_blocks.h"
#include "host/image/open_image.h"
#include "host/image/partitions.h"
#include "tests/image_disk.h"
#include "tests/image_switch.h"
#include "tests/own_process.h"

namespace fs = std::filesystem;

namespace {

const std::string OldBoot = "[Options]\r\nBootWin=1\r\n";
const std::string NewBoot = "[Options]\r\nBootWin=0\r\n";

std::string FileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces the whole file; the temporary stream is closed at the end of the statement, so the
// bytes are in place before the next call reads them.
void PutFileBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Highest byte first, as VHD fields are stored: 4 becomes 00 00 00 04. The string must already
// reach at + 4, as nothing is appended.
void PutBe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Lowest byte first, as in an MBR: 2048, which is 800h, becomes 00 08 00 00.
void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A failed assertion returns from this function only, so the caller goes on; a test that must not
// continue looks at HasFailure().
void MustRun(const std::vector<std::string>& argv) {
  const CommandResult run = Command(argv);
  ASSERT_EQ(run.status, 0) << argv[0] << ": " << run.out;
}

// An empty format leaves the choice to the file's extension.
std::string Refusal(const fs::path& image, std::string_view format = {},
                    std::optional<unsigned> partition = std::nullopt) {
  std::string refusal;
  std::unique_ptr<FatDrive> drive = OpenImageDrive(image.string(), partition, &refusal, format);
  EXPECT_FALSE(drive) << "opened " << image;
  return refusal;
}

// A FAT16 disk with a boot file, and beside it a file of the user's that no image may reach.
struct Scene {
  Scene() : disk(ImageKind::DISK_FAT16), bystander(disk.Folder() / "bystander.raw") {
    disk.Put("msdos.sys", OldBoot, 0x27);
    // One mebibyte of a single letter, so that a refusal that quoted any of it would show a run of
    // them.
    PutFileBytes(bystander, std::string(1 << 20, 'u'));
  }
  fs::path At(const std::string& name) const { return disk.Folder() / name; }
  // A qemu-img command on a file of the scene.
  void Create(const std::vector<std::string>& options, const std::string& name) const {
    std::vector<std::string> argv = {"qemu-img", "create", "-q"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(At(name).string());
    argv.push_back("32M");
    MustRun(argv);
  }
  // Declared before bystander, whose initialiser takes its folder from it.
  TempImage disk;
  fs::path bystander;
};

// The image in each case refers to the bystander; it is refused, naming what it refers to, and
// neither file changes.
TEST(ImageOutside, AnImageThatBringsInAnotherFileIsRefusedBeforeAnythingServesIt) {
  const struct {
    const char* what;
    const char* name;
    void (*make)(const Scene&, const fs::path& image);
    const char* said;
  } cases[] = {
      {"a qcow2 whose data lies in an external data file", "data.qcow2",
       [](const Scene& s, const fs::path&) {
         s.Create({"-f", "qcow2", "-o", "data_file=" + s.bystander.string() + ",data_file_raw=on"},
                  "data.qcow2");
       },
       "(its external data file)"},
      {"a qcow2 over a backing file", "over.qcow2",
       [](const Scene& s, const fs::path&) {
         s.Create({"-f", "qcow2", "-b", s.bystander.string(), "-F", "raw"}, "over.qcow2");
       },
       "(its backing file)"},
      {"a version 2 qcow2 over a backing file", "old.qcow2",
       [](const Scene& s, const fs::path&) {
         s.Create({"-f", "qcow2", "-o", "compat=0.10", "-b", s.bystander.string(), "-F", "raw"},
                  "old.qcow2");
       },
       "(its backing file)"},
      {"a QED over a backing file", "over.qed",
       [](const Scene& s, const fs::path&) {
         s.Create({"-f", "qed", "-b", s.bystander.string(), "-F", "raw"}, "over.qed");
       },
       "(its backing file)"},
      {"a VMDK descriptor whose extent is another file", "flat.vmdk",
       [](const Scene& s, const fs::path& image) {
         PutFileBytes(image, "# Disk DescriptorFile\nversion=1\nCID=fffffffe\nparentCID=ffffffff\n"
                             "createType=\"monolithicFlat\"\n\nRW 2048 FLAT \"" +
                                 s.bystander.string() + "\" 0\n");
       },
       "holds only a descriptor"},
      {"a sparse VMDK whose descriptor names a parent", "child.vmdk",
       [](const Scene& s, const fs::path& image) {
         ASSERT_EQ(ConvertImage(s.disk.Path(), image, {"-O", "vmdk"}), "");
         std::string bytes = FileBytes(image);
         const std::string own = "parentCID=ffffffff";
         const std::string other = "parentCID=12345678\nparentFileNameHint=\"" +
                                   s.bystander.string() + "\"";
         const size_t at = bytes.find(own);
         ASSERT_NE(at, std::string::npos);
         const size_t end = bytes.find('\0', at);
         bytes.erase(end, other.size() - own.size());  // the descriptor's padding makes room
         bytes.replace(at, own.size(), other);
         PutFileBytes(image, bytes);
       },
       "(its parent)"},
      {"a differencing VHD", "child.vhd",
       [](const Scene& s, const fs::path& image) {
         ASSERT_EQ(ConvertImage(s.disk.Path(), image, {"-O", "vpc"}), "");
         std::string bytes = FileBytes(image);
         PutBe32(bytes, 60, 4);  // the disk type in the copy of the footer at the start
         PutFileBytes(image, bytes);
       },
       "a differencing VHD, whose disk lies partly in its parent"},
      // A raw disk whose guest wrote a qcow2 header, data file and all, into its first sector.
      {"a raw disk that begins as a qcow2 does", "guest.img",
       [](const Scene& s, const fs::path& image) {
         s.Create({"-f", "qcow2", "-o", "data_file=" + s.bystander.string() + ",data_file_raw=on"},
                  "header.qcow2");
         std::string bytes = FileBytes(s.disk.Path());
         bytes.replace(0, 512, FileBytes(s.At("header.qcow2")).substr(0, 512));
         PutFileBytes(image, bytes);
       },
       "is taken for a raw disk by its name, yet it begins as a qcow2 image does: if it is one, "
       "say so with --format=qcow2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Scene scene;
    const fs::path image = scene.At(c.name);
    c.make(scene, image);
    if (HasFailure()) return;
    const std::string bystander = FileBytes(scene.bystander), before = FileBytes(image);
    const std::string said = Refusal(image);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("uuuu"), std::string::npos) << "the bystander's bytes are never shown";
    {
      // The header alone refuses it: no daemon is needed to find what it refers to.
      const PathSetting no_daemon(scene.disk.Folder().string());
      EXPECT_EQ(Refusal(image), said) << "without qemu-storage-daemon";
    }
    EXPECT_TRUE(FileBytes(scene.bystander) == bystander) << "the bystander changed";
    EXPECT_TRUE(FileBytes(image) == before) << "the image changed";
  }
}

// The name an image gives the file it refers to is the image's own bytes: a terminal is shown
// printable ASCII of it alone, never an 8-bit CSI (9Bh) or a right-to-left override (U+202E).
TEST(ImageOutside, AReferredNameIsShownAsPrintableAsciiAlone) {
  const std::string odd = "\x1b[2J\x9b" "31m\xe2\x80\xae" "war.raw";
  const std::string shown = "?[2J?31m???war.raw\" (its ";
  const struct {
    const char* what;
    const char* name;
    void (*make)(const Scene&, const fs::path& image, const std::string& odd);
  } cases[] = {
      {"a qcow2's backing file", "over.qcow2",
       [](const Scene& s, const fs::path&, const std::string& odd) {
         s.Create({"-f", "qcow2", "-u", "-b", odd, "-F", "raw"}, "over.qcow2");
       }},
      {"a qcow2's external data file", "data.qcow2",
       [](const Scene& s, const fs::path&, const std::string& odd) {
         s.Create({"-f", "qcow2", "-o", "data_file=" + s.At(odd).string() + ",data_file_raw=on"},
                  "data.qcow2");
       }},
      {"a sparse VMDK's parent", "child.vmdk",
       [](const Scene& s, const fs::path& image, const std::string& odd) {
         ASSERT_EQ(ConvertImage(s.disk.Path(), image, {"-O", "vmdk"}), "");
         std::string bytes = FileBytes(image);
         const std::string own = "parentCID=ffffffff";
         const std::string other = "parentCID=12345678\nparentFileNameHint=\"" + odd + "\"";
         const size_t at = bytes.find(own);
         ASSERT_NE(at, std::string::npos);
         bytes.erase(bytes.find('\0', at), other.size() - own.size());
         bytes.replace(at, own.size(), other);
         PutFileBytes(image, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Scene scene;
    const fs::path image = scene.At(c.name);
    c.make(scene, image, odd);
    if (HasFailure()) return;
    const std::string said = Refusal(image);
    EXPECT_NE(said.find("refers to another file, \""), std::string::npos) << said;
    EXPECT_NE(said.find(shown), std::string::npos) << said;
    for (const char byte : said) {
      EXPECT_TRUE(byte >= 0x20 && byte <= 0x7E) << "byte " << int(static_cast<unsigned char>(byte));
    }
  }
}

// What is neither an image file nor a block device is refused as what it is, and a format is
// named for an image file alone: a block device and an NBD export are never read as another.
TEST(ImageOutside, WhatIsNoImageFileIsRefusedAsWhatItIs) {
  const Scene scene;
  ASSERT_EQ(mkfifo(scene.At("pipe").c_str(), 0600), 0);
  std::string loop;
  if (geteuid() == 0) {
    const CommandResult attached = Command({"losetup", "--find", "--show", scene.disk.Setting()});
    if (attached.status == 0) loop = attached.out.substr(0, attached.out.find('\n'));
  }
  const struct {
    std::string what, name, format, said;
  } cases[] = {
      {"a FIFO", scene.At("pipe").string(), "",
       "is a FIFO (a named pipe), neither a disk image file nor a block device"},
      {"a FIFO given as qcow2", scene.At("pipe").string(), "qcow2",
       "is a FIFO (a named pipe), neither a disk image file nor a block device"},
      {"a character device", "/dev/null", "",
       "is a character device, neither a disk image file nor a block device"},
      {"an NBD export given as qcow2", "nbd+unix:///?socket=" + scene.At("none").string(), "qcow2",
       "is an NBD export, read as its server serves it: a format is named for an image file only"},
      {"a block device given as qcow2", loop, "qcow2",
       "is a block device, read as raw sectors: a format is named for an image file only"},
  };
  for (const auto& c : cases) {
    if (c.name.empty()) continue;  // no loop device without root
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(NamesImage(c.name));
    EXPECT_NE(Refusal(c.name, c.format).find(c.said), std::string::npos) << Refusal(c.name, c.format);
  }
  if (!loop.empty()) Command({"losetup", "--detach", loop});
}

// The image's name swapped, over and over, with a link to a FIFO that a reader waits on, as
// a device with side effects on its open stands there: whatever a run finds, it never opens
// the FIFO, so the reader waits on.
TEST(ImageOutside, ANameSwappedWithALinkNeverOpensWhatTheLinkLeadsTo) {
  const Scene scene;
  const fs::path fifo = scene.At("watched"), link = scene.At("link"), name = scene.disk.Path();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, link);
  std::atomic<bool> releasing = false, opened_early = false;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // waits for a writer
    if (!releasing) opened_early = true;
    if (fd >= 0) close(fd);
  });
  std::atomic<bool> swapping = true;
  std::thread swapper([&] {
    while (swapping) syscall(SYS_renameat2, AT_FDCWD, name.c_str(), AT_FDCWD, link.c_str(), 2);
  });
  int opened = 0, refused_as_fifo = 0;
  for (int run = 0; run < 300 && !opened_early; ++run) {
    std::string refusal;
    if (OpenImageDrive(name.string(), std::nullopt, &refusal)) {
      ++opened;
    } else {
      refused_as_fifo += refusal.find("is a FIFO") != std::string::npos;
    }
  }
  swapping = false;
  swapper.join();
  releasing = true;
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  reader.join();
  if (writer >= 0) close(writer);
  EXPECT_FALSE(opened_early) << "a run opened the FIFO; " << opened << " opened the image, "
                             << refused_as_fifo << " refused the FIFO";
}

// The format is the user's word, or the extension's; the magic number only confirms it.
TEST(ImageOutside, TheFormatComesFromTheUserAndTheMagicNumberOnlyConfirmsIt) {
  const Scene scene;
  ASSERT_EQ(ConvertImage(scene.disk.Path(), scene.At("disk.qcow2"), {"-O", "qcow2"}), "");
  // The copies hold the same bytes under other names, so the name or the format given is all that
  // differs between them.
  fs::copy_file(scene.At("disk.qcow2"), scene.At("disk.vdi"));
  fs::copy_file(scene.At("disk.qcow2"), scene.At("disk.qcow"));
  fs::copy_file(scene.At("disk.qcow2"), scene.At("disk"));
  const struct {
    const char* what;
    const char* name;
    const char* format;
    const char* said;  // "" when it opens
  } cases[] = {
      {"a qcow2 named .vdi", "disk.vdi", "",
       "is taken for a VDI image by its name, yet it begins as a qcow2 image does"},
      {"a qcow2 named .qcow, version 1's", "disk.qcow", "",
       "is taken for a qcow image by its name, yet it begins as a qcow2 image does"},
      {"a qcow2 without an extension", "disk", "", "is taken for a raw disk by its name"},
      {"a qcow2 given as VMDK", "disk.qcow2", "vmdk",
       "is given as a VMDK image (vmdk), yet it begins as a qcow2 image does"},
      {"a qcow2 given as raw is read as raw", "disk.qcow2", "raw",
       "is a raw disk that holds no FAT volume and no partition table"},
      {"a qcow2 named .vdi, given as qcow2", "disk.vdi", "qcow2", ""},
      {"a qcow2 without an extension, given as qcow2", "disk", "QCOW2", ""},
      {"a raw disk given as qcow2", "disk.img", "qcow2",
       "is given as a qcow2 image (qcow2), yet it lacks the magic number that begins one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The raw disk is the scene's own image, wherever that lies, and not a copy made above. The
    // comparison needs a std::string, as two char pointers would compare addresses.
    const fs::path image = c.name == std::string("disk.img") ? scene.disk.Path() : scene.At(c.name);
    const std::string before = FileBytes(image);
    std::string refusal;
    std::unique_ptr<FatDrive> drive =
        OpenImageDrive(image.string(), std::nullopt, &refusal, c.format);
    if (*c.said == '\0') {
      EXPECT_TRUE(drive) << refusal;
      continue;
    }
    EXPECT_FALSE(drive);
    EXPECT_NE(refusal.find(c.said), std::string::npos) << refusal;
    EXPECT_TRUE(FileBytes(image) == before) << "the image changed";
  }
}

// A fixed VHD's disk ends before its footer: a partition may end at the last sector before it,
// not on it. A dynamic VHD's footer alone, its header lost, is no fixed VHD.
TEST(ImageOutside, AVhdFooterIsNoSectorOfTheDisk) {
  const Scene scene;
  const fs::path fixed = scene.At("fixed.vhd");
  ASSERT_EQ(ConvertImage(scene.disk.Path(), fixed, {"-O", "vpc", "-o", "subformat=fixed"}), "");
  const std::string converted = FileBytes(fixed);
  // The footer takes the last 512 bytes: a file of 33554944 bytes has 65537 sectors, of which
  // 65536 belong to the disk.
  const uint32_t sectors = static_cast<uint32_t>(converted.size() / 512 - 1), first = 2048;
  for (const uint32_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra ? "a partition onto the footer" : "a partition to the last sector");
    std::string bytes = converted;
    // Sets the sector count of the first partition entry, at offset 12 in it. On a disk of 65536
    // sectors the count is 63488 and the partition ends at sector 65535, the last; one more ends
    // it at 65536, where the footer lies.
    PutLe32(bytes, 446 + 12, sectors - first + extra);
    PutFileBytes(fixed, bytes);
    std::string refusal;
    // Opened anew in each round and closed at its end, so that the file is free when the next
    // round rewrites it.
    std::unique_ptr<FatDrive> drive = OpenImageDrive(fixed.string(), std::nullopt, &refusal);
    if (extra == 0) {
      EXPECT_TRUE(drive) << refusal;
    } else {
      EXPECT_FALSE(drive);
      EXPECT_NE(refusal.find("is a fixed VHD that holds an MBR whose primary partition 1 runs past "
                             "the end of the disk (sectors 2048 to " + std::to_string(sectors) +
                             ", on a disk of " + std::to_string(sectors) + " sectors)"),
                std::string::npos)
          << refusal;
    }
  }
  const fs::path dynamic = scene.At("dynamic.vhd");
  ASSERT_EQ(ConvertImage(scene.disk.Path(), dynamic, {"-O", "vpc"}), "");
  std::string bytes = FileBytes(dynamic);
  // Zeroes the copy of the footer at the start of the file and leaves the one at the end.
  std::memset(bytes.data(), 0, 512);
  PutFileBytes(dynamic, bytes);
  EXPECT_NE(Refusal(dynamic).find("is a VHD footer without its header"), std::string::npos);
}

// While a task holds an image, nothing else gets it: neither a second task nor QEMU.
TEST(ImageOutside, AnOpenImageIsLockedForTheTask) {
  const Scene scene;
  ASSERT_EQ(ConvertImage(scene.disk.Path(), scene.At("disk.qcow2"), {"-O", "qcow2"}), "");
  for (const fs::path& image : {scene.disk.Path(), scene.At("disk.qcow2")}) {
    SCOPED_TRACE(image.filename().string());
    std::string refusal;
    std::unique_ptr<FatDrive> drive = OpenImageDrive(image.string(), std::nullopt, &refusal);
    ASSERT_TRUE(drive) << refusal;
    // The second open comes from this same process, so the hold must work between two drives of
    // one task, too.
    EXPECT_NE(Refusal(image).find("is locked by"), std::string::npos);
    const CommandResult qemu =
        Command({"qemu-io", "--read-only", "-c", "read 0 512", image.string()});
    EXPECT_NE(qemu.status, 0) << "qemu-img opened the image meanwhile";
    // The output must speak of the lock, as the command could fail for other reasons too.
    EXPECT_NE(qemu.out.find("lock"), std::string::npos) << qemu.out;
  }
}

// The loop device knows the file it reads, whatever name it was attached by.
TEST(ImageOutside, AnImageOnALoopDeviceIsRefusedByAnyOfItsNames) {
  if (geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
  const Scene scene;
  const fs::path link = scene.At("link.img");
  // A hard link is a second name of the same file, so the two paths differ while the file is one.
  fs::create_hard_link(scene.disk.Path(), link);
  const CommandResult attached = Command({"losetup", "--find", "--show", link.string()});
  if (attached.status != 0) GTEST_SKIP() << "no loop device here: " << attached.out;
  const std::string loop = attached.out.substr(0, attached.out.find('\n'));
  const std::string said = Refusal(scene.disk.Path());
  Command({"losetup", "--detach", loop});
  EXPECT_NE(said.find("is attached to " + loop), std::string::npos) << said;
}

// A qemu-nbd on a socket of the scene, serving what it is given, ended with the scene.
class Server {
 public:
  // Starts the server without --fork, so that pid_ is the server's own process number, and returns
  // when its socket appears.
  Server(const fs::path& socket, std::vector<std::string> arguments) : socket_(socket) {
    arguments.insert(arguments.begin(), {"qemu-nbd", "--socket=" + socket.string()});
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      // Reached only if execvp fails. _exit leaves out the destructors and exit handlers, which
      // belong to the parent.
      _exit(127);
    }
    // Waits 200 times 10 ms, about 2 seconds, at the most; if no socket has appeared by then, the
    // test goes on and finds nothing to connect to.
    for (int tries = 0; tries < 200 && !fs::exists(socket); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Server() {
    kill(pid_, SIGTERM);
    // Reaps the server, so that it has let go of its files before the scene, declared first in a
    // test and so destroyed last, goes.
    waitpid(pid_, nullptr, 0);
  }
  std::string Uri() const { return "nbd+unix:///?socket=" + socket_.string(); }

 private:
  fs::path socket_;
  pid_t pid_;
};

TEST(ImageOutside, AReadOnlyNbdExportIsRefused) {
  const Scene scene;
  const Server server(scene.At("served"), {"--read-only", "--format=raw", scene.disk.Setting()});
  std::string refusal;
  EXPECT_FALSE(OpenImageDrive(server.Uri(), std::nullopt, &refusal));
  EXPECT_NE(refusal.find("is served read-only"), std::string::npos) << refusal;
}

// The errors of a disk reach the FAT layer as the disk gave them: a full disk is ENOSPC, not
// an I/O error, and a sync that fails fails.
TEST(ImageOutside, ADisksErrorsArePassedOnAsTheyAre) {
  const Scene scene;
  // QEMU's blkdebug driver sits over the image file and fails writes with errno 28, which is
  // ENOSPC on Linux; reads go through.
  const std::string image_name =
      "json:{\"driver\":\"raw\",\"file\":{\"driver\":\"blkdebug\",\"inject-error\":"
      "[{\"event\":\"pwritev\",\"errno\":28}],\"image\":{\"driver\":\"file\",\"filename\":\"" +
      scene.disk.Setting() + "\"}}}";
  {
    const Server server(scene.At("full"), {image_name});
    std::string refusal;
    std::unique_ptr<NbdBlocks> disk = NbdBlocks::ConnectUri(server.Uri(), &refusal);
    ASSERT_TRUE(disk) << refusal;
    char sector[512] = {};
    // The read succeeds, which shows that the connection works and that the error after it comes
    // from the write.
    EXPECT_EQ(disk->Read(0, 1, sector), 0);
    EXPECT_EQ(disk->Write(0, 1, sector), ENOSPC);
  }
  // /dev/full: every write finds the disk full, and the device cannot be synced.
  const int fd = open("/dev/full", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileBlocks full(fd, 8);
  char sector[512];
  // /dev/full gives zeros to a reader; the read also fills the buffer that the write then uses.
  EXPECT_EQ(full.Read(0, 1, sector), 0);
  EXPECT_EQ(full.Write(0, 1, sector), ENOSPC);
  EXPECT_EQ(full.Flush(), EINVAL);
}

// A disk in memory whose first sector is an MBR with the entries given.
class TableDisk : public BlockDevice {
 public:
  struct Entry {
    uint8_t status, type;
    uint32_t first, sectors;
  };
  TableDisk(uint64_t sectors, const std::vector<Entry>& entries) {
    sectors_ = sectors;
    for (size_t n = 0; n < entries.size(); ++n) {
      // Entries are 16 bytes each from offset 446 on, so there is room for four before the
      // signature at 510.
      uint8_t* e = first_ + 446 + 16 * n;
      e[0] = entries[n].status;
      e[4] = entries[n].type;
      for (int i = 0; i < 4; ++i) {
        // Both numbers are little-endian: 300 is 12Ch, stored as 2C 01 00 00. The fields not set
        // here stay zero.
        e[8 + i] = static_cast<uint8_t>(entries[n].first >> (8 * i));
        e[12 + i] = static_cast<uint8_t>(entries[n].sectors >> (8 * i));
      }
    }
    first_[510] = 0x55;
    first_[511] = 0xAA;
  }
  int Read(uint64_t sector, uint32_t count, void* bytes) override {
    if (!Within(sector, count)) return EINVAL;
    // Sectors past the first read as zeros, so the table is all the disk holds. The count is
    // widened before the product, which could otherwise overflow 32 bits.
    std::memset(bytes, 0, size_t{count} * BLOCK_SECTOR);
    if (sector == 0) std::memcpy(bytes, first_, BLOCK_SECTOR);
    return 0;
  }
  // Looking for the volume must not write, so a write fails as on a read-only disk.
  int Write(uint64_t, uint32_t, const void*) override { return EROFS; }
  int Flush() override { return 0; }

 private:
  uint8_t first_[BLOCK_SECTOR] = {};
};

TEST(ImagePartitions, DriveCIsTheActiveFatPartitionElseTheFirstFatOne) {
  using E = TableDisk::Entry;
  const struct {
    const char* what;
    std::vector<E> entries;
    std::optional<unsigned> partition;
    uint64_t first;     // where the volume found starts
    const char* said;   // or why there is none
  } cases[] = {
      {"the active one, though not the first",
       {{0, 0x06, 100, 100}, {0x80, 0x0C, 300, 100}}, {}, 300, ""},
      {"the first FAT one, none active",
       {{0, 0x83, 100, 100}, {0, 0x0E, 300, 100}, {0, 0x06, 500, 100}}, {}, 300, ""},
      {"an active one that is no FAT passed over",
       {{0x80, 0x83, 100, 100}, {0, 0x0B, 300, 100}}, {}, 300, ""},
      {"the one named, whatever it is", {{0x80, 0x06, 100, 100}, {0, 0x83, 300, 100}}, 2, 300, ""},
      {"a partition to the last sector", {{0x80, 0x06, 100, 900}}, {}, 100, ""},
      {"a partition past the last sector", {{0x80, 0x06, 100, 901}}, {}, 0,
       "an MBR whose primary partition 1 runs past the end of the disk (sectors 100 to 1000, on "
       "a disk of 1000 sectors)"},
      {"a partition over the table", {{0, 0x06, 0, 100}}, {}, 0,
       "an MBR whose primary partition 1 starts at sector 0, on the partition table itself"},
      {"no FAT partition", {{0x80, 0x83, 100, 100}, {0, 0x07, 300, 100}}, {}, 0,
       "an MBR partition table with no FAT partition (types 83h 07h)"},
      // A file written into partition 1 would land in partition 2's bytes.
      {"partitions that overlap", {{0x80, 0x06, 100, 400}, {0, 0x0B, 450, 100}}, {}, 0,
       "an MBR whose primary partitions 1 and 2 overlap (sectors 100 to 499, and sectors 450 to 549)"},
      {"a partition inside another, named", {{0, 0x83, 100, 800}, {0, 0x06, 300, 10}}, 2, 0,
       "an MBR whose primary partitions 1 and 2 overlap (sectors 100 to 899, and sectors 300 to 309)"},
      {"partitions that only touch", {{0x80, 0x06, 100, 400}, {0, 0x0B, 500, 100}}, {}, 100, ""},
      {"an active FAT partition of no sectors", {{0, 0x06, 100, 400}, {0x80, 0x06, 600, 0}}, {}, 0,
       "an MBR whose primary partition 2 is empty: its entry gives it no sectors"},
      {"a FAT partition of no sectors, named", {{0, 0x06, 100, 0}}, 1, 0,
       "an MBR whose primary partition 1 is empty: its entry gives it no sectors"},
      {"a pure GPT disk", {{0, 0xEE, 1, 999}}, {}, 0,
       "a GPT partition table, whose partitions are not read: drive C: is an MBR's primary FAT "
       "partition, or a bare FAT volume"},
      {"a GPT's guard, named", {{0, 0xEE, 1, 999}}, 1, 0,
       "a GPT partition table, whose partitions are not read: drive C: is an MBR's primary FAT "
       "partition, or a bare FAT volume"},
      {"a hybrid MBR's FAT partition, over the guard's claim",
       {{0, 0xEE, 1, 999}, {0x80, 0x0C, 300, 100}}, {}, 300, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableDisk disk(1000, c.entries);
    VolumePlace place;
    const std::string why = FindVolume(disk, c.partition, &place);
    EXPECT_EQ(why, c.said);
    if (why.empty()) {
      EXPECT_EQ(place.first_sector, c.first);
    }
  }
}

}  // namespace

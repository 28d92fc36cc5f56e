// The qemu-storage-daemon a run starts for an image in a format of QEMU's: what QEMU finds an
// image refers to is refused as the header check refuses it, a daemon that refuses the image or
// cannot be found gives its reason, and in each case no file changes and no daemon is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/image/fat_drive.h"
#include "host/image/open_image.h"
#include "host/image/storage_daemon.h"
#include "tests/image_disk.h"
#include "tests/image_switch.h"
#include "tests/own_process.h"

namespace fs = std::filesystem;

namespace {

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HaveDaemon() { return std::system("command -v qemu-storage-daemon >/dev/null") == 0; }

// A FAT16 disk as qcow2, and beside it a file of the user's that no image may reach.
struct Scene {
  Scene() : disk(ImageKind::DISK_FAT16), bystander(disk.Folder() / "bystander.raw") {
    std::ofstream(bystander, std::ios::binary) << std::string(1 << 20, 'u');
  }
  fs::path At(const std::string& name) const { return disk.Folder() / name; }
  TempImage disk;
  fs::path bystander;
};

}  // namespace

// The daemon's own finding, without the header check before it: the image refers to the
// bystander, and is refused naming it; neither file changes.
TEST(StorageDaemon, FindsWhatAnImageBringsIn) {
  if (!HaveDaemon()) GTEST_SKIP() << "no qemu-storage-daemon here";
  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* said;
  } cases[] = {
      {"a qcow2 over a backing file", {"-b", "BYSTANDER", "-F", "raw"}, "(its backing file)"},
      {"a qcow2 whose data lies in an external data file",
       {"-o", "data_file=BYSTANDER,data_file_raw=on"},
       "(its external data file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Scene scene;
    const fs::path image = scene.At("disk.qcow2");
    std::vector<std::string> argv = {"qemu-img", "create", "-q", "-f", "qcow2"};
    for (std::string option : c.options) {
      if (const size_t at = option.find("BYSTANDER"); at != std::string::npos) {
        option.replace(at, 9, scene.bystander.string());
      }
      argv.push_back(option);
    }
    argv.insert(argv.end(), {image.string(), "32M"});
    ASSERT_EQ(Command(argv).status, 0);
    const std::string bystander = FileBytes(scene.bystander), before = FileBytes(image);
    const int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      std::string why;
      std::unique_ptr<StorageDaemon> daemon = StorageDaemon::Start(fd, "qcow2", &why);
      ASSERT_TRUE(daemon) << why;
      why = daemon->References();
      EXPECT_NE(why.find("refers to another file, \"" + scene.bystander.string() + "\" " + c.said),
                std::string::npos)
          << why;
    }
    close(fd);
    EXPECT_EQ(Children().size(), 0u);
    EXPECT_TRUE(FileBytes(scene.bystander) == bystander) << "the bystander changed";
    EXPECT_TRUE(FileBytes(image) == before) << "the image changed";
  }
}

// A daemon that cannot open the image, one that ends at once, one that refuses to make it
// writable, and none at all: each refusal gives QEMU's own reason, the image is as it was, and
// no process is left.
TEST(StorageDaemon, ADaemonThatCannotServeGivesItsReason) {
  if (!HaveDaemon()) GTEST_SKIP() << "no qemu-storage-daemon here";
  const Scene scene;
  const fs::path image = scene.At("disk.qcow2");
  ASSERT_EQ(ConvertImage(scene.disk.Path(), image, {"-O", "qcow2"}), "");
  const fs::path tools = scene.At("tools");
  fs::create_directory(tools);
  const fs::path fake = tools / "qemu-storage-daemon";
  std::ofstream(fake) << "#!/bin/sh\necho 'qemu-storage-daemon: no room for a monitor' >&2\n"
                         "exit 1\n";
  fs::permissions(fake, fs::perms::owner_all);
  // QEMU names in its message what the image holds, a feature's name for one.
  const fs::path quoting = scene.At("quoting");
  fs::create_directory(quoting);
  std::ofstream(quoting / "qemu-storage-daemon")
      << "#!/bin/sh\nprintf 'qemu-storage-daemon: Unsupported feature: "
         "\\033]0;owned\\007\\303\\251\\n' >&2\nexit 1\n";
  fs::permissions(quoting / "qemu-storage-daemon", fs::perms::owner_all);
  // One that speaks QMP in a few lines: an event before every reply, its own node alone, and
  // the reopen refused, as for a lock another program holds; the export, were it asked for,
  // refused for another reason.
  const fs::path refusing = scene.At("refusing");
  fs::create_directory(refusing);
  std::ofstream(refusing / "qemu-storage-daemon")
      << "#!/bin/sh\n"
         "reply() { printf '%s\\n%s\\n' '{\"event\":\"JOB_STATUS_CHANGE\",\"data\":{},"
         "\"timestamp\":{\"seconds\":1,\"microseconds\":0}}' \"$1\" >&3; }\n"
         "printf '%s\\n' '{\"QMP\":{\"version\":{},\"capabilities\":[]}}' >&3\n"
         "read -r line <&3; reply '{\"return\":{}}'\n"
         "read -r line <&3; reply '{\"return\":[{\"node-name\":\"d\",\"image\":"
         "{\"filename\":\"/dev/fd/5\",\"format\":\"qcow2\"}},{\"node-name\":\"f\","
         "\"file\":\"/dev/fd/5\"}]}'\n"
         "read -r line <&3; reply '{\"error\":{\"class\":\"GenericError\",\"desc\":"
         "\"Failed to get shared write lock\"}}'\n"
         "read -r line <&3; reply '{\"error\":{\"class\":\"GenericError\",\"desc\":"
         "\"node d is read-only\"}}'\n"
         "read -r line <&3\n";
  fs::permissions(refusing / "qemu-storage-daemon", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  const struct {
    const char* what;
    std::optional<std::string> path;  // for the run, when not as it is
    void (*damage)(std::string& bytes);
    const char* said;
  } cases[] = {
      {"a cluster size QEMU refuses", std::nullopt,
       [](std::string& bytes) { bytes[23] = 40; },  // cluster_bits, big-endian at 20
       "is a qcow2 image that QEMU cannot open: "},
      {"a daemon that ends at once", tools.string() + ":" + path, nullptr,
       "is a qcow2 image that QEMU cannot open: no room for a monitor"},
      {"a message quoting the image's bytes", quoting.string() + ":" + path, nullptr,
       "is a qcow2 image that QEMU cannot open: Unsupported feature: ?]0;owned???"},
      {"events before the replies, and the reopen refused", refusing.string() + ":" + path,
       nullptr, "is a qcow2 image that QEMU cannot serve: Failed to get shared write lock"},
      {"no daemon at all", tools.string() + "/none", nullptr,
       "is a qcow2 image that needs qemu-storage-daemon to be examined and served: install "
       "qemu-system-common"},
  };
  const std::string good = FileBytes(image);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    if (c.damage) c.damage(bytes);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
    std::string refusal;
    {
      PathSetting setting(c.path.value_or(path));
      std::unique_ptr<FatDrive> drive = OpenImageDrive(image.string(), std::nullopt, &refusal);
      EXPECT_FALSE(drive);
    }
    EXPECT_NE(refusal.find(c.said), std::string::npos) << refusal;
    EXPECT_EQ(Children().size(), 0u);
    EXPECT_TRUE(FileBytes(image) == bytes) << "the image changed";
  }
}

// A qcow2 with lazy refcounts, and clusters of a sector so that the new file's take new ones:
// QEMU marks it dirty at the first write that allocates, and clears the mark only when it
// closes the image as it ends, the refcounts written back. After a switch the mark set
// meanwhile is clear, and qemu-img check finds the image clean.
TEST(StorageDaemon, ASwitchedLazyRefcountsQcow2IsLeftClean) {
  if (!HaveDaemon()) GTEST_SKIP() << "no qemu-storage-daemon here";
  Scene scene;
  const std::string old_boot = "[Options]\r\nBootWin=1\r\n", new_boot = "[Options]\r\nBootWin=0\r\n";
  scene.disk.Put("msdos.sys", old_boot, 0x27);
  const fs::path image = scene.At("disk.qcow2");
  ASSERT_EQ(ConvertImage(scene.disk.Path(), image,
                         {"-O", "qcow2", "-o", "compat=1.1,lazy_refcounts=on,cluster_size=512"}),
            "");
  // The header's incompatible features, big-endian at 72: bit 0 is the dirty mark.
  const auto dirty = [&image] {
    const std::string bytes = FileBytes(image);
    return bytes.size() > 79 && (static_cast<uint8_t>(bytes[79]) & 1) != 0;
  };
  {
    std::string refusal;
    std::unique_ptr<FatDrive> drive = OpenImageDrive(image.string(), std::nullopt, &refusal);
    ASSERT_TRUE(drive) << refusal;
    ASSERT_EQ(SwitchThroughDrive(*drive, "MSDOS.SYS", new_boot), 0);
    EXPECT_TRUE(dirty()) << "the switch allocated nothing: the mark was never set";
  }
  EXPECT_EQ(Children().size(), 0u);
  EXPECT_FALSE(dirty());
  const CommandResult check = Command({"qemu-img", "check", "-f", "qcow2", image.string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

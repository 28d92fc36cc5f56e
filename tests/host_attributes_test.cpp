#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "host/dos.h"
#include "host/dos_files/dos_files.h"
#include "host/posix/complaint.h"
#include "tests/drive.h"
#include "tests/drive_c.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory as drive C:, with MSDOS.SYS in it, and the DOS file services on it.
class HostAttributes : public testing::Test {
 protected:
  HostAttributes() { drive_.Put("MSDOS.SYS", "[Options]\r\n"); }

  // An attribute that is present but empty gives an empty string, not nullopt. The stored value
  // has no terminating zero, so the string is built from the returned size.
  std::optional<std::string> Dosattrib() const {
    char text[64];
    const ssize_t size = getxattr(file_.c_str(), "user.DOSATTRIB", text, sizeof text);
    if (size < 0) return std::nullopt;
    return std::string(text, size);
  }
  // As any user: a user attribute of a read-only file can be set only while its owner may write.
  void SetDosattrib(const char* text) const {
    // The mode is remembered and put back because the write bits are themselves an input to the
    // attributes under test.
    const mode_t mode = Mode();
    chmod(file_.c_str(), mode | S_IWUSR);
    ASSERT_EQ(setxattr(file_.c_str(), "user.DOSATTRIB", text, strlen(text), 0), 0);
    chmod(file_.c_str(), mode);
  }
  mode_t Mode() const {
    struct stat status;
    stat(file_.c_str(), &status);
    return status.st_mode & 0777;
  }
  uint8_t Attributes() {
    FoundFile found;
    // The mask 0x3F admits hidden, system and directory entries, which a search with mask 0 would
    // pass over.
    EXPECT_EQ(files_.FindFirst("c:\\msdos.sys", 0x3F, &found), 0);
    return found.attributes;
  }

  // The order of these members matters: root_ needs the drive's path, c_ needs root_ and files_
  // refers to *c_, and members are built in the order they are declared.
  TempDrive drive_;
  const fs::path root_ = drive_.Path();
  const fs::path file_ = root_ / "MSDOS.SYS";
  const std::unique_ptr<DirectoryDrive> c_ = DirectoryDriveAt(root_);
  DosFiles files_{*c_};
};

TEST_F(HostAttributes, AttributesRoundTripThroughXattrAndWriteBits) {
  ASSERT_EQ(files_.SetAttributes("c:\\msdos.sys", 0x27), 0);
  EXPECT_EQ(Dosattrib(), "0x27");
  EXPECT_EQ(Mode() & 0222, 0u);
  EXPECT_EQ(Attributes(), 0x27);

  ASSERT_EQ(files_.SetAttributes("c:\\msdos.sys", ATTR_ARCHIVE), 0);
  EXPECT_EQ(Dosattrib(), "0x20");
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With 022 the
  // next check expects write bits 0200, with 002 it expects 0220.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(Mode() & 0222, 0200u | (0222 & ~mask));
  EXPECT_EQ(Attributes(), ATTR_ARCHIVE);

  ASSERT_EQ(files_.SetAttributes("c:\\msdos.sys", 0), 0);
  // With no attribute left to record, the extended attribute is removed rather than written as
  // "0x00".
  EXPECT_EQ(Dosattrib(), std::nullopt);
  EXPECT_EQ(Attributes(), 0);
}

TEST_F(HostAttributes, AttributesReadFromXattrTextAndWriteBits) {
  // The text and the write bits add up: "0X02" with mode 0444 gives hidden plus read-only, 0x03.
  // Text behind the number is ignored, and text without a number counts as none. From 0x3F the
  // volume label and directory bits, 0x18, are dropped, which leaves 0x27.
  const struct {
    const char* dosattrib;  // null: none
    mode_t mode;
    uint8_t attributes;
  } files[] = {
      {nullptr, 0644, 0x00},     {nullptr, 0444, ATTR_READ_ONLY},
      {nullptr, 0600, 0x00},     {"0x27", 0644, 0x27},
      {"0x06", 0644, 0x06},      {"0X02", 0444, 0x03},
      {"0x20 more", 0644, 0x20}, {"0x3F", 0644, 0x27},
      {"garbage", 0644, 0x00},   {"", 0644, 0x00},
  };
  for (const auto& file : files) {
    chmod(file_.c_str(), 0644);  // only root sets an attribute on a file it cannot write
    removexattr(file_.c_str(), "user.DOSATTRIB");
    if (file.dosattrib) SetDosattrib(file.dosattrib);
    chmod(file_.c_str(), file.mode);
    EXPECT_EQ(Attributes(), file.attributes) << (file.dosattrib ? file.dosattrib : "none");
  }
}

// Wine keeps hidden and system as one hex digit and counts every file as archive; read-only is
// the write bits. A directory in that form gets no archive bit.
TEST_F(HostAttributes, WinesFormReadsAsWineShowsIt) {
  fs::create_directory(root_ / "DIR");
  ASSERT_EQ(setxattr((root_ / "DIR").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  FoundFile found;
  ASSERT_EQ(files_.FindFirst("c:\\dir", 0x3F, &found), 0);
  EXPECT_EQ(found.attributes, ATTR_DIRECTORY | ATTR_HIDDEN);
  // One digit made of the hidden and system bits gains archive: "0x6" reads as 0x26, and as 0x27
  // once the write bits are off. The two digits of "0x06" are taken as they stand, and so is
  // "0x1", which is no combination of hidden and system.
  const struct {
    const char* dosattrib;
    mode_t mode;
    uint8_t attributes;
  } files[] = {
      {"0x6", 0444, 0x27}, {"0x6", 0644, 0x26}, {"0x2", 0644, 0x22},
      {"0x4", 0444, 0x25}, {"0x06", 0644, 0x06}, {"0x1", 0644, 0x01},
  };
  for (const auto& file : files) {
    SetDosattrib(file.dosattrib);
    chmod(file_.c_str(), file.mode);
    EXPECT_EQ(Attributes(), file.attributes) << file.dosattrib;
  }
  ASSERT_EQ(files_.SetAttributes("c:\\msdos.sys", 0x06), 0);
  EXPECT_EQ(Dosattrib(), "0x06") << "two digits: the host's own form, archive clear";
  EXPECT_EQ(Attributes(), 0x06);
}

TEST_F(HostAttributes, AReadOnlyFileCannotBeCreatedOverNorDeletedEvenByRoot) {
  // Either source of read-only must be enough alone: first the text 0x21 on a file with mode 0644,
  // then mode 0444 without any text. Removing the attribute at the end of the first round keeps
  // the second from resting on it.
  for (bool by_xattr : {true, false}) {
    if (by_xattr) SetDosattrib("0x21");
    chmod(file_.c_str(), by_xattr ? 0644 : 0444);
    uint16_t handle;
    EXPECT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), DOS_ACCESS_DENIED);
    EXPECT_EQ(files_.Delete("c:\\msdos.sys"), DOS_ACCESS_DENIED);
    EXPECT_EQ(fs::file_size(file_), 11u);
    removexattr(file_.c_str(), "user.DOSATTRIB");
  }
}

TEST_F(HostAttributes, CreatingOverAFileGivesItTheAttributesGivenOnceClosed) {
  SetDosattrib("0x26");
  chmod(file_.c_str(), 0664);
  uint16_t handle;
  ASSERT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), 0);
  EXPECT_EQ(Dosattrib(), "0x26") << "until it is closed the old file stands";
  ASSERT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(Dosattrib(), std::nullopt);
  EXPECT_EQ(fs::file_size(file_), 0u);
  EXPECT_EQ(Mode(), 0664u) << "the old file's permission bits";
  ASSERT_EQ(files_.Create("c:\\new.sys", 0, &handle), 0);
  // A null buffer of size 0 asks only for the value's length, so -1 here means that the attribute
  // does not exist.
  EXPECT_EQ(getxattr((root_ / "new.sys").c_str(), "user.DOSATTRIB", nullptr, 0), -1);
  ASSERT_EQ(files_.Create("c:\\msdos.w40", 0x21, &handle), 0);
  uint16_t done;
  EXPECT_EQ(files_.Write(handle, "ok", 2, &done), 0);  // the new handle writes all the same
  EXPECT_EQ(done, 2);
  FoundFile found;
  // Mask 0 still finds this file, since read-only and archive do not hide an entry from a search
  // as hidden and system do.
  ASSERT_EQ(files_.FindFirst("c:\\msdos.w40", 0, &found), 0);
  EXPECT_EQ(found.attributes, 0x21);
}

// Setgid and sticky bits stay through the rewrite's steps: attributes off, created over,
// written, closed, attributes back.
TEST_F(HostAttributes, SpecialPermissionBitsOutliveTheRewrite) {
  for (const mode_t special : {01000, 02000, 03000}) {
    SCOPED_TRACE(special);
    ASSERT_EQ(chmod(file_.c_str(), special | 0444), 0);
    struct stat status;
    ASSERT_EQ(stat(file_.c_str(), &status), 0);
    // chmod may succeed and yet drop the setgid bit, for a user outside the file's group, so the
    // mode is read back instead of relying on the return value.
    if ((status.st_mode & 07000) != special) GTEST_SKIP() << "this user cannot set those bits";
    ASSERT_EQ(files_.SetAttributes("c:\\msdos.sys", ATTR_ARCHIVE), 0);
    uint16_t handle, done;
    ASSERT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), 0);
    EXPECT_EQ(files_.Write(handle, "[Options]\r\n", 11, &done), 0);
    ASSERT_EQ(files_.Close(handle), 0);
    ASSERT_EQ(files_.SetAttributes("c:\\msdos.sys", 0x27), 0);
    ASSERT_EQ(stat(file_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, special | 0444);
  }
}

// A create over the boot file refused for want of a descriptor, once its attributes were changed
// for it: the old attributes go back to the file the create found, and to no other that another
// program put under its name before the create or while it ran, which keeps its own.
TEST_F(HostAttributes, AttributesGoBackOnlyToTheFileTheyWereTakenFrom) {
  const struct {
    const char* what;
    bool before, during;  // when another file is put under the name
  } swaps[] = {{"not swapped", false, false},
               {"swapped before the create", true, false},
               {"swapped while it runs", false, true}};
  for (const auto& swap : swaps) {
    SCOPED_TRACE(swap.what);
    fs::remove(file_);
    drive_.Put("MSDOS.SYS", "boot", 0x27);
    drive_.Put("OTHER", "other", ATTR_HIDDEN);
    ASSERT_EQ(files_.SetAttributes("c:\\msdos.sys", ATTR_ARCHIVE), 0);
    const auto put_other = [&] { fs::rename(root_ / "OTHER", file_); };
    if (swap.before) put_other();
    // No descriptor is left, so the staging file cannot be made; the refusal's notice comes
    // before the attributes go back, and gives the descriptors back.
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t open_files = limit.rlim_cur;
    const int lowest_free = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    const auto give_back = [&] {
      limit.rlim_cur = open_files;
      setrlimit(RLIMIT_NOFILE, &limit);
    };
    WhenNoticed([&](const std::string&) {
      give_back();
      if (swap.during) put_other();
    });
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    uint16_t handle;
    EXPECT_EQ(files_.Create("c:\\msdos.sys", 0, &handle), DOS_NO_HANDLE_LEFT);
    give_back();
    WhenNoticed(nullptr);
    if (!swap.before && !swap.during) {
      EXPECT_EQ(drive_.Get("MSDOS.SYS"), "boot");
      EXPECT_EQ(drive_.Attributes("MSDOS.SYS"), 0x27) << "put back";
    } else {
      EXPECT_EQ(drive_.Get("MSDOS.SYS"), "other");
      EXPECT_EQ(drive_.Attributes("MSDOS.SYS"), ATTR_HIDDEN) << "its own kept";
    }
  }
}

TEST_F(HostAttributes, RefusedChanges) {
  fs::create_directory(root_ / "dir");
  uint16_t handle;
  EXPECT_EQ(files_.SetAttributes("c:\\msdos.sys", ATTR_DIRECTORY), DOS_ACCESS_DENIED);
  EXPECT_EQ(files_.SetAttributes("c:\\msdos.sys", ATTR_VOLUME_LABEL), DOS_ACCESS_DENIED);
  EXPECT_EQ(files_.Create("c:\\label", ATTR_VOLUME_LABEL, &handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(files_.SetAttributes("c:\\missing", 0), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(files_.SetAttributes("c:\\nodir\\msdos.sys", 0), DOS_PATH_NOT_FOUND);
  EXPECT_EQ(files_.Delete("c:\\missing"), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(files_.Delete("c:\\nodir\\missing"), DOS_PATH_NOT_FOUND);
  EXPECT_EQ(files_.Delete("c:\\dir"), DOS_ACCESS_DENIED);
  EXPECT_EQ(files_.Create("c:\\dir", 0, &handle), DOS_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(root_ / "dir"));
  // The refused SetAttributes calls above must have left no trace on the file.
  EXPECT_EQ(Attributes(), 0);
}

}  // namespace

#include "host/linux/open_drive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/image/open_image.h"
#include "host/directory/directory_drive.h"
#include "host/json_text.h"

namespace {

// What to do about an image file refused with no write permission: the program writes no
// read-only file, but its owner may lift that.
std::string ReadOnlyAdvice(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 0222)) {
    return "";
  }
  return ": make it writable (chmod u+w " + path + "), then run again";
}

// A disk image is locked as it is opened; it holds no staging files to clear.
OpenedDrive OpenImage(const Settings& settings, const std::function<std::string()>& ready,
                      bool read_only = false) {
  std::string refusal;
  std::unique_ptr<FatDrive> image = OpenImageDrive(settings.drive_c.string(), settings.partition,
                                                   &refusal, settings.format, read_only);
  if (!image) {
    const std::string path = settings.drive_c.string();
    return {nullptr, "drive C: " + JsonQuoted(path) + " " + refusal + ReadOnlyAdvice(path)};
  }
  if (std::string refusal = ready(); !refusal.empty()) return {nullptr, std::move(refusal)};
  return {std::move(image), ""};
}

// The directory held for this task alone.
OpenedDrive HoldDirectory(const Settings& settings, std::unique_ptr<DirectoryDrive>* held) {
  const std::string drive = "drive C: " + JsonQuoted(settings.drive_c.string());
  std::unique_ptr<DirectoryDrive> directory;
  if (const int error = DirectoryDrive::Open(settings.drive_c, &directory)) {
    // Without openat2 no name could be kept from leading out of the drive.
    if (error == ENOSYS) {
      return {nullptr, drive + " cannot be held safely: this kernel lacks openat2 (Linux 5.6)"};
    }
    std::string why = drive + " cannot be opened: " + std::strerror(error);
    if (error == EACCES || error == EPERM) why += ": run as a user who may read and write it";
    return {nullptr, std::move(why)};
  }
  const int error = directory->Lock();
  // A second task is refused rather than kept waiting behind boxes nobody has answered yet.
  if (error == EWOULDBLOCK) {
    return {nullptr, drive + " is in use by another task: run again once it ends"};
  }
  if (error) return {nullptr, drive + " cannot be locked: " + std::strerror(error)};
  *held = std::move(directory);
  return {};
}

}  // namespace

OpenedDrive OpenDrive(const Settings& settings, const std::function<std::string()>& ready) {
  if (settings.drive_c_is_image) return OpenImage(settings, ready);
  std::unique_ptr<DirectoryDrive> directory;
  if (OpenedDrive refused = HoldDirectory(settings, &directory); !directory) return refused;
  if (std::string refusal = ready(); !refusal.empty()) return {nullptr, std::move(refusal)};
  directory->RemoveLeftStaging();
  return {std::move(directory), ""};
}

OpenedDrive OpenDriveToRead(const Settings& settings) {
  const auto nothing_to_add = [] { return std::string(); };
  if (settings.drive_c_is_image) return OpenImage(settings, nothing_to_add, true);
  std::unique_ptr<DirectoryDrive> directory;
  if (OpenedDrive refused = HoldDirectory(settings, &directory); !directory) return refused;
  return {std::move(directory), ""};
}

#include "host/linux/open_drive.h"

#include <cerrno>
#include <cstring>

#include "host/linux/directory_drive.h"
#include "host/linux/json_text.h"

OpenedDrive OpenDrive(const Settings& settings, const std::function<std::string()>& ready) {
  const std::string drive = "drive C: " + JsonQuoted(settings.drive_c.string());
  std::unique_ptr<DirectoryDrive> directory;
  if (const int error = DirectoryDrive::Open(settings.drive_c, &directory)) {
    // Without openat2 no name could be kept from leading out of the drive.
    if (error == ENOSYS) {
      return {nullptr, drive + " cannot be held safely: this kernel lacks openat2 (Linux 5.6)"};
    }
    return {nullptr, drive + " cannot be opened: " + std::strerror(error)};
  }
  const int error = directory->Lock();
  // A second task is refused rather than kept waiting behind boxes nobody has answered yet.
  if (error == EWOULDBLOCK) {
    return {nullptr, drive + " is in use by another task: run again once it ends"};
  }
  if (error) return {nullptr, drive + " cannot be locked: " + std::strerror(error)};
  if (ready) {
    if (std::string refusal = ready(); !refusal.empty()) return {nullptr, std::move(refusal)};
  }
  directory->RemoveLeftStaging();
  return {std::move(directory), ""};
}

#include "host/linux/handles.h"

#include <unistd.h>

#include <algorithm>

namespace {

constexpr uint16_t STANDARD_FDS = 3;  // input, output and error; AUX and PRN have none here

}  // namespace

HandleTable::~HandleTable() {
  for (uint16_t handle = FIRST_FILE_HANDLE; handle <= LAST_HANDLE; ++handle) {
    if (fds_[handle] >= 0) close(fds_[handle]);
  }
}

bool HandleTable::HasRoom() const {
  return std::find(fds_.begin() + FIRST_FILE_HANDLE, fds_.end(), -1) != fds_.end();
}

uint16_t HandleTable::Add(int fd) {
  const auto free = std::find(fds_.begin() + FIRST_FILE_HANDLE, fds_.end(), -1);
  if (free == fds_.end()) return 0;
  *free = fd;
  return static_cast<uint16_t>(free - fds_.begin());
}

int HandleTable::Fd(uint16_t handle) const {
  if (handle < STANDARD_FDS) return handle;
  return handle < fds_.size() ? fds_[handle] : -1;
}

int HandleTable::Remove(uint16_t handle) {
  if (handle < FIRST_FILE_HANDLE || handle >= fds_.size()) return -1;
  const int fd = fds_[handle];
  fds_[handle] = -1;
  return fd;
}

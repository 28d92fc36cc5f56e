/*
 * Keeps the task's open files in an array indexed by handle number, where a negative fd marks a
 * free slot that Add may fill and Remove empties again.
 */
#include "host/linux/handles.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint16_t STANDARD_FDS = 3;  // input, output and error; AUX and PRN have none here

bool IsFree(const OpenFile& file) { return file.fd < 0; }

}  // namespace

bool HandleTable::HasRoom() const {
  return std::any_of(files_.begin() + FIRST_FILE_HANDLE, files_.end(), IsFree);
}

uint16_t HandleTable::Add(OpenFile file) {
  const auto free = std::find_if(files_.begin() + FIRST_FILE_HANDLE, files_.end(), IsFree);
  // 0 can mean full because the search starts past the standard handles.
  if (free == files_.end()) return 0;
  *free = std::move(file);
  return static_cast<uint16_t>(free - files_.begin());
}

int HandleTable::Fd(uint16_t handle) const {
  // Handles 3 and 4 go on to slots that Add never fills, so they count as not open.
  if (handle < STANDARD_FDS) return handle;
  return handle < files_.size() ? files_[handle].fd : -1;
}

OpenFile* HandleTable::File(uint16_t handle) {
  if (handle < FIRST_FILE_HANDLE || handle >= files_.size() || IsFree(files_[handle])) {
    return nullptr;
  }
  return &files_[handle];
}

void HandleTable::Spoil(uint16_t handle) {
  if (handle >= FIRST_FILE_HANDLE && handle < files_.size()) files_[handle].spoiled = true;
}

OpenFile HandleTable::Remove(uint16_t handle) {
  if (handle < FIRST_FILE_HANDLE || handle >= files_.size()) return {};
  // The slot is free before the caller closes the file, so a second Remove of the handle yields no
  // descriptor to close twice.
  return std::exchange(files_[handle], {});
}

void HandleTable::AbandonAll() {
  for (uint16_t handle = FIRST_FILE_HANDLE; handle <= LAST_HANDLE; ++handle) {
    if (!IsFree(files_[handle])) AbandonFile(files_[handle]);
  }
}

/*
 * An open file sits in the slot whose index is its handle and a null slot is a free handle, so the
 * slots below FIRST_FILE_HANDLE stay null for good.
 */
#include "host/dos_files/handles.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint16_t STANDARD_FDS = 3;  // input, output and error; AUX and PRN have none here

}  // namespace

bool HandleTable::HasRoom() const {
  return std::any_of(files_.begin() + FIRST_FILE_HANDLE, files_.end(),
                     [](const auto& file) { return !file; });
}

uint16_t HandleTable::Add(std::unique_ptr<DriveFile> file) {
  const auto free = std::find_if(files_.begin() + FIRST_FILE_HANDLE, files_.end(),
                                 [](const auto& open) { return !open; });
  if (free == files_.end()) return 0;
  *free = std::move(file);
  return static_cast<uint16_t>(free - files_.begin());
}

int HandleTable::StandardFd(uint16_t handle) { return handle < STANDARD_FDS ? handle : -1; }

std::unique_ptr<DriveFile> HandleTable::Remove(uint16_t handle) {
  if (handle < FIRST_FILE_HANDLE || handle >= files_.size()) return nullptr;
  // The move leaves the slot null, which frees the number for a later Add.
  return std::move(files_[handle]);
}

void HandleTable::AbandonAll() {
  for (uint16_t handle = FIRST_FILE_HANDLE; handle <= LAST_HANDLE; ++handle) {
    // Abandon has to run while the file still exists; the reset then empties the slot, so a second
    // pass, as from the destructor, finds nothing.
    if (files_[handle]) files_[handle]->Abandon();
    files_[handle].reset();
  }
}

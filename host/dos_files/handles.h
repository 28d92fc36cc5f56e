// The DOS handles of the task and the open files behind them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "host/dos.h"
#include "host/drive/drive.h"

class HandleTable {
 public:
  // Handle numbers fit a byte, 0xFF meaning none, as in the DOS job file table.
  static constexpr uint16_t LAST_HANDLE = 254;

  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable() { AbandonAll(); }

  bool HasRoom() const;
  // The lowest free handle from FIRST_FILE_HANDLE on for the file, or 0 when full.
  uint16_t Add(std::unique_ptr<DriveFile> file);
  // The descriptor of a standard handle: 0 to 2 are the process's own; -1 for any other.
  static int StandardFd(uint16_t handle);
  // The open file of a file handle, or nullptr: the standard handles have none.
  DriveFile* File(uint16_t handle) {
    return handle >= FIRST_FILE_HANDLE && handle < files_.size() ? files_[handle].get() : nullptr;
  }
  // Takes a file handle out of the table: its file, or nullptr when it was not open.
  std::unique_ptr<DriveFile> Remove(uint16_t handle);
  // Ends what the task left open, as its end does: no replacement takes its file's place.
  void AbandonAll();

 private:
  std::array<std::unique_ptr<DriveFile>, LAST_HANDLE + 1> files_;
};

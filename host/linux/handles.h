// The DOS handles of the task and the Linux file descriptors behind them.
#pragma once
#include <array>
#include <cstdint>

#include "host/dos.h"

class HandleTable {
 public:
  // Handle numbers fit a byte, 0xFF meaning none, as in the DOS job file table.
  static constexpr uint16_t LAST_HANDLE = 254;

  HandleTable() { fds_.fill(-1); }
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable();  // closes what the task left open

  bool HasRoom() const;
  // The lowest free handle from FIRST_FILE_HANDLE on for the descriptor, or 0 when full.
  uint16_t Add(int fd);
  // The descriptor of a handle: 0 to 2 are the process's own; -1 when not open.
  int Fd(uint16_t handle) const;
  // Takes a file handle out of the table: its descriptor, or -1 when it was not open.
  int Remove(uint16_t handle);

 private:
  std::array<int, LAST_HANDLE + 1> fds_;
};

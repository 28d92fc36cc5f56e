// The DOS handles of the task and the open files behind them.
#pragma once
#include <array>
#include <cstdint>

#include "host/dos.h"
#include "host/linux/open_file.h"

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
  uint16_t Add(OpenFile file);
  // The descriptor of a handle: 0 to 2 are the process's own; -1 when not open.
  int Fd(uint16_t handle) const;
  // The open file of a file handle, or nullptr: the standard handles have none.
  OpenFile* File(uint16_t handle);
  // Marks a file handle's file as not written whole.
  void Spoil(uint16_t handle);
  // Takes a file handle out of the table: its file, whose fd is -1 when it was not open.
  OpenFile Remove(uint16_t handle);
  // Closes what the task left open; no staging file takes its target's place.
  void AbandonAll();

 private:
  std::array<OpenFile, LAST_HANDLE + 1> files_;
};

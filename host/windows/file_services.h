// The DOS file services on the kernel32 calls that carry their meaning. A file created over
// another is written beside it and takes its place only when closed, flushed first.
#pragma once
#include <cstdint>

#include "host/host.h"

class FileServices {
 public:
  // Each returns 0 or a DOS error number, as the Host calls of the same name.
  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found);
  uint16_t SetAttributes(const char* path, uint16_t attributes);
  uint16_t OpenRead(const char* path, uint16_t* handle);
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle);
  uint16_t Delete(const char* path);
  uint16_t DeviceInfo(uint16_t handle, uint16_t* info);
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);
  uint16_t Close(uint16_t handle);

  // Closes what the task left open, as its end does: a file created over another and never
  // closed does not take the other's place.
  void AbandonAll();

  static constexpr unsigned PATH_SIZE = 260;  // MAX_PATH

 private:
  // DOS's default of 20 handles a task, the five standard ones included.
  static constexpr unsigned FILE_HANDLES = 15;

  struct OpenFile {
    void* handle = nullptr;  // the HANDLE; null when the slot is free
    bool writable = false;   // made by Create: flushed at its close
    bool staged = false;     // written beside target, which it replaces at its close
    char target[PATH_SIZE] = {};
    char staging[PATH_SIZE] = {};
  };

  OpenFile* FileOf(uint16_t handle);
  OpenFile* FreeSlot(uint16_t* handle);

  OpenFile files_[FILE_HANDLES];
};

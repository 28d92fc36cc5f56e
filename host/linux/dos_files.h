// The DOS file services on drive C: names through the drive, open files through handles. A file
// created over another replaces it only when closed, and what is written reaches the disk then.
#pragma once
#include <cstdint>
#include <filesystem>

#include "host/host.h"
#include "host/linux/drive.h"
#include "host/linux/handles.h"

class DosFiles {
 public:
  explicit DosFiles(std::filesystem::path drive_c) : drive_(std::move(drive_c)) {}

  // Each returns 0 or a DOS error number, as the Host calls of the same name.
  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) const;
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
  void AbandonAll() { handles_.AbandonAll(); }

 private:
  // Whether DOS may change the existing file: not a directory, not read-only.
  uint16_t Changeable(const Location& at) const;

  Drive drive_;
  HandleTable handles_;
};

// The DOS file services on drive C:: what each request means (DOS paths, names, error numbers,
// attributes, handles), above a drive that only stores. A file created over another replaces it
// only when closed, and what is written reaches the disk then.
#pragma once
#include <cstdint>
#include <string>

#include "host/drive/drive.h"
#include "host/host.h"
#include "host/dos_files/handles.h"

class DosFiles {
 public:
  explicit DosFiles(Drive& drive) : drive_(drive) {}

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
  void AbandonAll() { handles_.AbandonAll(); }

 private:
  // Where a DOS path leads.
  struct Place {
    uint16_t error = 0;      // a DOS error: no directory holds the name, or it cannot be read
    DirectoryId directory = ROOT_DIRECTORY;
    std::string name;        // the last part, in code page 437, as the program gave it
    bool exists = false;
    DriveEntry entry;        // the name's entry, when it exists
  };

  // How far Locate looks: to the directory only, at the last part's whole entry, or at enough
  // of it to open the file or give it attributes anew.
  enum class LookUp { DIRECTORY, ENTRY, TO_OPEN };
  // "c:\DIR\NAME", "C:\NAME", "\NAME" or "NAME" (C:'s current directory is its root).
  Place Locate(const char* path, LookUp look_up = LookUp::ENTRY);
  // Whether DOS may change the existing file: not a directory, not read-only, a file at all.
  static uint16_t Changeable(const Place& at);

  Drive& drive_;
  HandleTable handles_;
};

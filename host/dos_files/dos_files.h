// The DOS file services on drive C:: what each request means (DOS paths, names, error numbers,
// attributes, handles), above a drive that only stores. A file created over another replaces it
// only when closed, and what is written reaches the disk then.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/drive/drive.h"
#include "host/host.h"
#include "host/notice_texts.h"
#include "host/dos_files/dos_errors.h"
#include "host/dos_files/handles.h"
#include "host/posix/complaint.h"
#include "host/short_copy.h"

// The last request that failed: what the user is told when the task stops for it.
struct DosFailure {
  const char* step;        // STEP_CREATING, STEP_READING, ...
  std::string dos_path;    // the path as the program gave it, or as it opened the handle
  std::string drive_path;  // where that led on the drive, "/" between parts, as spelled there
  int error;               // the errno behind it, or EACCES for a refusal of DOS's own
  const char* why;         // DOS's own reason, when it refused by itself; else nullptr
  uint16_t dos;            // the DOS error number given, 0 for a short write
  bool told;               // a notice of the task's had said why by then
};

class DosFiles {
 public:
  explicit DosFiles(Drive& drive) : drive_(drive) {}

  // Each returns 0 or a DOS error number, as the Host calls of the same name.
  uint16_t FindFirst(const char* path, uint16_t mask, FoundFile* found) {
    return Noted(STEP_FINDING, path, FindFirstOn(path, mask, found));
  }
  uint16_t SetAttributes(const char* path, uint16_t attributes) {
    return Noted(STEP_SETTING_ATTRIBUTES, path, SetAttributesOn(path, attributes));
  }
  uint16_t OpenRead(const char* path, uint16_t* handle) {
    return Opened(path, handle, Noted(STEP_OPENING, path, OpenReadOn(path, handle)));
  }
  uint16_t Create(const char* path, uint16_t attributes, uint16_t* handle) {
    return Opened(path, handle, Noted(STEP_CREATING, path, CreateOn(path, attributes, handle)));
  }
  uint16_t Delete(const char* path) { return Noted(STEP_DELETING, path, DeleteOn(path)); }

  uint16_t DeviceInfo(uint16_t handle, uint16_t* info);
  // Most reads and writes fit the bytes or the room the file holds: one copy, no call.
  uint16_t Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    DriveFile* file = handles_.File(handle);
    if (file && count <= ShortCopyMax && count <= file->held_read.Size()) [[likely]] {
      CopyShort(buffer, file->held_read.next, count);
      file->held_read.next += count;
      *done = count;
      return 0;
    }
    return ReadOn(handle, buffer, count, done);
  }
  uint16_t Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done) {
    DriveFile* file = handles_.File(handle);
    if (file && count <= ShortCopyMax && count <= file->held_room.Size()) [[likely]] {
      CopyShort(file->held_room.next, buffer, count);
      file->held_room.next += count;
      *done = count;
      return 0;
    }
    return WriteOn(handle, buffer, count, done);
  }
  uint16_t Close(uint16_t handle);

  // Closes what the task left open, as its end does: a file created over another and never
  // closed does not take the other's place.
  void AbandonAll() { handles_.AbandonAll(); }

  // The last request that failed, if any did.
  const std::optional<DosFailure>& LastFailure() const { return failure_; }
  // The DOS path and the drive path of an open file whose first bytes read hold an LF that
  // follows no CR: a text file from Linux, whose lines DOS does not see.
  std::optional<std::pair<std::string, std::string>> OpenWithLineFeedsOnly();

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
  uint16_t Changeable(const Place& at);

  uint16_t FindFirstOn(const char* path, uint16_t mask, FoundFile* found);
  uint16_t SetAttributesOn(const char* path, uint16_t attributes);
  uint16_t OpenReadOn(const char* path, uint16_t* handle);
  uint16_t CreateOn(const char* path, uint16_t attributes, uint16_t* handle);
  uint16_t DeleteOn(const char* path);
  uint16_t ReadOn(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
  uint16_t WriteOn(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);

  // The DOS error for an errno, the errno kept for the failure's record.
  uint16_t NameError(int error, const char* why = nullptr) {
    return Keep(error, DosRequest::NAME, why);
  }
  uint16_t Keep(int error, DosRequest request, const char* why = nullptr) {
    error_ = error;
    why_ = why;
    return DosError(error, request);
  }
  // Records a failed path request and gives its result back.
  uint16_t Noted(const char* step, const char* path, uint16_t result);
  // Records a failed handle request (a write that came short too) and gives its result back;
  // the usual 0 costs one test.
  uint16_t NotedOn(const char* step, uint16_t handle, int error, DosRequest request) {
    if (error == 0) [[likely]] return 0;
    return NoteFailedOn(step, handle, error, request);
  }
  uint16_t NoteFailedOn(const char* step, uint16_t handle, int error, DosRequest request);
  // Keeps the name of a file just opened, for what may fail on its handle.
  uint16_t Opened(const char* path, const uint16_t* handle, uint16_t result);
  // Notes how the first bytes read from a file handle end their lines; later reads cost one
  // test.
  void NoteFirstRead(uint16_t handle, const void* bytes, uint16_t count) {
    if (first_read_pending_[handle]) [[unlikely]] NoteLineEnds(handle, bytes, count);
  }
  void NoteLineEnds(uint16_t handle, const void* bytes, uint16_t count);

  struct OpenName {
    std::string dos_path, drive_path;
    bool line_feeds_only = false;  // its first bytes hold an LF that follows no CR
  };

  Drive& drive_;
  HandleTable handles_;
  std::map<uint16_t, OpenName> names_;  // by handle
  // Whether a handle's first bytes are still to be read: one look per read, without the map.
  std::array<bool, HandleTable::LAST_HANDLE + 1> first_read_pending_{};
  std::string located_;        // the drive path the last Locate reached
  int error_ = 0;              // the errno behind the last DOS error
  const char* why_ = nullptr;  // DOS's own reason for it, if it was its own
  std::optional<DosFailure> failure_;
};

// The DOS file services on the kernel32 calls that carry their meaning. A file created over
// another is written beside it and takes its place only when closed, flushed first.
#pragma once
#include <cstdint>

#include "host/host.h"

class FileServices {
 public:
  static constexpr unsigned PATH_SIZE = 260;  // MAX_PATH

  // The last request that failed: what the user is told when the task stops for it.
  struct Failure {
    const char* step = nullptr;  // STEP_CREATING, ...; null while none has failed
    char path[PATH_SIZE] = {};   // the path as the program gave it, in ANSI
    unsigned long error = 0;     // the Win32 error; 0 for a refusal of DOS's own
    const char* why = nullptr;   // DOS's own reason, when it refused by itself
    uint16_t dos = 0;            // the DOS error given, 0 for a short write
    // Where the new contents are when the old file was deleted and the new one could not take
    // its name; empty otherwise. kept_for is the name it should have.
    char kept[PATH_SIZE] = {};
    char kept_for[PATH_SIZE] = {};
  };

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

  const Failure& LastFailure() const { return failure_; }
  // The path of an open file whose first bytes read hold an LF that follows no CR (a text file
  // from Unix, whose lines DOS does not see); null when no such file is open.
  const char* OpenWithLineFeedsOnly() const;

 private:
  // DOS's default of 20 handles a task, the five standard ones included.
  static constexpr unsigned FILE_HANDLES = 15;

  struct OpenFile {
    void* handle = nullptr;  // the HANDLE; null when the slot is free
    bool writable = false;   // made by Create: flushed at its close
    bool staged = false;     // written beside target, which it replaces at its close
    bool first_read_done = false;
    bool line_feeds_only = false;  // its first bytes read hold an LF that follows no CR
    char target[PATH_SIZE] = {};   // the path as the program gave it, in ANSI
    char staging[PATH_SIZE] = {};
  };

  OpenFile* FileOf(uint16_t handle);
  OpenFile* FreeSlot(uint16_t* handle);
  // The new file takes the old one's place, named as the old one is spelled (in spelled); 0 or
  // the Win32 error, with *kept set when the old file is gone and the staging file stays.
  unsigned long Replace(OpenFile& file, char* spelled, bool* kept);
  // Records a failed request and gives its DOS error back.
  uint16_t Failed(const char* step, const char* path, unsigned long error, uint16_t dos,
                  const char* why = nullptr);
  // The same for the request's Win32 error of now, as DOS numbers a failure on a name.
  uint16_t NameFailed(const char* step, const char* path);

  OpenFile files_[FILE_HANDLES];
  Failure failure_;
};

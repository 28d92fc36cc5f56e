// Drive C: as a store of directories and files, beneath the DOS file services. The services say
// what a request means (names, error numbers, attributes, what a failure leaves); a drive only
// stores. Two drives implement it: a Linux directory, and a FAT volume on a block device.
// Every call gives 0 or an errno value, which the services turn into a DOS error number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"

// The attribute bits a drive stores for a file: read-only, hidden, system and archive.
constexpr uint16_t STORED_ATTRIBUTES = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// A directory of the drive reached in this task: the root, or one that OpenDirectory gave.
using DirectoryId = uint32_t;
constexpr DirectoryId ROOT_DIRECTORY = 0;

// One name in a directory, as the drive holds it.
struct DriveEntry {
  std::string name;         // its spelling on the drive, in code page 437
  uint16_t attributes = 0;  // DOS attribute bits; ATTR_DIRECTORY for a directory
  uint32_t size = 0;        // its length in bytes; 0 for a directory
  uint16_t time = 0;        // DOS time of its last change: hour:5 minute:6 seconds/2:5
  uint16_t date = 0;        // DOS date: (year - 1980):7 month:4 day:5
  // A drive that keeps no DOS times gives its own instead, in seconds since 1970, and leaves
  // time and date 0: the services form them in local time only when they report them.
  std::optional<int64_t> unix_time;
  bool regular = true;      // false for a FIFO, socket or device, which is never opened
};

// Bytes a file holds in memory past the requests made so far: from next up to end.
struct HeldSpan {
  char* next = nullptr;
  char* end = nullptr;
  size_t Size() const { return static_cast<size_t>(end - next); }
};

// A file the task has open through the drive.
class DriveFile {
 public:
  virtual ~DriveFile() = default;

  // The bytes read ahead and not yet given, and the room left in the write block begun. The DOS
  // file services serve a short request that fits one of them there, without a call: a read
  // takes from held_read.next on, a write puts its bytes at held_room.next, each then moving
  // next on. A file keeps both true whenever one of its own calls returns; an empty span means
  // every request comes to the file.
  HeldSpan held_read;
  HeldSpan held_room;

  // Up to count bytes from the current position; fewer is no error, 0 is the end of the file.
  virtual int Read(void* buffer, uint16_t count, uint16_t* done) = 0;
  // A drive without room takes fewer bytes than asked: *done below count, 0 or ENOSPC.
  virtual int Write(const void* bytes, uint16_t count, uint16_t* done) = 0;
  // Ends the file. What was written is on the disk first; a replacement then takes the old
  // file's place whole. When Close fails the old file stands.
  virtual int Close() = 0;
  // Ends the file as the end of a task does: a replacement never takes the old file's place.
  virtual void Abandon() = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;

  // The directory named name in parent, its name matched without regard to ASCII case.
  virtual int OpenDirectory(DirectoryId parent, std::string_view name, DirectoryId* directory) = 0;
  // The entry whose name is name but for the case of ASCII letters: ENOENT when there is none,
  // or the errno met when the directory cannot be read (never ENOENT then).
  virtual int Find(DirectoryId directory, std::string_view name, DriveEntry* entry) = 0;
  // The same, but a drive may leave out the attributes it keeps apart from the entry itself,
  // all but the directory bit: enough to open the file or to give it attributes anew.
  virtual int FindToOpen(DirectoryId directory, std::string_view name, DriveEntry* entry) {
    return Find(directory, name, entry);
  }
  // Every entry of the directory, in the same order each time.
  virtual int List(DirectoryId directory, std::vector<DriveEntry>* entries) = 0;

  // Stores read-only, hidden, system and archive as given.
  virtual int SetAttributes(DirectoryId directory, const DriveEntry& entry,
                            uint16_t attributes) = 0;
  virtual int OpenRead(DirectoryId directory, const DriveEntry& entry,
                       std::unique_ptr<DriveFile>* file) = 0;
  // A new, empty file named name with the attributes given; when existing is given, an empty
  // replacement for that file, which takes its place only at Close. A failed create leaves
  // nothing new behind.
  virtual int Create(DirectoryId directory, std::string_view name, const DriveEntry* existing,
                     uint16_t attributes, std::unique_ptr<DriveFile>* file) = 0;
  virtual int Delete(DirectoryId directory, const DriveEntry& entry) = 0;
};

// A file of a directory drive that the task has open, and what closing it does: a written
// file's data go to disk first, then its name; a file created over another takes the other's
// place then, whole, or not at all.
#pragma once
#include <optional>
#include <string>

#include "host/drive/drive.h"
#include "host/directory/read_ahead.h"
#include "host/directory/write_gather.h"

class DirectoryFile : public DriveFile {
 public:
  // The staging file that replaces name in the directory at target_fd when closed.
  struct Replacing {
    int staging_directory_fd;
    std::string staging_name;
    int target_directory_fd;
    std::string target_name;
  };

  // A regular file opened for reading, size bytes long when it was opened.
  DirectoryFile(int fd, uint64_t size);
  // A file created for writing: new in the directory at new_in_fd, or replacing another.
  DirectoryFile(int fd, int new_in_fd, std::optional<Replacing> replacing);
  ~DirectoryFile() override;

  int Read(void* buffer, uint16_t count, uint16_t* done) override;
  int Write(const void* bytes, uint16_t count, uint16_t* done) override;
  int Close() override;
  void Abandon() override;

 private:
  int fd_;
  int new_in_fd_ = -1;                 // created new: the directory whose name must be synced
  std::optional<ReadAhead> ahead_;     // opened for reading: what has been read ahead
  std::optional<WriteGather> gather_;  // opened for writing: what is written, gathered
  std::optional<Replacing> replacing_;
  bool spoiled_ = false;  // a write failed or came short, so the file is not whole
};

#include "host/directory/directory_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/directory/disk_sync.h"

DirectoryFile::DirectoryFile(int fd, uint64_t size) : fd_(fd) { ahead_.emplace(size, held_read); }

DirectoryFile::DirectoryFile(int fd, int new_in_fd, std::optional<Replacing> replacing)
    : fd_(fd), new_in_fd_(new_in_fd), replacing_(std::move(replacing)) {
  gather_.emplace(held_room);
}

DirectoryFile::~DirectoryFile() {
  if (fd_ >= 0) Abandon();
}

int DirectoryFile::Read(void* buffer, uint16_t count, uint16_t* done) {
  return ahead_ ? ahead_->Read(fd_, buffer, count, done) : EBADF;
}

int DirectoryFile::Write(const void* bytes, uint16_t count, uint16_t* done) {
  if (!gather_) return EBADF;
  const int error = gather_->Write(fd_, static_cast<const char*>(bytes), count, done);
  if (error != 0 || *done < count) spoiled_ = true;
  return error;
}

int DirectoryFile::Close() {
  // A spoiled replacement is dropped, and that is no failure of the close: the write that
  // spoiled it has been reported already.
  if (replacing_ && spoiled_) {
    Abandon();
    return 0;
  }
  int error = gather_ ? gather_->Finish(fd_) : 0;
  if (gather_ && error == 0) error = SyncFile(fd_);
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  // The name goes to disk after the data, so that it never names less than was written.
  if (new_in_fd_ >= 0 && error == 0) error = SyncFile(new_in_fd_);
  if (!replacing_) return error;
  const Replacing r = *replacing_;
  replacing_.reset();
  if (error == 0 && renameat(r.staging_directory_fd, r.staging_name.c_str(),
                             r.target_directory_fd, r.target_name.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlinkat(r.staging_directory_fd, r.staging_name.c_str(), 0);
    return error;
  }
  return SyncFile(r.target_directory_fd);
}

void DirectoryFile::Abandon() {
  if (fd_ < 0) return;
  // A file that replaces none keeps what was written, as at the end of a DOS task.
  if (gather_ && !replacing_) gather_->Finish(fd_);
  close(fd_);
  fd_ = -1;
  if (replacing_) unlinkat(replacing_->staging_directory_fd, replacing_->staging_name.c_str(), 0);
  replacing_.reset();
}

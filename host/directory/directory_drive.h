// Drive C: as a Linux directory, held open for the task. Every name is reached through the
// directory's descriptor and resolved by the kernel beneath it, so no path, link or race leads
// out of the drive: a link that points outside it fails with EXDEV. Names are matched without
// regard to ASCII case, and the spelling found on disk is kept for the rest of the task.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/drive/drive.h"
#include "host/directory/directory_file.h"

class DirectoryDrive : public Drive {
 public:
  // Opens the directory at root (which may itself be a link); 0 or the errno, ENOSYS where the
  // kernel cannot resolve names beneath a directory.
  static int Open(const std::filesystem::path& root, std::unique_ptr<DirectoryDrive>* drive);
  DirectoryDrive(const DirectoryDrive&) = delete;
  DirectoryDrive& operator=(const DirectoryDrive&) = delete;
  ~DirectoryDrive() override;

  // Takes the drive for this task alone until the process ends; 0, EWOULDBLOCK when another
  // task holds it, or the errno of a lock that cannot be had.
  int Lock();
  // Removes the staging files that tasks ended before closing them left; only while this task
  // holds the drive, when no other task's staging file is there.
  void RemoveLeftStaging();

  int OpenDirectory(DirectoryId parent, std::string_view name, DirectoryId* directory) override;
  int Find(DirectoryId directory, std::string_view name, DriveEntry* entry) override;
  // Without reading the stored attributes, a call apart.
  int FindToOpen(DirectoryId directory, std::string_view name, DriveEntry* entry) override;
  int List(DirectoryId directory, std::vector<DriveEntry>* entries) override;
  int SetAttributes(DirectoryId directory, const DriveEntry& entry,
                    uint16_t attributes) override;
  int OpenRead(DirectoryId directory, const DriveEntry& entry,
               std::unique_ptr<DriveFile>* file) override;
  int Create(DirectoryId directory, std::string_view name, const DriveEntry* existing,
             uint16_t attributes, std::unique_ptr<DriveFile>* file) override;
  int Delete(DirectoryId directory, const DriveEntry& entry) override;

 private:
  // A directory reached in this task.
  struct Directory {
    int fd = -1;
    std::string path;  // beneath the root, "" for the root itself; as spelled on disk
    // The Linux spelling of each name by its code page 437 form in upper case; nothing for a
    // name known to be absent. Filled by a listing, kept up by the task's own changes.
    std::map<std::string, std::optional<std::string>> spellings;
    bool listed = false;
    bool read_from = false;  // the descriptor's position has moved off the start
  };

  // A file whose attributes this task changed, and what they were before.
  struct Changed {
    dev_t device;
    ino_t inode;
    uint16_t attributes;
  };

  DirectoryDrive(int root_fd, std::string root_path);

  Directory* At(DirectoryId id);
  // The Linux name of an entry or a code page 437 name, as spelled on disk where known.
  std::string Spelling(const Directory& directory, std::string_view name) const;
  std::string PathOf(const Directory& directory, const std::string& spelling) const;
  int OpenBeneath(const std::string& path, int flags, uint64_t resolve = 0) const;
  // Reads every name of the directory again into its spellings.
  int ListNames(Directory& directory, std::vector<std::string>* names = nullptr);
  // The entry a name has; with_stored: with the DOS attributes kept in user.DOSATTRIB.
  int Describe(const Directory& directory, const std::string& spelling, bool with_stored,
               DriveEntry* entry) const;
  int Look(DirectoryId id, std::string_view name, bool with_stored, DriveEntry* entry);
  // The entry's file or directory opened read-only, and what it is: a descriptor, or -errno.
  int OpenEntry(DirectoryId id, const DriveEntry& entry, struct stat* status);
  // The directory and name of the file a link leads to, for the file that replaces it.
  // link is its path beneath the root; the directory may be adopted, moving the others.
  int LinkTarget(const std::string& link, int* target_fd, std::string* target_name);
  // The directory at path beneath the root, when this task has reached it already.
  std::optional<DirectoryId> Known(const std::string& path) const;
  DirectoryId Adopt(int fd, std::string path);
  int CreateNew(Directory& directory, std::string_view name, uint16_t attributes,
                std::unique_ptr<DriveFile>* file);
  // A staging file in the root that takes the existing file's place when closed.
  int CreateReplacing(DirectoryId id, const DriveEntry& existing, uint16_t attributes,
                      std::unique_ptr<DriveFile>* file);
  // Creates the staging file for the old file replacing names, and names it there; its
  // descriptor in *staged; 0 or the errno.
  int Stage(DirectoryFile::Replacing* replacing, const struct stat& old, uint16_t attributes,
            int* staged);
  // Gives the file name in the directory back the attributes it had before this task changed
  // them, when it is the old file the failed create found.
  void PutBackAttributes(int directory_fd, const std::string& name, const struct stat& old);
  // Tells, as a notice, that a step on name was refused and why: "cannot STEP NAME: reason".
  void TellRefusal(const std::string& step, const std::string& name, int error,
                   const struct stat& status, int on_fd) const;
  // 0 when the directory is on the root's file system, where a rename reaches it; else EXDEV.
  int OnTheRootsFileSystem(int directory_fd) const;
  // Gives a staging file the old file's owner (where the host may) and permission bits, and the
  // attributes given; 0 or the errno.
  static int LikeTheOldFile(int fd, const struct stat& old, uint16_t attributes);

  std::vector<Directory> directories_;  // by DirectoryId; the root first
  std::string root_path_;               // drive C: as the settings name it, for notices
  bool short_staging_ = false;          // the long form was refused: short staging names
  std::optional<Changed> changed_;      // the last file given attributes, as it was
};

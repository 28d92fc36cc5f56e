#include "host/directory/directory_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "host/dos.h"
#include "host/drive/code_pages.h"
#include "host/posix/complaint.h"
#include "host/directory/directory_file.h"
#include "host/directory/dos_attributes.h"
#include "host/json_text.h"
#include "host/directory/refusal_advice.h"
#include "host/posix/retried_calls.h"
#include "host/directory/staging.h"

namespace {

constexpr int RESOLVE_TRIES = 8;  // the kernel asks again when a rename races a lookup
constexpr size_t LISTING_BLOCK = 32 * 1024;

int OpenAt2(int directory_fd, const char* path, int flags, uint64_t resolve) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = resolve;
  return static_cast<int>(syscall(SYS_openat2, directory_fd, path, &how, sizeof how));
}

// The path by which an open descriptor is reached through /proc, for calls that take a path.
std::string ProcPath(int fd, const std::string& name = "") {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return name.empty() ? path : path + "/" + name;
}

std::string Folded(std::string_view oem) { return AsciiUpper(oem); }

// Only regular files and directories are opened; a FIFO, socket or device never is.
bool Openable(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

void Fill(const std::string& spelling, const struct stat& status, uint16_t stored,
          DriveEntry* entry) {
  entry->name = Utf8ToOem(spelling);
  entry->attributes = DosAttributes(status, stored);
  entry->size = S_ISREG(status.st_mode)
                    ? static_cast<uint32_t>(std::min<off_t>(status.st_size, UINT32_MAX))
                    : 0;
  entry->unix_time = status.st_mtime;
  entry->regular = Openable(status.st_mode);
}

}  // namespace

int DirectoryDrive::Open(const std::filesystem::path& root,
                         std::unique_ptr<DirectoryDrive>* drive) {
  // Opened with openat2 itself, so that a kernel without it is found out here, at the start.
  const int fd = OpenAt2(AT_FDCWD, root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  drive->reset(new DirectoryDrive(fd, root.string()));
  return 0;
}

DirectoryDrive::DirectoryDrive(int root_fd, std::string root_path)
    : root_path_(std::move(root_path)) {
  Adopt(root_fd, "");
}

DirectoryDrive::~DirectoryDrive() {
  for (const Directory& directory : directories_) close(directory.fd);
}

int DirectoryDrive::Lock() {
  // The descriptor is closed on exec, so that a restart command does not hold the drive.
  const int fd = directories_[ROOT_DIRECTORY].fd;
  return RetriedOnSignal([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0 ? 0 : errno;
}

void DirectoryDrive::RemoveLeftStaging() {
  Directory& root = directories_[ROOT_DIRECTORY];
  std::vector<std::string> names;
  if (ListNames(root, &names) != 0) return;
  for (const std::string& name : names) {
    struct stat status;
    if (IsStagingName(name) && fstatat(root.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      unlinkat(root.fd, name.c_str(), 0);
    }
  }
}

DirectoryDrive::Directory* DirectoryDrive::At(DirectoryId id) {
  return id < directories_.size() ? &directories_[id] : nullptr;
}

std::optional<DirectoryId> DirectoryDrive::Known(const std::string& path) const {
  for (DirectoryId id = 0; id < directories_.size(); ++id) {
    if (directories_[id].path == path) return id;
  }
  return std::nullopt;
}

DirectoryId DirectoryDrive::Adopt(int fd, std::string path) {
  directories_.push_back({fd, std::move(path), {}, false, false});
  return static_cast<DirectoryId>(directories_.size() - 1);
}

std::string DirectoryDrive::Spelling(const Directory& directory, std::string_view name) const {
  const auto known = directory.spellings.find(Folded(name));
  if (known != directory.spellings.end() && known->second) return *known->second;
  return OemToUtf8(name);
}

std::string DirectoryDrive::PathOf(const Directory& directory, const std::string& spelling) const {
  return directory.path.empty() ? spelling : directory.path + "/" + spelling;
}

int DirectoryDrive::OpenBeneath(const std::string& path, int flags, uint64_t resolve) const {
  int fd = -1;
  for (int tries = 0; tries < RESOLVE_TRIES; ++tries) {
    fd = OpenAt2(directories_[ROOT_DIRECTORY].fd, path.c_str(), flags | O_CLOEXEC,
                 resolve | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return fd < 0 ? -errno : fd;
}

int DirectoryDrive::ListNames(Directory& directory, std::vector<std::string>* names) {
  // A directory read before, whole or in part, is read again from its start; a fresh descriptor
  // is there already.
  if (directory.read_from && lseek(directory.fd, 0, SEEK_SET) < 0) return errno;
  directory.read_from = true;
  std::vector<std::string> found;
  const auto block = std::make_unique_for_overwrite<char[]>(LISTING_BLOCK);
  for (;;) {
    const ssize_t got = getdents64(directory.fd, block.get(), LISTING_BLOCK);
    if (got < 0) return errno;
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* record = reinterpret_cast<const struct dirent64*>(block.get() + at);
      const std::string_view name = record->d_name;
      if (name != "." && name != "..") found.emplace_back(name);
      at += record->d_reclen;
    }
  }
  // Sorted, so that of two names equal but for case the same one is found first each time.
  std::sort(found.begin(), found.end());
  directory.spellings.clear();
  for (const std::string& name : found) {
    if (!IsStagingName(name)) directory.spellings.try_emplace(Folded(Utf8ToOem(name)), name);
  }
  directory.listed = true;
  if (names) *names = std::move(found);
  return 0;
}

int DirectoryDrive::Describe(const Directory& directory, const std::string& spelling,
                             bool with_stored, DriveEntry* entry) const {
  struct stat status;
  if (fstatat(directory.fd, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW) < 0) return errno;
  if (!S_ISLNK(status.st_mode)) {
    const uint16_t stored = with_stored && Openable(status.st_mode)
                                ? StoredAttributesAt(ProcPath(directory.fd, spelling).c_str())
                                : 0;
    Fill(spelling, status, stored, entry);
    return 0;
  }
  // A link is what it leads to, when that is inside the drive.
  const int fd = OpenBeneath(PathOf(directory, spelling), O_PATH);
  if (fd < 0) return -fd;
  int error = fstat(fd, &status) < 0 ? errno : 0;
  if (error == 0) {
    const uint16_t stored =
        with_stored && Openable(status.st_mode) ? StoredAttributesAt(ProcPath(fd).c_str()) : 0;
    Fill(spelling, status, stored, entry);
  }
  close(fd);
  return error;
}

int DirectoryDrive::Find(DirectoryId id, std::string_view name, DriveEntry* entry) {
  return Look(id, name, true, entry);
}

int DirectoryDrive::FindToOpen(DirectoryId id, std::string_view name, DriveEntry* entry) {
  return Look(id, name, false, entry);
}

int DirectoryDrive::Look(DirectoryId id, std::string_view name, bool with_stored,
                         DriveEntry* entry) {
  Directory* directory = At(id);
  if (!directory) return EBADF;
  const std::string key = Folded(name);
  const auto known = directory->spellings.find(key);
  const bool spelled = known != directory->spellings.end() && known->second;
  // A name absent when the directory was read, and not made by this task since, is absent: the
  // task holds the drive. A name made meanwhile by another program is found by the create,
  // which refuses it.
  if (directory->listed && !spelled) return ENOENT;
  const std::string spelling = spelled ? *known->second : OemToUtf8(name);
  // Staging files are no DOS files: no request reaches one half written.
  if (IsStagingName(spelling)) return ENOENT;
  const int error = Describe(*directory, spelling, with_stored, entry);
  if (error != ENOENT) return error;
  // The name is spelled otherwise on disk, or was renamed since it was seen: read them all.
  if (const int listing = ListNames(*directory)) return listing;
  const auto again = directory->spellings.find(key);
  if (again == directory->spellings.end()) {
    directory->spellings[key] = std::nullopt;
    return ENOENT;
  }
  return Describe(*directory, *again->second, with_stored, entry);
}

int DirectoryDrive::OpenDirectory(DirectoryId parent, std::string_view name,
                                  DirectoryId* opened) {
  Directory* directory = At(parent);
  if (!directory) return EBADF;
  DriveEntry entry;
  if (const int error = Look(parent, name, false, &entry)) return error;
  if (!(entry.attributes & ATTR_DIRECTORY)) return ENOTDIR;
  const std::string path = PathOf(*directory, Spelling(*directory, name));
  if (const std::optional<DirectoryId> known = Known(path)) {
    *opened = *known;
    return 0;
  }
  const int fd = OpenBeneath(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -fd;
  *opened = Adopt(fd, path);
  return 0;
}

int DirectoryDrive::List(DirectoryId id, std::vector<DriveEntry>* entries) {
  Directory* directory = At(id);
  if (!directory) return EBADF;
  std::vector<std::string> names;
  if (const int error = ListNames(*directory, &names)) return error;
  entries->clear();
  for (const std::string& name : names) {
    DriveEntry entry;
    // A name gone meanwhile, or a link that leads out of the drive, is no file of it.
    if (!IsStagingName(name) && Describe(*directory, name, true, &entry) == 0) {
      entries->push_back(std::move(entry));
    }
  }
  return 0;
}

int DirectoryDrive::OpenEntry(DirectoryId id, const DriveEntry& entry, struct stat* status) {
  Directory* directory = At(id);
  if (!directory) return -EBADF;
  // Without waiting: a FIFO put in the file's place is found out by the fstat, not waited on.
  const int fd = OpenBeneath(PathOf(*directory, Spelling(*directory, entry.name)),
                             O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 || fstat(fd, status) == 0) return fd;
  const int error = errno;
  close(fd);
  return -error;
}

int DirectoryDrive::SetAttributes(DirectoryId id, const DriveEntry& entry, uint16_t attributes) {
  struct stat status;
  const int fd = OpenEntry(id, entry, &status);
  if (fd < 0) return -fd;
  if (!Openable(status.st_mode)) {
    close(fd);
    return EACCES;
  }
  const uint16_t before = DosAttributes(status, StoredAttributesOf(fd));
  const int error = WriteDosAttributes(fd, status, attributes);
  if (error == 0) {
    changed_ = Changed{status.st_dev, status.st_ino, before};
  } else {
    // The program lets a failed change be, so the system's reason is told here.
    TellRefusal("set the attributes of", PathOf(*At(id), Spelling(*At(id), entry.name)), error,
                status, fd);
  }
  close(fd);
  return error;
}

void DirectoryDrive::TellRefusal(const std::string& step, const std::string& name, int error,
                                 const struct stat& status, int on_fd) const {
  Notice("drive C: " + JsonQuoted(root_path_) + ": cannot " + step + " " + name + ": " +
         RefusalAdvice(error, name, status, on_fd));
}

void DirectoryDrive::PutBackAttributes(int directory_fd, const std::string& name,
                                       const struct stat& old) {
  if (!changed_ || changed_->device != old.st_dev || changed_->inode != old.st_ino) return;
  const uint16_t attributes = changed_->attributes;
  changed_.reset();
  const int fd = openat(directory_fd, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status;
  // Only the same file, as the create found it: nothing else is given its attributes.
  if (fstat(fd, &status) == 0 && status.st_dev == old.st_dev && status.st_ino == old.st_ino) {
    WriteDosAttributes(fd, status, attributes);
  }
  close(fd);
}

int DirectoryDrive::OpenRead(DirectoryId id, const DriveEntry& entry,
                             std::unique_ptr<DriveFile>* file) {
  struct stat status;
  const int fd = OpenEntry(id, entry, &status);
  if (fd < 0) return -fd;
  const int error = S_ISDIR(status.st_mode) ? EISDIR : !S_ISREG(status.st_mode) ? EACCES : 0;
  if (error) {
    close(fd);
    return error;
  }
  *file = std::make_unique<DirectoryFile>(fd, static_cast<uint64_t>(status.st_size));
  return 0;
}

int DirectoryDrive::LinkTarget(const std::string& link, int* target_fd,
                               std::string* target_name) {
  const int fd = OpenBeneath(link, O_PATH);
  if (fd < 0) return -fd;
  char where[PATH_MAX], root[PATH_MAX];
  const ssize_t size = readlink(ProcPath(fd).c_str(), where, sizeof where);
  const ssize_t root_size =
      readlink(ProcPath(directories_[ROOT_DIRECTORY].fd).c_str(), root, sizeof root);
  struct stat target;
  int error = size < 0 || root_size < 0 || fstat(fd, &target) < 0 ? errno : 0;
  close(fd);
  if (error) return error;
  const std::string_view path(where, size), root_path(root, root_size);
  if (!path.starts_with(root_path) || path.size() <= root_path.size() + 1 ||
      path[root_path.size()] != '/') {
    return EXDEV;
  }
  const std::string inside(path.substr(root_path.size() + 1));
  const size_t slash = inside.rfind('/');
  const std::string parent = slash == inside.npos ? "." : inside.substr(0, slash);
  *target_name = slash == inside.npos ? inside : inside.substr(slash + 1);
  // The directory reached already in this task, or opened now, links refused on the way.
  const std::string parent_path = parent == "." ? "" : parent;
  const std::optional<DirectoryId> known = Known(parent_path);
  int parent_fd = known ? directories_[*known].fd : -1;
  if (parent_fd < 0) {
    parent_fd = OpenBeneath(parent, O_RDONLY | O_DIRECTORY, RESOLVE_NO_SYMLINKS);
    if (parent_fd < 0) return -parent_fd;
    parent_fd = directories_[Adopt(parent_fd, parent_path)].fd;
  }
  // The name must still be the file the link led to: a swap meanwhile is refused.
  struct stat named;
  if (fstatat(parent_fd, target_name->c_str(), &named, AT_SYMLINK_NOFOLLOW) < 0 ||
      named.st_dev != target.st_dev || named.st_ino != target.st_ino) {
    return EACCES;
  }
  *target_fd = parent_fd;
  return 0;
}

int DirectoryDrive::Create(DirectoryId id, std::string_view name, const DriveEntry* existing,
                           uint16_t attributes, std::unique_ptr<DriveFile>* file) {
  if (!At(id)) return EBADF;
  return existing ? CreateReplacing(id, *existing, attributes, file)
                  : CreateNew(*At(id), name, attributes, file);
}

int DirectoryDrive::CreateNew(Directory& directory, std::string_view name, uint16_t attributes,
                              std::unique_ptr<DriveFile>* file) {
  const std::string spelling = OemToUtf8(name);
  if (IsStagingName(spelling)) return EACCES;
  // O_EXCL makes the name here and now, never through a link put in its place meanwhile.
  const int fd = openat(directory.fd, spelling.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat status;
  int error = 0;
  // A new file given no attributes gets no user.DOSATTRIB.
  if (attributes != 0) {
    error = fstat(fd, &status) < 0 ? errno : WriteDosAttributes(fd, status, attributes);
  }
  if (error) {
    close(fd);
    unlinkat(directory.fd, spelling.c_str(), 0);  // a failed create leaves nothing new
    return error;
  }
  directory.spellings[Folded(name)] = spelling;
  *file = std::make_unique<DirectoryFile>(fd, directory.fd, std::nullopt);
  return 0;
}

int DirectoryDrive::CreateReplacing(DirectoryId id, const DriveEntry& existing,
                                    uint16_t attributes, std::unique_ptr<DriveFile>* file) {
  const int root_fd = directories_[ROOT_DIRECTORY].fd;
  const Directory& directory = *At(id);
  const std::string spelling = Spelling(directory, existing.name);
  struct stat old;
  if (fstatat(directory.fd, spelling.c_str(), &old, AT_SYMLINK_NOFOLLOW) < 0) return errno;
  DirectoryFile::Replacing replacing{root_fd, "", directory.fd, spelling};
  if (S_ISLNK(old.st_mode)) {
    // A file created over a link replaces what it leads to; the link stays.
    if (const int error = LinkTarget(PathOf(directory, spelling), &replacing.target_directory_fd,
                                     &replacing.target_name)) {
      return error;
    }
    if (fstatat(replacing.target_directory_fd, replacing.target_name.c_str(), &old,
                AT_SYMLINK_NOFOLLOW) < 0) {
      return errno;
    }
  }
  int error = S_ISDIR(old.st_mode)   ? EISDIR
              : !S_ISREG(old.st_mode) ? EACCES
                                      : OnTheRootsFileSystem(replacing.target_directory_fd);
  int fd = -1;
  if (error == 0) error = Stage(&replacing, old, attributes, &fd);
  if (error != 0) {
    // The file stands as it was before this task changed its attributes for the create.
    PutBackAttributes(replacing.target_directory_fd, replacing.target_name, old);
    return error;
  }
  *file = std::make_unique<DirectoryFile>(fd, -1, std::move(replacing));
  return 0;
}

int DirectoryDrive::Stage(DirectoryFile::Replacing* replacing, const struct stat& old,
                          uint16_t attributes, int* staged) {
  const int root_fd = directories_[ROOT_DIRECTORY].fd;
  // No name of the host's own is left from an earlier task: the start removed them all. A
  // directory that takes 8.3 names only refuses the long form as invalid, and any directory
  // refuses it as too long for a file with a long name (reached through a link).
  int fd = -1;
  for (;;) {
    replacing->staging_name =
        short_staging_ ? ShortStagingName() : StagingName(replacing->target_name);
    fd = openat(root_fd, replacing->staging_name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EINVAL && errno != ENAMETOOLONG) || short_staging_) break;
    short_staging_ = true;
  }
  int error = fd < 0 ? errno : LikeTheOldFile(fd, old, attributes);
  if (error == 0) {
    *staged = fd;
    return 0;
  }
  const std::string staging = "the staging file " + replacing->staging_name;
  struct stat root;
  if (fd < 0 && fstat(root_fd, &root) == 0) {
    TellRefusal("create " + staging + " for " + replacing->target_name + " in", "the drive's root",
                error, root, root_fd);
  } else if (fd >= 0) {
    TellRefusal("give " + staging + " the mode of", replacing->target_name, error, old, fd);
    close(fd);
    unlinkat(root_fd, replacing->staging_name.c_str(), 0);
  }
  return error;
}

int DirectoryDrive::OnTheRootsFileSystem(int directory_fd) const {
  // The staging file is made in the root and renamed into the target's directory.
  const int root_fd = directories_[ROOT_DIRECTORY].fd;
  if (directory_fd == root_fd) return 0;
  struct stat directory, root;
  if (fstat(directory_fd, &directory) < 0 || fstat(root_fd, &root) < 0) return errno;
  return directory.st_dev == root.st_dev ? 0 : EXDEV;
}

int DirectoryDrive::LikeTheOldFile(int fd, const struct stat& old, uint16_t attributes) {
  // An owner the host may not give stays the task's own.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
  }
  // The old file's permission bits, then the attributes given; a fresh file holds none yet.
  struct stat status = old;
  status.st_mode = S_IFREG | (old.st_mode & 07777);
  if (fchmod(fd, status.st_mode & 07777) < 0) {
    // A mount that gives every file one mode and owner refuses a user who is not the owner
    // even the mode the file has already.
    const int error = errno;
    struct stat now;
    if (fstat(fd, &now) < 0 || (now.st_mode & 07777) != (old.st_mode & 07777)) return error;
  }
  return attributes != 0 ? WriteDosAttributes(fd, status, attributes) : 0;
}

int DirectoryDrive::Delete(DirectoryId id, const DriveEntry& entry) {
  Directory* directory = At(id);
  if (!directory) return EBADF;
  const std::string spelling = Spelling(*directory, entry.name);
  if (unlinkat(directory->fd, spelling.c_str(), 0) != 0) return errno;
  // Another name equal but for case may still be there: the next lookup reads the directory.
  directory->spellings.erase(Folded(entry.name));
  directory->listed = false;
  return 0;
}

#include "host/windows/file_services.h"

#include "host/windows/system.h"

#include "host/dos.h"
#include "host/notice_texts.h"
#include "host/windows/file_errors.h"
#include "host/windows/later_calls.h"

namespace {

// Attributes only a volume label or a directory has; no file can be given them.
constexpr uint16_t NOT_FOR_FILES = ATTR_VOLUME_LABEL | ATTR_DIRECTORY;
constexpr uint16_t DOS_ATTRIBUTES = 0x3F;
constexpr unsigned NAME_LENGTH = 12;  // "FILENAME.EXT"

// The staging file's name beside its target: a short name, so that Win32s on a FAT volume
// without long names takes it too; the handle makes it one of its own.
constexpr char STAGING_NAME[] = "~TOLV00.$$$";
constexpr unsigned STAGING_DIGITS = 5;  // where the handle's two digits go

using MoveFileExCall = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);

// The path as the ANSI calls take it: the program's paths are in the OEM code page.
bool AnsiPath(const char* oem, char* ansi) {
  if (!oem || lstrlenA(oem) >= static_cast<int>(FileServices::PATH_SIZE)) return false;
  OemToCharA(oem, ansi);
  return true;
}

bool HasWildcard(const char* name) {
  for (; *name; ++name) {
    if (*name == '*' || *name == '?') return true;
  }
  return false;
}

// Only hidden, system and directory entries need asking for, as INT 21h finds them.
bool SelectedByMask(DWORD attributes, uint16_t mask) {
  const uint16_t asked = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;
  return (attributes & asked & ~mask) == 0;
}

void Describe(const WIN32_FIND_DATAA& data, FoundFile* found) {
  *found = {};
  found->attributes = static_cast<uint8_t>(data.dwFileAttributes & DOS_ATTRIBUTES);
  FILETIME local;
  WORD date = 0, time = 0;
  if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) &&
      FileTimeToDosDateTime(&local, &date, &time)) {
    found->date = date;
    found->time = time;
  }
  found->size = data.nFileSizeLow;
  // The short name where the file has a long one: the name DOS knows it by.
  const char* name = data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName;
  char upper[NAME_LENGTH + 1] = {};
  lstrcpynA(upper, name, sizeof upper);
  CharUpperA(upper);
  CharToOemA(upper, found->name);
}

// The length of the path's directory part, its last separator included.
int DirectoryLength(const char* path) {
  int cut = 0;
  for (int i = 0; path[i]; ++i) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') cut = i + 1;
  }
  return cut;
}

// The staging path: target's directory and the staging name.
void StagingPathFor(const char* target, uint16_t handle, char* staging) {
  lstrcpyA(staging, target);
  const int cut = DirectoryLength(staging);
  lstrcpyA(staging + cut, STAGING_NAME);
  staging[cut + STAGING_DIGITS] = static_cast<char>('0' + handle / 10);
  staging[cut + STAGING_DIGITS + 1] = static_cast<char>('0' + handle % 10);
}

// The path with the name as the directory spells it now ("MSDOS.SYS"): a file renamed to the
// program's lower-case spelling would take a long name on VFAT, and a slot more.
void SpelledAsFound(const char* path, char* spelled) {
  lstrcpyA(spelled, path);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path, &data);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  const int cut = DirectoryLength(path);
  if (cut + lstrlenA(data.cFileName) < static_cast<int>(FileServices::PATH_SIZE)) {
    lstrcpyA(spelled + cut, data.cFileName);
  }
}

DWORD CreateAttributes(uint16_t attributes) {
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool IsNt() { return (GetVersion() & 0x80000000) == 0; }

}  // namespace

// The new file takes the old one's place: in one step on NT (MoveFileEx, looked up so that the
// program still loads where it is missing); Windows 95, 98 and ME have no call that replaces a
// file, and there the old file is deleted first. Once it is, the staging file holds the only
// copy of the contents: *kept says so when the rename then fails.
unsigned long FileServices::Replace(OpenFile& file, char* spelled, bool* kept) {
  SpelledAsFound(file.target, spelled);
  const auto move_ex = reinterpret_cast<MoveFileExCall>(LaterCall("KERNEL32.DLL", "MoveFileExA"));
  if (move_ex) {
    if (move_ex(file.staging, spelled, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    DWORD error = GetLastError();
    // An NT that does not take write-through refuses the flag; the file is flushed already,
    // and moves without it, as on Windows 95.
    if (error == ERROR_INVALID_PARAMETER) {
      if (move_ex(file.staging, spelled, MOVEFILE_REPLACE_EXISTING)) return 0;
      error = GetLastError();
    }
    if (IsNt()) return error;
  }
  if (!DeleteFileA(spelled) && GetLastError() != ERROR_FILE_NOT_FOUND) return GetLastError();
  if (MoveFileA(file.staging, spelled)) return 0;
  const DWORD error = GetLastError();
  *kept = true;
  return error;
}

uint16_t FileServices::Failed(const char* step, const char* path, unsigned long error,
                              uint16_t dos, const char* why) {
  failure_ = Failure();
  failure_.step = step;
  lstrcpynA(failure_.path, path, PATH_SIZE);
  failure_.error = error;
  failure_.why = why;
  failure_.dos = dos;
  return dos;
}

FileServices::OpenFile* FileServices::FileOf(uint16_t handle) {
  if (handle < FIRST_FILE_HANDLE || handle >= FIRST_FILE_HANDLE + FILE_HANDLES) return nullptr;
  OpenFile& file = files_[handle - FIRST_FILE_HANDLE];
  return file.handle ? &file : nullptr;
}

FileServices::OpenFile* FileServices::FreeSlot(uint16_t* handle) {
  for (unsigned i = 0; i < FILE_HANDLES; ++i) {
    if (!files_[i].handle) {
      *handle = static_cast<uint16_t>(FIRST_FILE_HANDLE + i);
      return &files_[i];
    }
  }
  return nullptr;
}

uint16_t FileServices::NameFailed(const char* step, const char* path) {
  const DWORD error = GetLastError();
  return Failed(step, path, error, DosErrorOf(error, FileRequest::NAME));
}

uint16_t FileServices::FindFirst(const char* path, uint16_t mask, FoundFile* found) {
  char ansi[PATH_SIZE];
  if (!AnsiPath(path, ansi)) return DOS_PATH_NOT_FOUND;
  const bool pattern = HasWildcard(ansi);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(ansi, &data);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (pattern && (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)) {
      return Failed(STEP_FINDING, ansi, error, DOS_NO_MORE_FILES);
    }
    return Failed(STEP_FINDING, ansi, error, DosErrorOf(error, FileRequest::NAME));
  }
  bool any = false;
  do {
    any = SelectedByMask(data.dwFileAttributes, mask);
  } while (!any && FindNextFileA(search, &data));
  FindClose(search);
  if (!any) {
    return Failed(STEP_FINDING, ansi, ERROR_FILE_NOT_FOUND,
                  pattern ? DOS_NO_MORE_FILES : DOS_FILE_NOT_FOUND);
  }
  Describe(data, found);
  return 0;
}

uint16_t FileServices::SetAttributes(const char* path, uint16_t attributes) {
  char ansi[PATH_SIZE];
  if (!AnsiPath(path, ansi)) return DOS_PATH_NOT_FOUND;
  if (attributes & NOT_FOR_FILES) {
    return Failed(STEP_SETTING_ATTRIBUTES, ansi, ERROR_ACCESS_DENIED, DOS_ACCESS_DENIED);
  }
  // Hidden and system first, then read-only: Wine keeps the first two in an extended attribute,
  // which Linux lets no ordinary user set on a file already read-only.
  const DWORD wanted = CreateAttributes(attributes);
  const DWORD kept_aside = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if ((wanted & FILE_ATTRIBUTE_READONLY) && (wanted & kept_aside)) {
    SetFileAttributesA(ansi, wanted & ~FILE_ATTRIBUTE_READONLY);
  }
  return SetFileAttributesA(ansi, wanted) ? 0 : NameFailed(STEP_SETTING_ATTRIBUTES, ansi);
}

uint16_t FileServices::OpenRead(const char* path, uint16_t* handle) {
  char ansi[PATH_SIZE];
  if (!AnsiPath(path, ansi)) return DOS_PATH_NOT_FOUND;
  OpenFile* file = FreeSlot(handle);
  if (!file) return Failed(STEP_OPENING, ansi, ERROR_TOO_MANY_OPEN_FILES, DOS_NO_HANDLE_LEFT);
  // A directory is not opened as a file: without backup semantics that is access denied.
  HANDLE opened = CreateFileA(ansi, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return NameFailed(STEP_OPENING, ansi);
  *file = OpenFile();
  file->handle = opened;
  lstrcpyA(file->target, ansi);
  return 0;
}

uint16_t FileServices::Create(const char* path, uint16_t attributes, uint16_t* handle) {
  char ansi[PATH_SIZE];
  if (!AnsiPath(path, ansi)) return DOS_PATH_NOT_FOUND;
  if (attributes & NOT_FOR_FILES) {
    return Failed(STEP_CREATING, ansi, ERROR_ACCESS_DENIED, DOS_ACCESS_DENIED);
  }
  const DWORD existing = GetFileAttributesA(ansi);
  if (existing == INVALID_FILE_ATTRIBUTES && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return NameFailed(STEP_CREATING, ansi);
  }
  const bool exists = existing != INVALID_FILE_ATTRIBUTES;
  // DOS refuses to create over a read-only file or a directory.
  if (exists && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    return Failed(STEP_CREATING, ansi, 0, DOS_ACCESS_DENIED, IS_DIRECTORY);
  }
  if (exists && (existing & FILE_ATTRIBUTE_READONLY)) {
    return Failed(STEP_CREATING, ansi, 0, DOS_ACCESS_DENIED, IS_READ_ONLY);
  }
  OpenFile* file = FreeSlot(handle);
  if (!file) return Failed(STEP_CREATING, ansi, ERROR_TOO_MANY_OPEN_FILES, DOS_NO_HANDLE_LEFT);
  *file = OpenFile();
  lstrcpyA(file->target, ansi);
  const char* made = ansi;
  if (exists) {
    StagingPathFor(ansi, *handle, file->staging);
    SetFileAttributesA(file->staging, FILE_ATTRIBUTE_NORMAL);  // one a killed run left
    made = file->staging;
  }
  // Shared with no one: a second task cannot write the same file meanwhile.
  HANDLE opened = CreateFileA(made, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              exists ? CREATE_ALWAYS : CREATE_NEW, CreateAttributes(attributes),
                              nullptr);
  if (opened == INVALID_HANDLE_VALUE) return NameFailed(STEP_CREATING, ansi);
  file->handle = opened;
  file->writable = true;
  file->staged = exists;
  return 0;
}

uint16_t FileServices::Delete(const char* path) {
  char ansi[PATH_SIZE];
  if (!AnsiPath(path, ansi)) return DOS_PATH_NOT_FOUND;
  return DeleteFileA(ansi) ? 0 : NameFailed(STEP_DELETING, ansi);
}

uint16_t FileServices::DeviceInfo(uint16_t handle, uint16_t* info) {
  HANDLE system_handle = nullptr;
  if (OpenFile* file = FileOf(handle)) {
    system_handle = file->handle;
  } else if (handle <= 2) {
    system_handle = GetStdHandle(handle == 0 ? STD_INPUT_HANDLE
                                 : handle == 1 ? STD_OUTPUT_HANDLE
                                               : STD_ERROR_HANDLE);
  }
  if (!system_handle || system_handle == INVALID_HANDLE_VALUE) return DOS_INVALID_HANDLE;
  *info = GetFileType(system_handle) == FILE_TYPE_CHAR ? DEVICE_IS_CHARACTER : 0;
  return 0;
}

uint16_t FileServices::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  *done = 0;
  OpenFile* file = FileOf(handle);
  if (!file) return DOS_INVALID_HANDLE;
  DWORD got = 0;
  if (!ReadFile(file->handle, buffer, count, &got, nullptr)) {
    const DWORD error = GetLastError();
    return Failed(STEP_READING, file->target, error, DosErrorOf(error, FileRequest::READ));
  }
  *done = static_cast<uint16_t>(got);
  if (!file->first_read_done && got > 0) {
    file->first_read_done = true;
    const char* bytes = static_cast<const char*>(buffer);
    for (DWORD at = 0; at < got; ++at) {
      if (bytes[at] == '\n' && (at == 0 || bytes[at - 1] != '\r')) file->line_feeds_only = true;
    }
  }
  return 0;
}

uint16_t FileServices::Write(uint16_t handle, const void* buffer, uint16_t count,
                             uint16_t* done) {
  *done = 0;
  OpenFile* file = FileOf(handle);
  if (!file) return DOS_INVALID_HANDLE;
  // A write of nothing ends the file where it stands, as on DOS.
  BOOL written;
  if (count == 0) {
    written = SetEndOfFile(file->handle);
  } else {
    DWORD put = 0;
    written = WriteFile(file->handle, buffer, count, &put, nullptr);
    *done = static_cast<uint16_t>(put);
  }
  if (written) return 0;
  const DWORD error = GetLastError();
  return Failed(STEP_WRITING, file->target, error, DosErrorOf(error, FileRequest::WRITE));
}

uint16_t FileServices::Close(uint16_t handle) {
  OpenFile* file = FileOf(handle);
  if (!file) return DOS_INVALID_HANDLE;
  DWORD error = 0;
  // What was written is on the disk before the file counts as closed.
  if (file->writable && !FlushFileBuffers(file->handle)) error = GetLastError();
  if (!CloseHandle(file->handle) && error == 0) error = GetLastError();
  file->handle = nullptr;
  char spelled[PATH_SIZE] = {};
  bool kept = false;
  if (file->staged) {
    if (error == 0) error = Replace(*file, spelled, &kept);
    if (error != 0 && !kept) DeleteFileA(file->staging);  // the old file stands
  }
  if (error == 0) return 0;
  const uint16_t dos = Failed(STEP_CLOSING, file->target, error,
                              DosErrorOf(error, FileRequest::CLOSE));
  if (kept) {
    lstrcpyA(failure_.kept, file->staging);
    lstrcpyA(failure_.kept_for, spelled + DirectoryLength(spelled));
  }
  return dos;
}

void FileServices::AbandonAll() {
  for (OpenFile& file : files_) {
    if (!file.handle) continue;
    CloseHandle(file.handle);
    if (file.staged) DeleteFileA(file.staging);
    file = OpenFile();
  }
}

const char* FileServices::OpenWithLineFeedsOnly() const {
  for (const OpenFile& file : files_) {
    if (file.handle && file.line_feeds_only) return file.target;
  }
  return nullptr;
}

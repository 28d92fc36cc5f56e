/*
 * Carries out the DOS requests that name a file: finding, setting attributes, opening, creating
 * and deleting. Locate splits the path and walks the drive's directories, and the request goes on
 * from the place it returns. The errno and DOS's own reason for a failure wait in error_ and why_
 * until Noted copies them, so Noted has to run before another request overwrites them. The names
 * of opened files are kept by handle, so that a failed read, write or close can still be told by
 * name.
 */
#include "host/dos_files/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dos.h"
#include "host/dos_files/dos_errors.h"
#include "host/dos_files/find_first.h"

namespace {

// Attributes only a volume label or a directory has; no file can be given them.
constexpr uint16_t NOT_FOR_FILES = ATTR_VOLUME_LABEL | ATTR_DIRECTORY;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The parts of a path after its drive, or nothing when it is on another drive.
std::optional<std::vector<std::string>> PartsOnDriveC(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'c' && path[0] != 'C') return std::nullopt;
    path.remove_prefix(2);
  }
  // Only one leading separator goes: "C:\NAME" and "C:NAME" give the same parts, while a second
  // one leaves an empty first part, which Locate refuses.
  if (!path.empty() && IsSeparator(path[0])) path.remove_prefix(1);
  // Starting with one empty part means the list is never empty, so Locate may call back() on it.
  // "\DIR\NAME" gives "DIR" and "NAME"; "C:\" gives a single empty part.
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (IsSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Empty parts are no names; "." and ".." are refused so that a path never leaves drive C:.
bool IsPlainName(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

constexpr const char* IS_NO_FILE = "it is no regular file";

}  // namespace

DosFiles::Place DosFiles::Locate(const char* path, LookUp look_up) {
  Place at;
  located_.clear();
  const std::optional<std::vector<std::string>> parts =
      path ? PartsOnDriveC(path) : std::nullopt;
  // All parts are checked before the drive is asked for anything. ENOENT on the way becomes "path
  // not found", not "file not found".
  if (!parts || !std::all_of(parts->begin(), parts->end(), IsPlainName)) {
    at.error = Keep(ENOENT, DosRequest::ON_THE_WAY);
    return at;
  }
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    // Extended before the open, so that a failure record names the directory that failed: if B is
    // missing in "\A\B\F", it reads "A/B/".
    located_ += (*parts)[i] + "/";
    if (const int error = drive_.OpenDirectory(at.directory, (*parts)[i], &at.directory)) {
      at.error = Keep(error, DosRequest::ON_THE_WAY);
      return at;
    }
  }
  at.name = parts->back();
  const size_t directory_length = located_.size();
  located_ += at.name;
  if (look_up == LookUp::DIRECTORY) return at;
  const int error = look_up == LookUp::TO_OPEN
                        ? drive_.FindToOpen(at.directory, at.name, &at.entry)
                        : drive_.Find(at.directory, at.name, &at.entry);
  // A missing name leaves both exists and error unset, so that CreateOn can go on to make it; the
  // other callers turn it into "file not found" themselves.
  at.exists = error == 0;
  // The record shows the entry's own spelling: with "DOCS/readme.txt" the cut is at 5, and only
  // what follows the slash is replaced.
  if (at.exists) located_.replace(directory_length, std::string::npos, at.entry.name);
  // A directory that cannot be read says nothing of the name: that is no "not found".
  if (error != 0 && error != ENOENT) at.error = NameError(error);
  return at;
}

// The three refusals give the same DOS error; their order only decides which reason is recorded
// for a file that fits several.
uint16_t DosFiles::Changeable(const Place& at) {
  if (!at.exists) return NameError(ENOENT);
  if (at.entry.attributes & ATTR_DIRECTORY) return NameError(EACCES, IS_DIRECTORY);
  if (at.entry.attributes & ATTR_READ_ONLY) return NameError(EACCES, IS_READ_ONLY);
  if (!at.entry.regular) return NameError(EACCES, IS_NO_FILE);
  return 0;
}

// A success leaves failure_ alone, so LastFailure still tells of an earlier request.
uint16_t DosFiles::Noted(const char* step, const char* path, uint16_t result) {
  // A notice told already says why a later request fails: the drive refused a change then.
  if (result != 0) {
    failure_ =
        DosFailure{step, path ? path : "", located_, error_, why_, result, NoticesTold() > 0};
  }
  return result;
}

uint16_t DosFiles::NoteFailedOn(const char* step, uint16_t handle, int error,
                               DosRequest request) {
  // This may be 0: a full disk on WRITE gives no DOS error, yet the failure is recorded.
  const uint16_t result = Keep(error, request);
  // Close takes the handle out of the table before it reports, but names_ keeps the entry, so the
  // name is still found. Standard handles have no entry and get empty paths.
  const auto name = names_.find(handle);
  failure_ = DosFailure{step, name != names_.end() ? name->second.dos_path : "",
                        name != names_.end() ? name->second.drive_path : "", error, nullptr,
                        result, NoticesTold() > 0};
  return result;
}

uint16_t DosFiles::Opened(const char* path, const uint16_t* handle, uint16_t result) {
  if (result == 0) {
    // Replaces whatever an earlier file left under a reused handle, its line_feeds_only mark
    // included.
    names_[*handle] = OpenName{path, located_};
    first_read_pending_[*handle] = true;
  }
  return result;
}

void DosFiles::NoteLineEnds(uint16_t handle, const void* bytes, uint16_t count) {
  // An empty read shows no line ends, so the look stays pending for the next one.
  if (count == 0) return;
  first_read_pending_[handle] = false;
  const auto name = names_.find(handle);
  if (name == names_.end()) return;
  const std::string_view text(static_cast<const char*>(bytes), count);
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    // In "a\r\nb\n" the LF at 2 follows a CR, but the one at 4 follows "b" and sets the mark. An
    // LF at 0 has nothing before it and counts too.
    if (at == 0 || text[at - 1] != '\r') name->second.line_feeds_only = true;
  }
}

std::optional<std::pair<std::string, std::string>> DosFiles::OpenWithLineFeedsOnly() {
  for (const auto& [handle, name] : names_) {
    // names_ outlives the close, so the table has to confirm that the file is still open.
    if (name.line_feeds_only && handles_.File(handle)) {
      return std::make_pair(name.dos_path, name.drive_path);
    }
  }
  return std::nullopt;
}

uint16_t DosFiles::FindFirstOn(const char* path, uint16_t mask, FoundFile* found) {
  Place at = Locate(path, LookUp::DIRECTORY);
  if (at.error) return at.error;
  if (!HasWildcard(at.name)) {
    const int error = drive_.Find(at.directory, at.name, &at.entry);
    if (error != 0) return NameError(error);
    // An entry the mask does not select is reported as if it were missing.
    if (!SelectedByMask(at.entry.attributes, mask)) return NameError(ENOENT);
    DescribeFound(at.entry, found);
    return 0;
  }
  std::vector<DriveEntry> entries;
  if (const int error = drive_.List(at.directory, &entries)) return NameError(error);
  for (const DriveEntry& entry : entries) {
    if (MatchesDosPattern(entry.name, at.name) && SelectedByMask(entry.attributes, mask)) {
      DescribeFound(entry, found);
      return 0;
    }
  }
  // Set by hand, since the table would turn ENOENT into "file not found", while a pattern without
  // a match gives "no more files".
  error_ = ENOENT;
  why_ = nullptr;
  return DOS_NO_MORE_FILES;
}

uint16_t DosFiles::SetAttributesOn(const char* path, uint16_t attributes) {
  if (attributes & NOT_FOR_FILES) return NameError(EACCES);
  const Place at = Locate(path, LookUp::TO_OPEN);
  if (at.error) return at.error;
  if (!at.exists) return NameError(ENOENT);
  // Changeable is not asked: it would refuse a read-only file, whose attribute could then not be
  // cleared. An error of 0 passes through NameError as 0.
  return NameError(drive_.SetAttributes(at.directory, at.entry, attributes));
}

uint16_t DosFiles::OpenReadOn(const char* path, uint16_t* handle) {
  const Place at = Locate(path, LookUp::TO_OPEN);
  if (at.error) return at.error;
  if (!at.exists) return NameError(ENOENT);
  // A directory, FIFO, socket or device is never opened as a file.
  if (at.entry.attributes & ATTR_DIRECTORY) return NameError(EACCES, IS_DIRECTORY);
  if (!at.entry.regular) return NameError(EACCES, IS_NO_FILE);
  // Asked before the open, because Add returns 0 when full, and 0 is a standard handle.
  if (!handles_.HasRoom()) return NameError(EMFILE);
  std::unique_ptr<DriveFile> file;
  if (const int error = drive_.OpenRead(at.directory, at.entry, &file)) return NameError(error);
  *handle = handles_.Add(std::move(file));
  return 0;
}

uint16_t DosFiles::CreateOn(const char* path, uint16_t attributes, uint16_t* handle) {
  if (attributes & NOT_FOR_FILES) return NameError(EACCES);
  const Place at = Locate(path);
  if (at.error) return at.error;
  // DOS refuses to create over a read-only file, even where Linux would let root do it.
  if (at.exists) {
    if (const uint16_t error = Changeable(at)) return error;
  }
  // A full table is refused before the drive creates anything.
  if (!handles_.HasRoom()) return NameError(EMFILE);
  std::unique_ptr<DriveFile> file;
  // An existing file keeps its entry's spelling, and the entry passed along tells the drive what
  // is being replaced; a new name goes as the program gave it.
  const int error = drive_.Create(at.directory, at.exists ? at.entry.name : at.name,
                                  at.exists ? &at.entry : nullptr, attributes, &file);
  if (error) return NameError(error);
  *handle = handles_.Add(std::move(file));
  return 0;
}

uint16_t DosFiles::DeleteOn(const char* path) {
  const Place at = Locate(path);
  if (at.error) return at.error;
  // Also covers the missing file, which gives "file not found".
  if (const uint16_t error = Changeable(at)) return error;
  return NameError(drive_.Delete(at.directory, at.entry));
}

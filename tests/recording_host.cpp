/*
 * Answers the program's file and message box requests from maps in memory, which a test fills
 * beforehand and inspects afterwards. File requests go through Record, which logs them and then
 * asks the fault counter whether to fail them, so failed requests appear in the log too. A handle
 * made by OpenRead or Create stays in open_ until Close and holds a path, through which Read and
 * Write reach the contents in files.
 */
#include "tests/recording_host.h"

#include <algorithm>
#include <cstring>

#include "host/dos.h"

void RecordingHost::FailAt(const std::string& call, int occurrence, uint16_t error,
                           bool short_write) {
  // A short write travels as error 0, whatever error was passed: FailAt("write", 2, 5, true)
  // stores 0, not 5.
  FailAt(Fault{call, occurrence, short_write ? uint16_t{0} : error});
}

std::vector<Request> RecordingHost::Calls(const std::string& call) const {
  std::vector<Request> found;
  std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
               [&](const Request& r) { return r.call == call; });
  return found;
}

bool RecordingHost::Record(const std::string& call, uint16_t handle, uint16_t count,
                           const std::string& path) {
  requests.push_back({call, handle, count, path});
  return faults_.Chosen(call);
}

int16_t RecordingHost::MessageBox(uint16_t, const char* text, const char* caption,
                                  uint16_t style) {
  boxes.push_back({text, caption != nullptr, style});
  // The low four bits of a style select the buttons, and 3 is Yes, No and Cancel. Style 0x23
  // therefore gets the scripted answer, while 0x40 has OK alone and gets 1, the OK button.
  return (style & 0x0F) == 3 ? answer : 1;
}

// memmove allows both pointers to name the same buffer, as a conversion in place needs; the extra
// byte is the terminating null.
void RecordingHost::AnsiToOem(const char* ansi, char* oem) { std::memmove(oem, ansi, std::strlen(ansi) + 1); }
void RecordingHost::OemToAnsi(const char* oem, char* ansi) { std::memmove(ansi, oem, std::strlen(oem) + 1); }

uint16_t RecordingHost::FindFirst(const char* path, uint16_t, FoundFile* found) {
  if (Record("findfirst", 0, 0, path)) return faults_.fault().error;
  // Paths are compared exactly, so a different case or spelling is a different file.
  if (!files.contains(path)) return DOS_FILE_NOT_FOUND;
  std::memset(found, 0, sizeof *found);
  return 0;
}

uint16_t RecordingHost::SetAttributes(const char* path, uint16_t value) {
  if (Record("setattr", 0, value, path)) return faults_.fault().error;
  if (!files.contains(path)) return DOS_FILE_NOT_FOUND;
  attributes[path] = value;
  return 0;
}

uint16_t RecordingHost::OpenRead(const char* path, uint16_t* handle) {
  if (Record("open", 0, 0, path)) return faults_.fault().error;
  if (!files.contains(path)) return DOS_FILE_NOT_FOUND;
  // The lowest free number is taken, so a closed handle's number is used again by the next open.
  uint16_t next = FIRST_FILE_HANDLE;
  while (open_.contains(next)) ++next;
  open_[next] = {path, 0, false};
  *handle = next;
  return 0;
}

uint16_t RecordingHost::Create(const char* path, uint16_t, uint16_t* handle) {
  if (Record("create", 0, 0, path)) return faults_.fault().error;
  // A path not seen before gets attributes 0 here and passes. The refusal comes before the
  // contents are cleared, so a read-only file stays whole.
  if (attributes[path] & ATTR_READ_ONLY) return DOS_ACCESS_DENIED;
  files[path].clear();
  attributes[path] = 0;
  uint16_t next = FIRST_FILE_HANDLE;
  while (open_.contains(next)) ++next;
  open_[next] = {path, 0, true};
  *handle = next;
  return 0;
}

uint16_t RecordingHost::DeviceInfo(uint16_t handle, uint16_t* info) {
  Record("ioctl", handle, 0, "");
  *info = handle < FIRST_FILE_HANDLE ? DEVICE_IS_CHARACTER : 0;
  return 0;
}

uint16_t RecordingHost::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
  if (Record("read", handle, count, "")) return faults_.fault().error;
  auto it = open_.find(handle);
  if (it == open_.end()) return DOS_INVALID_HANDLE;
  const std::string& data = files[it->second.path];
  // Clamping the position keeps the subtraction from wrapping if the file was emptied after this
  // handle was opened. A file of 300 bytes read by 128 gives 128, 128, 44 and then 0, the end.
  size_t n = std::min<size_t>(count, data.size() - std::min(data.size(), it->second.position));
  std::memcpy(buffer, data.data() + it->second.position, n);
  it->second.position += n;
  *done = static_cast<uint16_t>(n);
  return 0;
}

uint16_t RecordingHost::Write(uint16_t handle, const void* buffer, uint16_t count,
                              uint16_t* done) {
  bool fail = Record("write", handle, count, "");
  // A chosen error returns before the count is set; a short write goes on, reports 0 bytes with a
  // success code and stores nothing.
  if (fail && !faults_.fault().ShortWrite()) return faults_.fault().error;
  *done = fail ? 0 : count;
  auto it = open_.find(handle);
  if (it != open_.end() && !fail) files[it->second.path].append(static_cast<const char*>(buffer), count);
  return 0;
}

uint16_t RecordingHost::Close(uint16_t handle) {
  // A failed close leaves the handle in open_, so its number is not given out again.
  if (Record("close", handle, 0, "")) return faults_.fault().error;
  return open_.erase(handle) ? 0 : DOS_INVALID_HANDLE;
}

uint16_t RecordingHost::Delete(const char* path) {
  if (Record("delete", 0, 0, path)) return faults_.fault().error;
  return files.erase(path) ? 0 : DOS_FILE_NOT_FOUND;
}

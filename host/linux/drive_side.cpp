#include "host/linux/drive_side.h"

#include "host/dos.h"
#include "switch/line_tests.h"
#include "switch/texts.h"

namespace {

constexpr uint32_t WINDOWS_95 = 0x5F03;  // 3.95
constexpr uint32_t WINDOWS_3 = 0x0A03;   // 3.10
// The longest header the first-line check compares.
constexpr uint16_t HEADER_BYTES = LengthOf(OptionsHeader);

}  // namespace

SideFound FindDriveSide(DosFiles& files) {
  SideFound found;
  uint16_t handle = 0;
  const uint16_t opened = files.OpenRead(MsdosSysPath, &handle);
  found.sys_exists = opened != DOS_FILE_NOT_FOUND && opened != DOS_PATH_NOT_FOUND;
  bool unread = opened != 0;
  if (opened == 0) {
    // Zero past what was read: a shorter first line fails the check, as in the rewrite.
    char first[FoldedPrefix::TEXT_SPAN] = {};
    uint16_t done = 0;
    unread = files.Read(handle, first, HEADER_BYTES, &done) != 0;
    found.sys_begins = !unread && BeginsAsBootFile(first);
    files.Close(handle);
  }
  // A file there that cannot be read is left to the switch, which tells why it fails.
  if (found.sys_begins || (found.sys_exists && unread)) {
    found.side = DriveSide::windows95;
    return found;
  }
  FoundFile record{};
  found.w40_exists = files.FindFirst(MsdosW40Path, ATTR_ANY, &record) == 0;
  if (found.w40_exists) found.side = DriveSide::msdos;
  return found;
}

uint32_t SideVersion(const SideFound& found) {
  return found.side == DriveSide::msdos ? WINDOWS_3 : WINDOWS_95;
}

std::string SideNote(const SideFound& found) {
  if (found.side != DriveSide::msdos) return "";
  return std::string("drive C: is on the earlier MS-DOS side: ") +
         (found.sys_exists ? "MSDOS.SYS is no text boot file" : "there is no MSDOS.SYS") +
         " and MSDOS.W40 is there, so the switch is to Win'95 mode, as under Windows 3.10 "
         "(--winver=3.95 switches MSDOS.SYS)";
}

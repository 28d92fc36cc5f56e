// Which side of a dual boot drive C: is on, from the boot files' names and first lines: on the
// Windows 95 side c:\msdos.sys is the text boot file; on the earlier MS-DOS side it is that DOS's
// own, and Windows 95's text file waits as c:\msdos.w40.
#pragma once
#include <cstdint>
#include <string>

#include "host/dos_files/dos_files.h"

enum class DriveSide { windows95, msdos, neither };

// What the side was told by.
struct SideFound {
  DriveSide side = DriveSide::neither;
  bool sys_exists = false;     // c:\msdos.sys can be opened
  bool sys_begins = false;     // its first line is a [Paths] or [Options] header
  bool w40_exists = false;     // c:\msdos.w40 is found (looked for only when sys_begins is not)
};

// Reads at most the first line of c:\msdos.sys and, when it is no boot file's, looks for
// c:\msdos.w40.
SideFound FindDriveSide(DosFiles& files);

// The Windows version whose program switches that side: 3.95 for Windows 95's side and for a
// drive with neither file (whose switch then says "Cannot locate MSDOS.SYS!"), 3.10 for the
// earlier MS-DOS's.
uint32_t SideVersion(const SideFound& found);

// Why the side is the earlier MS-DOS's, for a user who may have expected Windows 95's; empty on
// Windows 95's side and on a drive with neither file.
std::string SideNote(const SideFound& found);

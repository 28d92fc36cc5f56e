/*
 * Passes file requests to the host with names in its OEM character set and leaves each call's
 * result in HostStatus, replacing the one before.
 */
#include "services/host_files.h"

#include "host/dos.h"
#include "host/win16.h"

uint16_t HostStatus = 0;

namespace {
FoundFile Found;  // filled by the host, never read
char HostPath[TextNameMax + 1];
}  // namespace

void FindFirst(const char* path, uint16_t attribute_mask) {
  uint16_t length = 0;
  // A longer path is cut to TextNameMax characters, which leaves room for the zero.
  while (length < TextNameMax && path[length] != 0) {
    HostPath[length] = path[length];
    ++length;
  }
  HostPath[length] = 0;
  AnsiToOem(HostPath, HostPath);
  HostStatus = DosFindFirst(HostPath, attribute_mask, &Found);
  if (HostStatus == 0) OemToAnsi(Found.name, Found.name);
}

void SetFileAttributes(const TextFile& file, uint16_t attributes) {
  HostStatus = DosSetAttributes(file.name, attributes);
}

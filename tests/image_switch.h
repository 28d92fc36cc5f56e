// What a switch does to drive C: through a drive, as the DOS services ask it: the copy made
// (or an earlier one emptied), the boot file's attributes set to archive, the boot file written
// anew over itself, its attributes set, the copy deleted. Each step gives 0 or the errno.
#pragma once
#include <memory>
#include <string>

#include "host/drive/drive.h"
#include "tests/run_support.h"

// Writes the bytes in requests of 128, as the text-file layer does; ENOSPC for a short one.
inline int WriteAll(DriveFile& file, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 128) {
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(128, bytes.size() - at));
    uint16_t done = 0;
    if (const int error = file.Write(bytes.data() + at, count, &done)) return error;
    if (done != count) return ENOSPC;
  }
  return 0;
}

inline std::string ReadAll(Drive& drive, const DriveEntry& entry, int* error) {
  std::unique_ptr<DriveFile> file;
  std::string bytes;
  if ((*error = drive.OpenRead(ROOT_DIRECTORY, entry, &file))) return bytes;
  char buffer[128];
  for (uint16_t done; (*error = file->Read(buffer, sizeof buffer, &done)) == 0 && done > 0;) {
    bytes.append(buffer, done);
  }
  file->Close();
  return bytes;
}

// Writes a file anew: over the existing one of that name, else as a new one.
inline int WriteFile(Drive& drive, const std::string& name, const std::string& bytes,
                     uint16_t attributes = 0) {
  DriveEntry existing;
  const int found = drive.Find(ROOT_DIRECTORY, name, &existing);
  if (found != 0 && found != ENOENT) return found;
  std::unique_ptr<DriveFile> file;
  if (const int error = drive.Create(ROOT_DIRECTORY, name, found == 0 ? &existing : nullptr,
                                     attributes, &file)) {
    return error;
  }
  if (const int error = WriteAll(*file, bytes)) {
    file->Abandon();
    return error;
  }
  return file->Close();
}

inline int SwitchThroughDrive(Drive& drive, const std::string& boot_name,
                              const std::string& switched) {
  DriveEntry boot;
  if (const int error = drive.Find(ROOT_DIRECTORY, boot_name, &boot)) return error;
  if (const int error = WriteFile(drive, TempName, switched)) return error;
  if (const int error = drive.SetAttributes(ROOT_DIRECTORY, boot, 0x20)) return error;
  if (const int error = WriteFile(drive, boot_name, switched)) return error;
  if (const int error = drive.SetAttributes(ROOT_DIRECTORY, boot, 0x27)) return error;
  DriveEntry temp;
  if (const int error = drive.Find(ROOT_DIRECTORY, TempName, &temp)) return error;
  return drive.Delete(ROOT_DIRECTORY, temp);
}

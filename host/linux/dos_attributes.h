// DOS file attributes kept as Wine and Samba keep them: the extended attribute user.DOSATTRIB
// holds hex text such as "0x27", and read-only is also a file without write permission.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

// The attributes of a file or directory; 0 or the errno. status, when given, gets its stat.
int ReadDosAttributes(const std::filesystem::path& path, uint16_t& attributes,
                      struct stat* status = nullptr);

// Stores read-only, hidden, system and archive (0 removes user.DOSATTRIB) and makes a file
// read-only or writable to match; 0 or the errno. On a file system without extended
// attributes only read-only is kept.
int WriteDosAttributes(const std::filesystem::path& path, uint16_t attributes);

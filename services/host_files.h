// The host's find first and set attributes, which report through HostStatus alone.
#pragma once
#include <cstdint>

#include "services/text_file.h"

// Every attribute bit, so that a hidden, system, read-only file is found too.
constexpr uint16_t AnyAttribute = 0x3F;
// What the boot file is given before it is created anew, and after.
constexpr uint16_t ArchiveOnly = 0x20;
constexpr uint16_t BootAttributes = 0x27;

extern uint16_t HostStatus;

// Looks for a file by its zero-terminated path; HostStatus 0 when one exists.
void FindFirst(const char* path, uint16_t attribute_mask);
// Sets the attributes of the file a TextFile is bound to.
void SetFileAttributes(const TextFile& file, uint16_t attributes);
